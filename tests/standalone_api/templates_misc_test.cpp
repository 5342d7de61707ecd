// Faces, template deletes, identification on the terminal, the flag of TFT
// terminals, the handle-less conversion functions on real templates, merge
// and split, and the null-handle convention of every template export.
#include <cstring>
#include <functional>

#include "template/container.h"
#include "templates_samples.h"

namespace ovx::test {
namespace {

class TemplateMiscTest : public ApiSimTest {
 protected:
  void SetUp() override {
    ApiSimTest::SetUp();
    sim.setUserForm(sim::UserForm::Text72);
    for (uint16_t pin : {1, 2, 256}) sim.addUser(templateUser(pin, "a" + std::to_string(pin)));
  }
};

TEST_F(TemplateMiscTest, FacesUploadReadAndDelete) {
  void* h = connect(Net::Tcp);
  ASSERT_NE(h, nullptr);
  struct FaceCase {
    int index;
    size_t size;
  };
  for (FaceCase c : {FaceCase{0, 2000}, FaceCase{3, 70000}, FaceCase{5, 131072}}) {
    SCOPED_TRACE(c.size);
    Bytes face(c.size);
    for (size_t i = 0; i < face.size(); ++i) face[i] = static_cast<uint8_t>(i * 13 + c.index);
    ASSERT_EQ(X_SetUserFace(h, "a1", c.index, face.data(), static_cast<int>(face.size())), 1);
    const Bytes header = cat({idField("a1"),
                              {0, static_cast<uint8_t>(c.index)},
                              le16(c.size <= 0xFFFF ? static_cast<uint16_t>(c.size) : 0)});
    EXPECT_EQ(received(151).back().data, header);
    EXPECT_EQ(sim.lastUpload(), face);
    Bytes buf(c.size + 64, 0xEE);
    int length = static_cast<int>(c.size);
    ASSERT_EQ(X_GetUserFace(h, "a1", c.index, buf.data(), &length), 1);
    EXPECT_EQ(Bytes(buf.begin(), buf.begin() + length), face);
    EXPECT_EQ(buf[c.size], 0xEE);
  }
  // Too long, empty: -3 without traffic. Unknown user: 0.
  const size_t sent = received(151).size();
  Bytes big(131073, 1);
  EXPECT_EQ(X_SetUserFace(h, "a1", 0, big.data(), static_cast<int>(big.size())), -3);
  EXPECT_EQ(X_SetUserFace(h, "a1", 0, big.data(), 0), -3);
  EXPECT_EQ(X_SetUserFace(h, "a1", 0, nullptr, 10), -3);
  EXPECT_EQ(received(151).size(), sent);
  EXPECT_EQ(X_SetUserFace(h, "nobody", 0, big.data(), 100), 0);
  // A face read into a small buffer stops at its capacity.
  Bytes small(40, 0xEE);
  int length = 16;
  EXPECT_EQ(X_GetUserFace(h, "a1", 0, small.data(), &length), -2);  // does not fit
  EXPECT_EQ(length, 0);
  for (size_t i = 16; i < small.size(); ++i) ASSERT_EQ(small[i], 0xEE) << i;
  // Deletes: 1, then 0 (none left).
  ASSERT_EQ(X_DelUserFace(h, "a1", 3), 1);
  EXPECT_EQ(received(152).back().data, cat({idField("a1"), {0, 3}, le16(0)}));
  EXPECT_EQ(X_DelUserFace(h, "a1", 3), 0);
  length = 1000;
  Bytes none(1000, 0);
  EXPECT_EQ(X_GetUserFace(h, "a1", 3, none.data(), &length), 0);
}

TEST_F(TemplateMiscTest, DeletesByNumberAndId) {
  const Bytes t = converted(format33(30, 21), 1011);
  for (uint8_t f : {1, 2, 3}) sim.addTemplate(simTemplate(1, f, t));
  void* h = connect(Net::Tcp);
  ASSERT_NE(h, nullptr);
  struct DeleteCase {
    const char* name;
    std::function<int()> call;
    uint16_t command;
    Bytes request;
    uint8_t finger;
  };
  const DeleteCase cases[] = {
      {"X_DelUserTmp", [&] { return X_DelUserTmp(h, 1, 1); }, 19, cat({le16(1), {1}}), 1},
      {"SSR_X_DelUserTmp", [&] { return SSR_X_DelUserTmp(h, "a1", 2); }, 19, cat({le16(1), {2}}),
       2},
      {"SSR_X_DelUserTmpExt", [&] { return SSR_X_DelUserTmpExt(h, "a1", 3); }, 134,
       cat({idField("a1"), {3}}), 3},
  };
  for (const DeleteCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.call(), 1);
    EXPECT_EQ(received(c.command).back().data, c.request);
    EXPECT_FALSE(storedTemplate(sim, 1, c.finger).has_value());
    EXPECT_EQ(c.call(), 0);  // nothing left to delete
  }
  EXPECT_EQ(SSR_X_DelUserTmp(h, "nobody", 1), 0);
  sim.ackError(19, 1);
  EXPECT_EQ(X_DelUserTmp(h, 1, 1), -2);  // a refusal without "not found"
}

TEST_F(TemplateMiscTest, IdentifyOnTheTerminal) {
  const Sample s1 = format33(40, 31), s2 = format33(50, 32);
  sim.addTemplate(simTemplate(2, 0, converted(s1, 1 << 20)));
  sim.addTemplate(simTemplate(256, 0, converted(s2, 1 << 20)));  // low byte 0
  void* h = connect(Net::Tcp);
  ASSERT_NE(h, nullptr);
  int user = -1;
  ASSERT_EQ(X_TestUserTmp(h, &user, s1.data()), 1);
  EXPECT_EQ(user, 2);
  EXPECT_EQ(received(1011).back().data, converted(s1, 1 << 20));
  ASSERT_EQ(X_TestUserTmp(h, &user, s2.data()), 1);
  EXPECT_EQ(user, 256);
  EXPECT_EQ(X_TestUserTmp(h, &user, format33(60, 33).data()), 0);
  const size_t sent = received(1011).size();
  EXPECT_EQ(X_TestUserTmp(h, &user, padded(Bytes(100, 0x11)).data()), -3);
  EXPECT_EQ(received(1011).size(), sent);
}

TEST_F(TemplateMiscTest, TftTerminalsGiveTheFlagAndUseTextIds) {
  sim.setTerminalClass(sim::TerminalKind::Tft);
  const Bytes t = converted(format33(30, 41), 598);
  sim.addTemplate(simTemplate(2, 4, t, 6));
  void* h = connect(Net::Tcp);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(api(h).isTFT, 1);
  Bytes buf(2048, 0);
  int length = static_cast<int>(buf.size());
  int flag = -1;
  ASSERT_EQ(X_GetUserTmpEx(h, "a2", 4, &flag, buf.data(), &length), 1);
  EXPECT_EQ(Bytes(buf.begin(), buf.begin() + length), t);
  EXPECT_EQ(flag, 6);
  EXPECT_EQ(received(88).back().data, cat({le16(2), {4}}));
  length = static_cast<int>(buf.size());
  EXPECT_EQ(X_GetUserTmpEx(h, "nobody", 4, &flag, buf.data(), &length), 0);
  // Uploads with a flag address the user by text id too.
  ASSERT_EQ(X_SetUserTmpEx(h, "a1", 7, 2, format33(30, 42).data()), 1);
  EXPECT_EQ(storedTemplate(sim, 1, 7)->flag, 2);
  const size_t sent = received(87).size();
  EXPECT_EQ(X_SetUserTmpEx(h, "nobody", 7, 2, format33(30, 42).data()), 0);
  EXPECT_EQ(received(87).size(), sent);
}

TEST(TemplateConversion, WrappersOnRealTemplates) {
  const Sample big = format33(250, 51, true);
  const Bytes full = converted(big, 1 << 20);
  ASSERT_GT(full.size(), 2048u);
  int length = 0;
  ASSERT_EQ(X_FPTempLength(big.data(), &length), 1);
  EXPECT_EQ(length, static_cast<int>(big.length));
  EXPECT_EQ(X_FPTempLength(padded(Bytes(64, 0x11)).data(), &length), 4);
  EXPECT_EQ(X_FPTempLength(nullptr, &length), 4);

  // Format 33: whole when *length is outside 101-2047, else shrunk to it.
  struct ConvertCase {
    int wanted;
    size_t expected;
  };
  for (ConvertCase c :
       {ConvertCase{0, full.size()}, ConvertCase{100, full.size()}, ConvertCase{2048, full.size()},
        ConvertCase{1011, 0}, ConvertCase{101, 0}, ConvertCase{2047, 0}}) {
    SCOPED_TRACE(c.wanted);
    Bytes out(tpl::kMaxTemplateSize + 32, 0xEE);
    length = c.wanted;
    ASSERT_EQ(X_FPTempConvertNew(big.data(), out.data(), &length), 1);
    const Bytes want = c.expected ? full : converted(big, c.wanted);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + length), want);
    if (c.expected == 0) {
      EXPECT_LE(length, c.wanted);
    }
    for (size_t i = static_cast<size_t>(length); i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE);
  }
  Bytes out(tpl::kMaxTemplateSize, 0);
  length = 0;
  EXPECT_EQ(X_FPTempConvertNew(format33(8, 52).data(), out.data(), &length), 4);  // 45 bytes

  // Format 32.
  const Sample mid = format33(40, 53);
  Bytes want32(tpl::kMaxFormat32Size);
  const int n32 = tpl::testTemplate(mid.data(), mid.bytes.size(), want32.data(), want32.size());
  ASSERT_GT(n32, 50);
  length = 0;
  ASSERT_EQ(X_FPTempConvert(mid.data(), out.data(), &length), 1);
  EXPECT_EQ(length, n32);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + n32), Bytes(want32.begin(), want32.begin() + n32));
  EXPECT_EQ(X_FPTempConvert(padded(Bytes(64, 0x11)).data(), out.data(), &length), 4);

  // Limiting in place.
  Sample shrink = padded(full);
  ASSERT_EQ(X_SetFPTempLength(shrink.bytes.data(), 600), 1);
  ASSERT_EQ(X_FPTempLength(shrink.data(), &length), 1);
  EXPECT_LE(length, 600);
  EXPECT_EQ(X_SetFPTempLength(nullptr, 600), 4);
  EXPECT_EQ(X_SetFPTempLength(shrink.bytes.data(), 0), 4);
}

