// The whole template set: downloads by the large-set read (with the quick
// index) and by the table read, one user's set, the fixed slots of
// large-block terminals, the lookups in a held set, damaged sets and the
// caller's buffers.
#include <cstring>

#include "templates_samples.h"

namespace ovx::test {
namespace {

struct Stored {
  uint16_t pin;
  uint8_t finger;
  uint8_t flag;
  Bytes data;
  std::string id;
};

std::vector<Stored> storedSet() {
  return {
      {1, 0, 1, converted(format33(20, 11), 1011), "a1"},
      {1, 5, 3, converted(format33(30, 12), 1011), "a1"},
      {2, 1, 1, converted(format33(60, 13), 1011), "a2"},
      {3, 9, 7, converted(format33(200, 14, true), 1011), "a3"},
  };
}

// A variable record as the set carries it.
Bytes record(uint16_t pin, uint8_t finger, uint8_t flag, const Bytes& data, int size = -1) {
  return cat({le16(static_cast<uint16_t>(size >= 0 ? size : static_cast<int>(data.size()) + 6)),
              le16(pin),
              {finger, flag},
              data});
}

class TemplateSetTest : public ApiSimTest {
 protected:
  void SetUp() override {
    ApiSimTest::SetUp();
    sim.setUserForm(sim::UserForm::Text72);
    for (uint16_t pin : {1, 2, 3, 4}) sim.addUser(templateUser(pin, "a" + std::to_string(pin)));
  }
  void addStored() {
    for (const Stored& s : storedSet())
      sim.addTemplate(simTemplate(s.pin, s.finger, s.data, s.flag));
  }
  size_t singleReads() const {
    size_t n = received(88).size();
    for (const auto& p : received(9)) n += p.data.size() == 3 ? 1 : 0;
    return n;
  }
  // Every lookup form finds every stored template, and nothing else.
  void expectLookups(void* h) {
    for (const Stored& s : storedSet()) {
      SCOPED_TRACE(std::to_string(s.pin) + "/" + std::to_string(s.finger));
      Bytes buf(2048, 0);
      int length = static_cast<int>(buf.size());
      int flag = -1;
      ASSERT_EQ(
          X_QueryUserTempEx(h, std::to_string(s.pin).c_str(), s.finger, &flag, buf.data(), &length),
          1);
      EXPECT_EQ(Bytes(buf.begin(), buf.begin() + length), s.data);
      EXPECT_EQ(flag, s.flag);
      length = static_cast<int>(buf.size());
      ASSERT_EQ(X_QueryUserTemp(h, s.pin, s.finger, buf.data(), &length), 1);
      EXPECT_EQ(Bytes(buf.begin(), buf.begin() + length), s.data);
      length = static_cast<int>(buf.size());
      ASSERT_EQ(SSR_X_QueryUserTemp(h, s.id.c_str(), s.finger, buf.data(), &length), 1);
      EXPECT_EQ(Bytes(buf.begin(), buf.begin() + length), s.data);
    }
    struct Miss {
      int pin, finger;
    };
    for (Miss m : {Miss{1, 2}, Miss{4, 0}, Miss{1, 10}, Miss{2, -1}}) {
      SCOPED_TRACE(std::to_string(m.pin) + "/" + std::to_string(m.finger));
      Bytes buf(2048, 0);
      int length = static_cast<int>(buf.size());
      int flag = -1;
      EXPECT_EQ(
          X_QueryUserTempEx(h, std::to_string(m.pin).c_str(), m.finger, &flag, buf.data(), &length),
          0);
      length = static_cast<int>(buf.size());
      EXPECT_EQ(X_QueryUserTemp(h, m.pin, m.finger, buf.data(), &length), 0);
      length = static_cast<int>(buf.size());
      EXPECT_EQ(SSR_X_QueryUserTemp(h, ("a" + std::to_string(m.pin)).c_str(), m.finger, buf.data(),
                                    &length),
                0);
    }
  }
  // Puts `set` into the handle as the held template set.
  static void hold(TerminalApi& a, const Bytes& set, int32_t quickState) {
    a.bulkBuffer.assign(set.size() + 64, 0);
    std::memcpy(a.bulkBuffer.data() + 16, set.data(), set.size());
    a.templateStart = 16;
    a.templateDataLength = static_cast<uint32_t>(set.size());
    a.quickIndexState = quickState;
  }
};

TEST_F(TemplateSetTest, WholeSetByBothPathsAndLookups) {
  addStored();
  size_t setBytes = 0;
  for (const Stored& s : storedSet()) setBytes += 6 + s.data.size();
  for (Net net : {Net::Tcp, Net::Udp}) {
    for (bool large : {true, false}) {
      SCOPED_TRACE(std::string(large ? "large-set read" : "table read") +
                   (net == Net::Tcp ? " tcp" : " udp"));
      sim.setLargeTemplates(large);
      void* h = connect(net);
      ASSERT_NE(h, nullptr);
      const size_t pieces = received(2017).size();
      ASSERT_EQ(X_ReadUserInfo(h), 1);  // text ids resolve without a new download
      ASSERT_EQ(X_ReadTempData(h), 1);
      EXPECT_EQ(received(2017).size(), pieces + (large ? 1 : 0));
      EXPECT_EQ(api(h).templateDataLength, setBytes);
      EXPECT_EQ(api(h).quickIndexState, large ? 1 : 0);
      if (large) {
        // The quick index: data positions relative to the set's start.
        const int32_t* index = api(h).quickTemplateIndex();
        EXPECT_EQ(index[1 * 10 + 0], 6);
        EXPECT_EQ(index[1 * 10 + 5], static_cast<int32_t>(6 + storedSet()[0].data.size() + 6));
        EXPECT_EQ(index[1 * 10 + 1], 0);
      }
      const size_t reads = singleReads();
      expectLookups(h);
      EXPECT_EQ(singleReads(), reads);  // all from the held set
      X_Close(h);
    }
  }
}

TEST_F(TemplateSetTest, TableReadParametersFollowTheFirmware) {
  addStored();
  sim.setLargeTemplates(false);
  sim.setBuffered(false);  // requests reach the terminal as they are sent
  struct FirmwareCase {
    const char* firmware;
    Bytes tableParameter, userParameter;
  };
  const FirmwareCase cases[] = {
      {sim::firmware::kCurrent, {2}, le16(1)},
      {sim::firmware::kBefore504, {}, {}},
  };
  for (const FirmwareCase& c : cases) {
    SCOPED_TRACE(c.firmware);
    void* h = connect(Net::Tcp);
    ASSERT_NE(h, nullptr);
    // Network connects keep the preset version until it is read.
    std::strncpy(api(h).firmwareVersion, c.firmware, sizeof(api(h).firmwareVersion) - 1);
    const size_t tables = received(7).size(), users = received(6).size();
    X_ReadTempData(h);
    ASSERT_GT(received(7).size(), tables);
    EXPECT_EQ(received(7)[tables].data, c.tableParameter);
    api(h).bulkBuffer.clear();  // a small buffer forgets the set
    X_ReadUserTempData(h, "1");
    ASSERT_GT(received(6).size(), users);
    EXPECT_EQ(received(6)[users].data, c.userParameter);
    X_Close(h);
  }
}

TEST_F(TemplateSetTest, AFailedLargeReadHoldsNoSet) {
  addStored();
  void* h = connect(Net::Tcp);
  ASSERT_NE(h, nullptr);
  // A fresh handle is small: the set's buffer and the index come with the
  // first download.
  EXPECT_LT(api(h).ownedBytes(), size_t{1} << 20);
  sim.ackError(2018, 1000);  // every piece refused
  EXPECT_EQ(X_ReadTempData(h), -2);
  EXPECT_EQ(api(h).templateDataLength, 0u);
  EXPECT_EQ(api(h).quickIndexState, 0);
  const Stored s = storedSet()[2];
  Bytes buf(2048, 0);
  int length = static_cast<int>(buf.size());
  int flag = 0;
  ASSERT_EQ(X_QueryUserTempEx(h, "2", s.finger, &flag, buf.data(), &length), 1);
  EXPECT_EQ(Bytes(buf.begin(), buf.begin() + length), s.data);
  EXPECT_EQ(received(88).size(), 1u);  // asked the terminal
  sim.ackError(2018, 0);
  ASSERT_EQ(X_ReadTempData(h), 1);
  EXPECT_GE(api(h).ownedBytes(), size_t{0x5000000} + sizeof(int32_t) * 50003 * 10);
  // A failed large read over a held set forgets it (and the index with it).
  sim.ackError(2018, 1000);
  EXPECT_EQ(X_ReadLargeTmp(h), -2);
  EXPECT_EQ(api(h).templateDataLength, 0u);
  EXPECT_NE(api(h).quickIndexState, 1);
}

TEST_F(TemplateSetTest, WithoutASetLookupsAskTheTerminal) {
  addStored();
  void* h = connect(Net::Tcp);
  ASSERT_NE(h, nullptr);
  const Stored s = storedSet()[2];
  Bytes buf(2048, 0);
  int length = static_cast<int>(buf.size());
  int flag = -1;
  ASSERT_EQ(X_QueryUserTempEx(h, "2", s.finger, &flag, buf.data(), &length), 1);
  EXPECT_EQ(Bytes(buf.begin(), buf.begin() + length), s.data);
  EXPECT_EQ(received(88).size(), 1u);
  length = static_cast<int>(buf.size());
  ASSERT_EQ(X_QueryUserTemp(h, 2, s.finger, buf.data(), &length), 1);
  EXPECT_EQ(Bytes(buf.begin(), buf.begin() + length), s.data);
  length = static_cast<int>(buf.size());
  ASSERT_EQ(SSR_X_QueryUserTemp(h, "a2", s.finger, buf.data(), &length), 1);
  EXPECT_EQ(Bytes(buf.begin(), buf.begin() + length), s.data);
  EXPECT_EQ(singleReads(), 3u);
}

TEST_F(TemplateSetTest, LargeBlockTerminalsDeliverFixedSlots) {
  sim.setTerminalClass(sim::TerminalKind::LargeBlock);
  addStored();
  void* h = connect(Net::Tcp);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(api(h).largeBlockDevice, 1);
  ASSERT_EQ(X_ReadUserInfo(h), 1);
  ASSERT_EQ(X_ReadTempData(h), 1);
  EXPECT_EQ(api(h).templateDataLength, storedSet().size() * 1670);
  // The index would describe variable records: the slots are scanned.
  EXPECT_EQ(api(h).quickIndexState, 0);
  expectLookups(h);
  ASSERT_EQ(X_ReadLargeTmp(h), 1);
  EXPECT_EQ(api(h).templateDataLength, storedSet().size() * 1670);
  expectLookups(h);
}

TEST_F(TemplateSetTest, OneUsersTemplatesAsTheSet) {
  addStored();
  void* h = connect(Net::Tcp);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(X_ReadUserTempData(h, "1"), 1);
  EXPECT_EQ(api(h).bulkBuffer.size(), 20480u);
  const Stored a = storedSet()[0], b = storedSet()[1];
  EXPECT_EQ(api(h).templateDataLength, 12 + a.data.size() + b.data.size());
  Bytes buf(2048, 0);
  int length = static_cast<int>(buf.size());
  int flag = 0;
  ASSERT_EQ(X_QueryUserTempEx(h, "1", 5, &flag, buf.data(), &length), 1);
  EXPECT_EQ(Bytes(buf.begin(), buf.begin() + length), b.data);
  length = static_cast<int>(buf.size());
  EXPECT_EQ(X_QueryUserTempEx(h, "2", 1, &flag, buf.data(), &length), 0);  // not in this set
  // A user without templates: an empty record keeps the set present.
  ASSERT_EQ(X_ReadUserTempData(h, "4"), 1);
  EXPECT_EQ(api(h).templateDataLength, 1u);
  length = static_cast<int>(buf.size());
  EXPECT_EQ(X_QueryUserTempEx(h, "1", 5, &flag, buf.data(), &length), 0);
  EXPECT_EQ(received(88).size(), 0u);
  // A whole set held in a large buffer is kept.
  ASSERT_EQ(X_ReadTempData(h), 1);
  const size_t held = api(h).templateDataLength;
  EXPECT_EQ(X_ReadUserTempData(h, "1"), 0);
  EXPECT_EQ(api(h).templateDataLength, held);
}

TEST_F(TemplateSetTest, QuickIndexBuildStopsAtAnOutOfRangePinAndLookupsStayInTheSet) {
  void* h = connect(Net::Tcp);
  ASSERT_NE(h, nullptr);
  TerminalApi& a = api(h);
  const Bytes d1(10, 0x31), d2(12, 0x32), d3(14, 0x33);
  hold(a, cat({record(5, 1, 4, d1), record(50001, 2, 1, d2), record(6, 3, 9, d3)}), 1);
  ASSERT_EQ(InitQuickUserTempEx(h), 1);
  const int32_t* index = a.quickTemplateIndex();
  EXPECT_EQ(index[5 * 10 + 1], 6);
  EXPECT_EQ(index[50001 * 10 + 2], 0);
  EXPECT_EQ(index[6 * 10 + 3], 0);  // after the stop
  Bytes buf(64, 0);
  int length = 64, flag = 0;
  ASSERT_EQ(X_QueryUserTempEx(h, "5", 1, &flag, buf.data(), &length), 1);
  EXPECT_EQ(Bytes(buf.begin(), buf.begin() + length), d1);
  EXPECT_EQ(flag, 4);
  length = 64;
  EXPECT_EQ(X_QueryUserTempEx(h, "6", 3, &flag, buf.data(), &length), 0);
  // Scanning (no valid index) walks past it.
  a.quickIndexState = 0;
  length = 64;
  ASSERT_EQ(X_QueryUserTempEx(h, "6", 3, &flag, buf.data(), &length), 1);
  EXPECT_EQ(Bytes(buf.begin(), buf.begin() + length), d3);

  // Damaged sets: a record whose size runs past the data is cut there; a
  // size below the header ends the walk (no endless loop).
  struct Damaged {
    const char* name;
    Bytes set;
    int32_t quickState;
    int result;
    Bytes data;
  };
  const Damaged cases[] = {
      {"runs past, scan", record(8, 0, 1, d1, 200), 0, 1, d1},
      {"runs past, index", record(8, 0, 1, d1, 200), 1, 1, d1},
      {"size 0", cat({record(9, 0, 1, d2, 0), record(8, 0, 1, d1)}), 0, 0, {}},
      {"size 3", cat({record(9, 0, 1, d2, 3), record(8, 0, 1, d1)}), 0, 0, {}},
      {"header cut", Bytes{0x20, 0, 8, 0}, 0, 0, {}},
  };
  for (const Damaged& c : cases) {
    SCOPED_TRACE(c.name);
    hold(a, c.set, c.quickState);
    ASSERT_EQ(InitQuickUserTempEx(h), 1);
    a.quickIndexState = c.quickState;
    Bytes out(300, 0xEE);
    length = 256;
    EXPECT_EQ(X_QueryUserTempEx(h, "8", 0, &flag, out.data(), &length), c.result);
    if (c.result == 1) {
      EXPECT_EQ(Bytes(out.begin(), out.begin() + length), c.data);
    }
    EXPECT_EQ(out[256], 0xEE);
  }
}

TEST_F(TemplateSetTest, NothingIsWrittenPastTheCallersBuffer) {
  addStored();
  void* h = connect(Net::Tcp);
  ASSERT_NE(h, nullptr);
  const Stored big = storedSet()[3];
  ASSERT_GT(big.data.size(), 200u);
  constexpr int kCapacity = 100;
  constexpr size_t kGuard = 64;
  auto guarded = [&] { return Bytes(kCapacity + kGuard, 0xEE); };
  auto intact = [&](const Bytes& b, size_t from) {
    for (size_t i = from; i < b.size(); ++i)
      if (b[i] != 0xEE) return false;
    return true;
  };
  // Single reads: the reply is cut to the capacity.
  Bytes buf = guarded();
  int length = kCapacity;
  ASSERT_EQ(X_GetUserTmp(h, 3, 9, buf.data(), &length), 1);
  EXPECT_EQ(length, kCapacity);
  EXPECT_EQ(Bytes(buf.begin(), buf.begin() + kCapacity),
            Bytes(big.data.begin(), big.data.begin() + kCapacity));
  EXPECT_TRUE(intact(buf, kCapacity));
  for (int small : {0, 2}) {  // below the 3 request bytes
    buf = guarded();
    length = small;
    ASSERT_EQ(X_GetUserTmp(h, 3, 9, buf.data(), &length), 1);
    EXPECT_EQ(length, small);
    EXPECT_TRUE(intact(buf, static_cast<size_t>(small)));
  }
  // Lookups in the set copy whole templates only: 4 and the size needed.
  ASSERT_EQ(X_ReadUserInfo(h), 1);
  ASSERT_EQ(X_ReadTempData(h), 1);
  int flag = 0;
  buf = guarded();
  length = kCapacity;
  EXPECT_EQ(X_QueryUserTempEx(h, "3", 9, &flag, buf.data(), &length), 4);
  EXPECT_EQ(length, static_cast<int>(big.data.size()));
  EXPECT_TRUE(intact(buf, 0));
  buf = guarded();
  length = kCapacity;
  EXPECT_EQ(X_QueryUserTemp(h, 3, 9, buf.data(), &length), 4);
  EXPECT_TRUE(intact(buf, 0));
  buf = guarded();
  length = kCapacity;
  EXPECT_EQ(SSR_X_QueryUserTemp(h, "a3", 9, buf.data(), &length), 4);
  EXPECT_TRUE(intact(buf, 0));
  // Null or negative outputs are refused.
  length = -1;
  EXPECT_EQ(X_QueryUserTemp(h, 3, 9, buf.data(), &length), 4);
  EXPECT_EQ(X_GetUserTmp(h, 3, 9, nullptr, &length), 4);
  EXPECT_EQ(X_GetUserTmpEx(h, "3", 9, &flag, buf.data(), nullptr), 4);
}

}  // namespace
}  // namespace ovx::test
