// Template uploads per command form (byte for byte as the terminal received
// them, conversion and shrinking, read back through the single reads),
// unusable templates, refusals, the opaque templates of algorithm 10 and
// the entries of a batch update.
#include <functional>

#include "standalone/api/api_users.h"
#include "templates_samples.h"

namespace ovx::test {
namespace {

constexpr uint16_t kPin = 7;
const char* const kId = "emp-7";

class TemplateUploadTest : public ApiNetTest {
 protected:
  void SetUp() override {
    ApiNetTest::SetUp();
    sim.setUserForm(sim::UserForm::Text72);
    sim.addUser(templateUser(kPin, kId));
  }
  size_t uploads() const {
    size_t n = 0;
    for (uint16_t c : {10, 17, 87, 132}) n += received(c).size();
    return n;
  }
};

struct UploadForm {
  const char* name;
  uint16_t command;
  int limit;
  uint8_t storedFinger;
  uint8_t storedFlag;
  std::function<int(void*, const unsigned char*)> upload;
  std::function<Bytes(uint16_t length)> header;
};

const UploadForm kForms[] = {
    {"X_SetUserTmp", 10, 1011, 3, 1,
     [](void* h, const unsigned char* t) { return X_SetUserTmp(h, kPin, 3, t); },
     [](uint16_t n) {
       return cat({le16(kPin), {3}, le16(n)});
     }},
    {"X_AppendUserTmp", 17, 1011, 0, 1,
     [](void* h, const unsigned char* t) { return X_AppendUserTmp(h, kPin, t); },
     [](uint16_t n) {
       return cat({le16(kPin), {0xFF}, Bytes(8, 0), le16(n)});
     }},
    {"X_SetUserTmpEx", 87, 598, 4, 2,
     [](void* h, const unsigned char* t) { return X_SetUserTmpEx(h, "7", 4, 2, t); },
     [](uint16_t n) {
       return cat({le16(kPin), {4, 2}, le16(n)});
     }},
    {"SSR_X_SetUserTmp", 10, 1011, 5, 1,
     [](void* h, const unsigned char* t) { return SSR_X_SetUserTmp(h, kId, 5, t); },
     [](uint16_t n) {
       return cat({le16(kPin), {5}, le16(n)});
     }},
    {"SSR_X_SetUserTmpExt", 132, 1011, 6, 3,
     [](void* h, const unsigned char* t) { return SSR_X_SetUserTmpExt(h, 3, kId, 6, t); },
     [](uint16_t n) {
       return cat({idField(kId), {3, 6}, le16(n)});
     }},
};

TEST_P(TemplateUploadTest, EachFormSendsHeaderAndConvertedTemplateAndReadsBack) {
  // A small template, and one that converts to more than any limit: 250
  // minutiae and a field need more than 2,048 bytes.
  const Sample samples[] = {format33(40, 1), format33(250, 2, true)};
  ASSERT_EQ(samples[0].length, 205u);
  ASSERT_GT(converted(samples[1], 1 << 20).size(), 2048u);
  void* h = open();
  ASSERT_NE(h, nullptr);
  for (const UploadForm& form : kForms) {
    for (const Sample& s : samples) {
      SCOPED_TRACE(std::string(form.name) + " " + std::to_string(s.length));
      const Bytes want = converted(s, form.limit);
      ASSERT_GE(want.size(), 50u);
      ASSERT_LE(want.size(), static_cast<size_t>(form.limit));
      const size_t before = received(form.command).size();
      ASSERT_EQ(form.upload(h, s.data()), 1);
      const auto sent = received(form.command);
      ASSERT_EQ(sent.size(), before + 1);
      const Bytes header = form.header(static_cast<uint16_t>(want.size()));
      if (GetParam() == Net::Udp && header.size() + want.size() > 1024) {
        // Past one UDP request: the template goes ahead as bulk data.
        EXPECT_EQ(sent.back().data, header);
        EXPECT_EQ(sim.lastUpload(), want);
      } else {
        EXPECT_EQ(sent.back().data, cat({header, want}));
      }
      const auto t = storedTemplate(sim, kPin, form.storedFinger);
      ASSERT_TRUE(t.has_value());
      EXPECT_EQ(t->data, want);
      EXPECT_EQ(t->flag, form.storedFlag);

      // Read back by each single-read form.
      Bytes buf(4096, 0xEE);
      int length = static_cast<int>(buf.size());
      ASSERT_EQ(X_GetUserTmp(h, kPin, form.storedFinger, buf.data(), &length), 1);
      EXPECT_EQ(Bytes(buf.begin(), buf.begin() + length), want);
      length = static_cast<int>(buf.size());
      ASSERT_EQ(SSR_X_GetUserTmp(h, kId, form.storedFinger, buf.data(), &length), 1);
      EXPECT_EQ(Bytes(buf.begin(), buf.begin() + length), want);
      length = static_cast<int>(buf.size());
      int flag = -1;
      ASSERT_EQ(X_GetUserTmpEx(h, "7", form.storedFinger, &flag, buf.data(), &length), 1);
      EXPECT_EQ(Bytes(buf.begin(), buf.begin() + length), want);
      EXPECT_EQ(flag, -1);  // given on TFT terminals only
      ASSERT_EQ(X_DelUserTmp(h, kPin, form.storedFinger), 1);
    }
  }
  // No template there: 0.
  int length = 100;
  Bytes buf(100);
  EXPECT_EQ(X_GetUserTmp(h, kPin, 9, buf.data(), &length), 0);
  EXPECT_EQ(length, 0);
}

TEST_P(TemplateUploadTest, UnusableTemplatesGiveMinusThreeWithoutTraffic) {
  void* h = open();
  ASSERT_NE(h, nullptr);
  const Sample tooShort = format33(8, 3);  // 45 bytes after conversion
  ASSERT_EQ(converted(tooShort, 1011).size(), 45u);
  Sample garbage = padded(Bytes(300, 0x11));
  const unsigned char* inputs[] = {nullptr, tooShort.data(), garbage.data()};
  for (const unsigned char* t : inputs) {
    for (const UploadForm& form : kForms) {
      SCOPED_TRACE(form.name);
      EXPECT_EQ(form.upload(h, t), -3);
    }
  }
  EXPECT_EQ(uploads(), 0u);
  EXPECT_TRUE(sim.templates().empty());
}

TEST_P(TemplateUploadTest, RefusalsMapToResults) {
  void* h = open();
  ASSERT_NE(h, nullptr);
  const Sample s = format33(30, 4);
  // No such user (reason 2): 0.
  EXPECT_EQ(X_SetUserTmp(h, 99, 1, s.data()), 0);
  EXPECT_EQ(X_AppendUserTmp(h, 99, s.data()), 0);
  EXPECT_EQ(X_SetUserTmpEx(h, "99", 1, 1, s.data()), 0);
  EXPECT_EQ(SSR_X_SetUserTmpExt(h, 1, "nobody", 1, s.data()), 0);
  // Bad argument (reason 4): finger 16.
  EXPECT_EQ(X_SetUserTmp(h, kPin, 16, s.data()), -5);
  EXPECT_EQ(X_SetUserTmpEx(h, "7", 16, 1, s.data()), -5);
  // Storage full (reason 1): all ten fingers taken.
  for (int f = 0; f < 10; ++f) ASSERT_EQ(X_SetUserTmp(h, kPin, f, s.data()), 1);
  EXPECT_EQ(X_AppendUserTmp(h, kPin, s.data()), -4);
  // A refusal without a reason: -2.
  sim.ackError(10, 1);
  EXPECT_EQ(X_SetUserTmp(h, kPin, 1, s.data()), -2);
  // An id too long for its field is refused before anything is sent.
  const size_t before = uploads();
  EXPECT_EQ(SSR_X_SetUserTmp(h, "0123456789012345678901234", 1, s.data()), 4);
  EXPECT_EQ(SSR_X_SetUserTmpExt(h, 1, "0123456789012345678901234", 1, s.data()), 4);
  EXPECT_EQ(uploads(), before);
}

TEST_P(TemplateUploadTest, AppendDropsTheCachedUserTable) {
  void* h = open();
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(X_ReadUserInfo(h), 1);
  ASSERT_NE(api(h).userCapacity(), 0u);
  ASSERT_EQ(X_AppendUserTmp(h, kPin, format33(30, 5).data()), 1);
  EXPECT_EQ(api(h).userCapacity(), 0u);
}

TEST_P(TemplateUploadTest, OpaqueTemplatesOfAlgorithmTen) {
  sim.setOption("~XQFPVersion", "10");
  void* h = open();
  ASSERT_NE(h, nullptr);
  // Network connects leave the algorithm version to the caller's session.
  api(h).fpAlgorithmVersion = 10;
  const Sample block = opaque(3000);
  // Sent as it is, as bulk data; the header goes as the command's parameters.
  ASSERT_EQ(SSR_X_SetUserTmp(h, kId, 15, block.data()), 1);
  ASSERT_EQ(received(10).size(), 1u);
  EXPECT_EQ(received(10)[0].data, cat({le16(kPin), {15}, le16(3000)}));
  EXPECT_EQ(sim.lastUpload(), block.content());
  const auto t = storedTemplate(sim, kPin, 15);
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(t->data, block.content());
  // Read back with the bulk read.
  Bytes buf(4000, 0);
  int length = static_cast<int>(buf.size());
  ASSERT_EQ(X_GetUserTmp(h, kPin, 15, buf.data(), &length), 1);
  EXPECT_EQ(Bytes(buf.begin(), buf.begin() + length), block.content());

  // Command 87: 128-32,768 bytes.
  ASSERT_EQ(X_SetUserTmpEx(h, "7", 2, 1, opaque(128).data()), 1);
  EXPECT_EQ(received(87).back().data, cat({le16(kPin), {2, 1}, le16(128)}));
  EXPECT_EQ(sim.lastUpload(), opaque(128).content());
  // Read back with its flag, also by the bulk read.
  length = static_cast<int>(buf.size());
  int flag = -1;
  ASSERT_EQ(X_GetUserTmpEx(h, "7", 2, &flag, buf.data(), &length), 1);
  EXPECT_EQ(Bytes(buf.begin(), buf.begin() + length), opaque(128).content());

  const size_t sent = uploads();
  Sample tooLong = opaque(200);
  tooLong.bytes[8] = 0x80;  // states 32,968 bytes
  tooLong.bytes[9] = 0xC8;
  EXPECT_EQ(SSR_X_SetUserTmp(h, kId, 3, block.data()), -100);             // finger 15 only
  EXPECT_EQ(SSR_X_SetUserTmp(h, kId, 15, format33(30, 6).data()), -100);  // convertible
  EXPECT_EQ(X_SetUserTmpEx(h, "7", 2, 1, format33(30, 6).data()), -100);
  EXPECT_EQ(SSR_X_SetUserTmp(h, kId, 15, tooLong.data()), -3);
  EXPECT_EQ(X_SetUserTmpEx(h, "7", 2, 1, opaque(127).data()), -3);
  EXPECT_EQ(X_SetUserTmpEx(h, "7", 2, 1, tooLong.data()), -3);
  EXPECT_EQ(uploads(), sent);
  // The other upload forms always convert: an opaque block is unreadable.
  EXPECT_EQ(X_SetUserTmp(h, kPin, 1, block.data()), -3);

  // In a batch update the extra stream receives the opaque template.
  api(h).batchMode = 1;
  ASSERT_EQ(X_SetUserTmpEx(h, "7", 2, 1, opaque(128).data()), 1);
  const ApiStream& extra = api(h).batchExtraStream;
  ASSERT_EQ(extra.length, 130u);
  EXPECT_EQ(Bytes(extra.bytes.begin(), extra.bytes.begin() + 130),
            cat({le16(128), opaque(128).content()}));
}

TEST_P(TemplateUploadTest, BatchModeCollectsEntriesInsteadOfSending) {
  void* h = open();
  ASSERT_NE(h, nullptr);
  const Sample s = format33(30, 7);
  const Bytes small = converted(s, 1011);
  const Bytes for87 = converted(s, 598);
  TerminalApi& a = api(h);
  a.batchMode = 1;
  ASSERT_EQ(X_SetUserTmp(h, kPin, 3, s.data()), 1);
  ASSERT_EQ(X_SetUserTmpEx(h, "7", 4, 2, s.data()), 1);
  a.batchOverwrite = 1;
  ASSERT_EQ(SSR_X_SetUserTmpExt(h, 1, kId, 6, s.data()), 1);
  ASSERT_EQ(SSR_X_SetUserTmp(h, kId, 5, s.data()), 1);
  ASSERT_EQ(X_DelUserTmp(h, kPin, 3), 1);
  ASSERT_EQ(SSR_X_DelUserTmp(h, kId, 0xFF), 1);
  ASSERT_EQ(SSR_X_DelUserTmpExt(h, kId, 2), 1);
  EXPECT_EQ(uploads(), 0u);
  EXPECT_TRUE(received(19).empty());
  EXPECT_TRUE(received(134).empty());

  const uint32_t o2 = static_cast<uint32_t>(2 + small.size());
  const uint32_t o3 = o2 + static_cast<uint32_t>(2 + for87.size());
  const uint32_t o4 = o3 + static_cast<uint32_t>(2 + small.size());
  auto le32 = [](uint32_t v) {
    return cat({le16(static_cast<uint16_t>(v)), le16(static_cast<uint16_t>(v >> 16))});
  };
  const Bytes want = cat({
      {1},
      le16(kPin),
      {3},
      le32(0),
      {1},
      le16(kPin),
      {(2 << 4) | 4},
      le32(o2),
      {2},
      idField(kId),
      {6},
      le32(o3),
      {2},
      idField(kId),
      {5},
      le32(o4),
      {0},
      le16(kPin),
      {3},
      le32(0xFFFFFFFF),
      {0},
      idField(kId),
      {0xFF},
      le32(0xFFFFFFFF),
      {0},
      idField(kId),
      {2},
      le32(0xFFFFFFFF),
  });
  ASSERT_EQ(a.batchTemplateStream.length, want.size());
  EXPECT_EQ(Bytes(a.batchTemplateStream.bytes.begin(),
                  a.batchTemplateStream.bytes.begin() + static_cast<long>(want.size())),
            want);
  const Bytes extra = cat({le16(static_cast<uint16_t>(small.size())), small,
                           le16(static_cast<uint16_t>(for87.size())), for87,
                           le16(static_cast<uint16_t>(small.size())), small,
                           le16(static_cast<uint16_t>(small.size())), small});
  ASSERT_EQ(a.batchExtraStream.length, extra.size());
  EXPECT_EQ(Bytes(a.batchExtraStream.bytes.begin(),
                  a.batchExtraStream.bytes.begin() + static_cast<long>(extra.size())),
            extra);
}

INSTANTIATE_TEST_SUITE_P(Links, TemplateUploadTest, ::testing::Values(Net::Tcp, Net::Udp), netName);

}  // namespace
}  // namespace ovx::test