// A scrambled container of one sub-template of `size` bytes.
Bytes container(size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  const size_t total = 24 + size;
  Bytes c(24, 0);
  std::memcpy(c.data(), "TLKV58", 6);
  c[8] = static_cast<uint8_t>(total >> 8);
  c[9] = static_cast<uint8_t>(total);
  c[10] = 1;
  c[16] = c[18] = 0xC5;
  c[20] = 2;
  c[21] = 1;
  c[22] = 4;
  c[23] = 3;
  Bytes s(size);
  for (auto& b : s) b = static_cast<uint8_t>(rng());
  s[2] = 0;
  s[3] = static_cast<uint8_t>((s[3] & 0xF0) | ((size >> 8) & 0x0F));
  s[4] = static_cast<uint8_t>(size);
  c.insert(c.end(), s.begin(), s.end());
  EXPECT_EQ(tpl::encodeContainer(c.data(), c.size()), 1);
  return c;
}

TEST(TemplateConversion, MergeAndSplitRoundTrip) {
  Bytes a = container(476, 1), b = container(576, 2);
  const Bytes a0 = a, b0 = b;
  unsigned char* list[] = {a.data(), b.data()};
  Bytes merged(OVX_CONTAINER_MAX_SIZE, 0);
  const int n = X_MergeTemplate(list, 2, merged.data());
  ASSERT_EQ(n, 24 + 476 + 576);
  EXPECT_EQ(a, a0);
  std::vector<Bytes> parts(2, Bytes(static_cast<size_t>(n), 0));
  unsigned char* outs[] = {parts[0].data(), parts[1].data()};
  int count = 0, sizes[2] = {};
  ASSERT_EQ(X_SplitTemplate(merged.data(), outs, &count, sizes), 2);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(sizes[0], static_cast<int>(a0.size()));
  EXPECT_EQ(sizes[1], static_cast<int>(b0.size()));
  EXPECT_EQ(Bytes(parts[0].begin(), parts[0].begin() + sizes[0]), a0);
  EXPECT_EQ(Bytes(parts[1].begin(), parts[1].begin() + sizes[1]), b0);
  EXPECT_EQ(X_MergeTemplate(nullptr, 2, merged.data()), 0);
}

