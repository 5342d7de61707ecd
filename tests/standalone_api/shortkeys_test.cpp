// Short keys: both record forms byte for byte, reading them back, every
// clash rule shown by a refused write (in both forms), bad time texts and
// names, and tables the client cannot take apart.
#include "schedules_fixture.h"

namespace ovx::test {
namespace {

constexpr const char* kNewFirmware = "Ver 6.60 20150428";
constexpr const char* kNone = "00:00;00:00;00:00;00:00;00:00;00:00;00:00;";
constexpr const char* kFirst830 = "08:30;00:00;00:00;00:00;00:00;00:00;00:00;";
constexpr const char* kSecond830 = "00:00;08:30;00:00;00:00;00:00;00:00;00:00;";

enum class Form { Old, New };

class ShortKeys : public FamilyTest {
 protected:
  void* openForm(Form form) {
    void* h = open();
    if (h != nullptr && form == Form::New) setFirmware(h, kNewFirmware);
    return h;
  }
};
OVX_FAMILY_SUITE(ShortKeys);

Bytes times(std::initializer_list<uint16_t> t) {
  Bytes b;
  for (uint16_t v : t) le(b, v, 2);
  return b;
}

TEST_P(ShortKeys, OldFormOnNetworkLinks) {
  void* h = openForm(Form::Old);
  ASSERT_NE(h, nullptr);
  const char* t = "08:30;00:00;9:5;00:00;00:00;00:00;23:59;";
  ASSERT_EQ(X_SSR_SetShortKey(h, 3, 1, 5, "Check in late", 1, t), 1);
  Bytes record = {3, 1, 5};
  text(record, "Check in late", 14);
  record = cat(record, times({830, 0, 905, 0, 0, 0, 2359}));
  record.push_back(1);
  ASSERT_EQ(record.size(), 32u);
  EXPECT_EQ(lastSent(85), record);
  ASSERT_EQ(sent(86).size(), 1u);  // the keys were read first
  EXPECT_TRUE(sent(86)[0].empty());

  int function = 0, state = 0, autoChange = 0;
  char name[24], out[64];
  std::memset(name, '#', sizeof(name));
  std::memset(out, '#', sizeof(out));
  ASSERT_EQ(X_SSR_GetShortKey(h, 3, &function, &state, name, &autoChange, out), 1);
  EXPECT_EQ(std::vector<int>({function, state, autoChange}), std::vector<int>({1, 5, 1}));
  EXPECT_EQ(std::string(name, 16), std::string("Check in late\0\0\0", 16));
  EXPECT_EQ(name[16], '#');
  EXPECT_STREQ(out, "08:30;00:00;09:05;00:00;00:00;00:00;23:59;");
  EXPECT_EQ(out[43], '#');
  // The old form keeps 14 name bytes: a longer name is refused.
  const size_t before = sim.packets().size();
  EXPECT_EQ(X_SSR_SetShortKey(h, 4, 1, 6, "Fifteen letters", 0, kNone), 4);
  EXPECT_EQ(sim.packets().size(), before);
  ASSERT_EQ(X_SSR_SetShortKey(h, 4, 1, 6, "Fourteen chars", 0, kNone), 1);
}

TEST_P(ShortKeys, NewFormFromVer660) {
  void* h = openForm(Form::New);
  ASSERT_NE(h, nullptr);
  const std::string name = "Sixteen letters!";
  ASSERT_EQ(X_SSR_SetShortKey(h, 9, 1, 200, name.c_str(), 7, kSecond830), 1);
  Bytes record = {9, 1, 200};
  text(record, name, 16);
  record.resize(29, 0);
  record = cat(record, times({0, 830, 0, 0, 0, 0, 0}));
  record.push_back(1);
  ASSERT_EQ(record.size(), 44u);
  EXPECT_EQ(lastSent(85), record);
  // Any other function: the state code 0xFF, the rest zero.
  ASSERT_EQ(X_SSR_SetShortKey(h, 10, 2, 44, "ignored", 1, "garbage"), 1);
  Bytes other = {10, 2, 0xFF};
  other.resize(44, 0);
  EXPECT_EQ(lastSent(85), other);

  int function = 0, state = 0, autoChange = 0;
  char n[17] = {}, t[43] = {};
  ASSERT_EQ(X_SSR_GetShortKey(h, 9, &function, &state, n, &autoChange, t), 1);
  EXPECT_EQ(std::vector<int>({function, state, autoChange}), std::vector<int>({1, 200, 1}));
  EXPECT_EQ(std::string(n, 16), name);
  EXPECT_STREQ(t, kSecond830);
  std::memset(n, 'x', 16);
  std::memset(t, 'x', 42);
  ASSERT_EQ(X_SSR_GetShortKey(h, 10, &function, &state, n, &autoChange, t), 1);
  EXPECT_EQ(std::vector<int>({function, state, autoChange}), std::vector<int>({2, 0, 0}));
  EXPECT_EQ(n[0], '\0');
  EXPECT_EQ(t[0], '\0');
  EXPECT_EQ(X_SSR_GetShortKey(h, 11, &function, &state, n, &autoChange, t), 0);
  EXPECT_EQ(X_SSR_SetShortKey(h, 12, 1, 1, "Seventeen letters", 0, kNone), 4);

  // The old form's table of this terminal holds 44-byte records: not whole
  // 32-byte ones.
  EXPECT_EQ(X_SSR_GetOldShortKey(h, 9, &function, &state, n, &autoChange, t), -2);
  EXPECT_EQ(X_SSR_SetOldShortKey(h, 12, 4, 0, nullptr, 0, nullptr), -2);
  sim.ackError(86, 1);
  EXPECT_EQ(X_SSR_GetShortKey(h, 9, &function, &state, n, &autoChange, t), -2);
}

TEST_P(ShortKeys, BadTimeTextsAreRefusedWithoutTraffic) {
  void* h = openForm(Form::New);
  ASSERT_NE(h, nullptr);
  const char* bad[] = {
      "24:00;00:00;00:00;00:00;00:00;00:00;00:00;",
      "00:00;00:00;00:00;00:00;00:00;00:00;24:00;",
      "00:60;00:00;00:00;00:00;00:00;00:00;00:00;",
      "00:00;00:00;-1:00;00:00;00:00;00:00;00:00;",
      "00:00;00:00;00:00;00:-5;00:00;00:00;00:00;",
      "08:30;08:30;08:30;08:30;08:30;08:30;",
      "eight thirty",
      "",
  };
  const size_t before = sim.packets().size();
  for (const char* t : bad) EXPECT_EQ(X_SSR_SetShortKey(h, 1, 1, 1, "In", 1, t), 4) << t;
  EXPECT_EQ(X_SSR_SetShortKey(h, 1, 1, 1, "In", 1, nullptr), 4);
  EXPECT_EQ(X_SSR_SetShortKey(h, 256, 1, 1, "In", 1, kNone), 4);
  EXPECT_EQ(X_SSR_SetShortKey(h, 1, 1, 256, "In", 1, kNone), 4);
  EXPECT_EQ(sim.packets().size(), before);
}

// --- Clash rules: each case on a terminal of its own ---

struct Key {
  int id, function, state, autoChange;
  const char* times;
};

struct ClashCase {
  const char* name;
  std::vector<Key> existing;
  Key candidate;
  int oldResult, newResult;  // 4: refused as a clash
};

const ClashCase kClashes[] = {
    {"SameStateCode", {{1, 1, 3, 0, kNone}}, {2, 1, 3, 0, kNone}, 4, 4},
    {"OtherStateCode", {{1, 1, 3, 0, kNone}}, {2, 1, 4, 0, kNone}, 1, 1},
    {"SameSwitchTimeSamePosition", {{1, 1, 3, 1, kFirst830}}, {2, 1, 4, 1, kFirst830}, 4, 4},
    {"SameSwitchTimeOtherPosition", {{1, 1, 3, 1, kFirst830}}, {2, 1, 4, 1, kSecond830}, 1, 1},
    {"SameTimeOneNotSwitching", {{1, 1, 3, 0, kFirst830}}, {2, 1, 4, 1, kFirst830}, 1, 1},
    {"SecondFunction2", {{1, 2, 0, 0, nullptr}}, {2, 2, 0, 0, nullptr}, 4, 4},
    {"SecondFunction3", {{1, 3, 0, 0, nullptr}}, {2, 3, 0, 0, nullptr}, 4, 4},
    {"Function2Beside3", {{1, 3, 0, 0, nullptr}}, {2, 2, 0, 0, nullptr}, 1, 1},
    {"Function2RewrittenWithItsId", {{1, 2, 0, 0, nullptr}}, {1, 2, 0, 0, nullptr}, 1, 1},
    {"StateKeyRewrittenWithItsId", {{1, 1, 3, 1, kFirst830}}, {1, 1, 3, 1, kFirst830}, 1, 1},
    // The old form compares state codes with keys of every function.
    {"StateCodeOfAnotherFunction", {{1, 2, 0, 0, nullptr}}, {2, 1, 255, 0, kNone}, 4, 1},
    {"OtherFunctionsNeverClash", {{1, 4, 0, 0, nullptr}, {2, 1, 3, 1, kFirst830}},
     {3, 4, 0, 0, nullptr}, 1, 1},
    {"ClashWithTheSecondOfSeveral",
     {{1, 1, 3, 1, kFirst830}, {2, 2, 0, 0, nullptr}, {5, 1, 6, 0, kNone}},
     {7, 1, 6, 0, kNone}, 4, 4},
};

std::string clashName(const ::testing::TestParamInfo<std::tuple<Form, ClashCase>>& p) {
  return std::string(std::get<0>(p.param) == Form::Old ? "Old" : "New") +
         std::get<1>(p.param).name;
}

class ShortKeyClashes
    : public ApiSimTest,
      public ::testing::WithParamInterface<std::tuple<Form, ClashCase>> {};

TEST_P(ShortKeyClashes, RefusedOnlyOnAClash) {
  const Form form = std::get<0>(GetParam());
  const ClashCase& c = std::get<1>(GetParam());
  void* h = connect(Net::Tcp);
  ASSERT_NE(h, nullptr);
  if (form == Form::New) {
    std::memset(api(h).firmwareVersion, 0, sizeof(api(h).firmwareVersion));
    std::strcpy(api(h).firmwareVersion, kNewFirmware);
  }
  for (const Key& k : c.existing)
    ASSERT_EQ(X_SSR_SetShortKey(h, k.id, k.function, k.state, "k", k.autoChange, k.times), 1)
        << k.id;
  const size_t writes = received(85).size();
  const Key& k = c.candidate;
  const int expected = form == Form::Old ? c.oldResult : c.newResult;
  EXPECT_EQ(X_SSR_SetShortKey(h, k.id, k.function, k.state, "k", k.autoChange, k.times),
            expected);
  EXPECT_EQ(received(85).size(), writes + (expected == 1 ? 1 : 0));
  EXPECT_EQ(received(85).back().data.size(), form == Form::Old ? 32u : 44u);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, ShortKeyClashes, ::testing::Combine(::testing::Values(Form::Old, Form::New),
                                               ::testing::ValuesIn(kClashes)),
    clashName);

}  // namespace
}  // namespace ovx::test