TEST(TemplateNullHandle, EveryHandleFunctionAnswersMinusOne) {
  const Sample s = format33(30, 61);
  Bytes buf(64);
  int length = 64, flag = 0, user = 0;
  unsigned char* b = buf.data();
  const unsigned char* t = s.data();
  const std::function<int(void*)> calls[] = {
      [&](void* h) { return X_SetUserTmp(h, 1, 0, t); },
      [&](void* h) { return X_AppendUserTmp(h, 1, t); },
      [&](void* h) { return X_SetUserTmpEx(h, "1", 0, 1, t); },
      [&](void* h) { return SSR_X_SetUserTmp(h, "a", 0, t); },
      [&](void* h) { return SSR_X_SetUserTmpExt(h, 1, "a", 0, t); },
      [&](void* h) { return X_GetUserTmp(h, 1, 0, b, &length); },
      [&](void* h) { return SSR_X_GetUserTmp(h, "a", 0, b, &length); },
      [&](void* h) { return X_GetUserTmpEx(h, "1", 0, &flag, b, &length); },
      [&](void* h) { return X_ReadTempData(h); },
      [&](void* h) { return X_ReadLargeTmp(h); },
      [&](void* h) { return X_ReadUserTempData(h, "1"); },
      [&](void* h) { return InitQuickUserTempEx(h); },
      [&](void* h) { return X_QueryUserTemp(h, 1, 0, b, &length); },
      [&](void* h) { return SSR_X_QueryUserTemp(h, "a", 0, b, &length); },
      [&](void* h) { return X_QueryUserTempEx(h, "1", 0, &flag, b, &length); },
      [&](void* h) { return X_DelUserTmp(h, 1, 0); },
      [&](void* h) { return SSR_X_DelUserTmp(h, "a", 0); },
      [&](void* h) { return SSR_X_DelUserTmpExt(h, "a", 0); },
      [&](void* h) { return X_TestUserTmp(h, &user, t); },
      [&](void* h) { return X_GetUserFace(h, "a", 0, b, &length); },
      [&](void* h) { return X_SetUserFace(h, "a", 0, b, 10); },
      [&](void* h) { return X_DelUserFace(h, "a", 0); },
  };
  int unknown = 0;
  for (void* h : {static_cast<void*>(nullptr), static_cast<void*>(&unknown)}) {
    for (size_t i = 0; i < std::size(calls); ++i) {
      SCOPED_TRACE(i);
      length = 64;
      EXPECT_EQ(calls[i](h), -1);
    }
  }
  EXPECT_EQ(buf, Bytes(64, 0));
}

}  // namespace
}  // namespace ovx::test
