// The batch update against the simulated terminal: writes and deletes
// collected in the handle go out as one image (three lengths, then the
// streams) that the terminal applies; cancel and refusals send nothing.
#include <cstring>

#include "files_fixture.h"
#include "standalone/api/api_templates.h"
#include "standalone/api/api_users_batch.h"
#include "transport/wire_bytes.h"

namespace ovx::test {
namespace {

sim::TerminalUser user(uint16_t pin, uint32_t pin2, const char* name) {
  sim::TerminalUser u{};
  u.pin = pin;
  u.pin2 = pin2;
  u.name = name;
  return u;
}

bool hasUser(const std::vector<sim::TerminalUser>& users, uint32_t pin2, const char* name) {
  for (const auto& u : users)
    if (u.pin2 == pin2 && u.name == name) return true;
  return false;
}

Bytes streamBytes(const ApiStream& s) {
  return Bytes(s.bytes.begin(), s.bytes.begin() + static_cast<long>(s.length));
}

// Network links do not read the firmware version at connect (the handle
// keeps "Ver 5.04", too old for batches); the tests give the handle the
// version a serial connect would have read.
class BatchTest : public ApiNetTest {
 protected:
  void* openCurrent() {
    void* h = open();
    if (h != nullptr) setVersion(h, "Ver 6.60 20150428");
    return h;
  }
  static void setVersion(void* h, const char* version) {
    std::memset(api(h).firmwareVersion, 0, sizeof(api(h).firmwareVersion));
    std::strncpy(api(h).firmwareVersion, version, sizeof(api(h).firmwareVersion) - 1);
  }
};

TEST_P(BatchTest, CollectedChangesAreSentAndApplied) {
  sim.addUser(user(1, 101, "Old"));
  sim.addUser(user(2, 102, "Gone"));
  sim.addTemplate({2, 0, 1, patternBytes(300, 2)});
  void* h = openCurrent();
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(X_BeginBatchUpdate(h, 1), 1);
  EXPECT_EQ(api(h).batchMode, 1);
  EXPECT_EQ(api(h).batchOverwrite, 1);
  sim.clearPackets();
  ASSERT_EQ(X_SetUserInfo(h, 0, "New", 0, 1, "123", nullptr, 103, 1, nullptr), 1);
  ASSERT_EQ(X_SetUserInfo(h, 1, "Renamed", 0, 1, "", nullptr, 0, 1, nullptr), 1);
  ASSERT_EQ(X_DelUser(h, 2), 1);  // with a short PIN width the number is the PIN
  // A template add of user 1, finger 3 by the template functions' appender:
  // the entry points at a length and the template in the extra stream.
  const Bytes print = patternBytes(420, 7);
  ASSERT_TRUE(appendTemplateAdd(api(h), 1, 3, print.data(), print.size()));
  // Nothing reached the terminal while collecting.
  EXPECT_TRUE(received(8).empty());
  EXPECT_TRUE(received(18).empty());

  Bytes image(12);
  putU32le(image.data(), api(h).batchUserStream.length);
  putU32le(image.data() + 4, api(h).batchTemplateStream.length);
  putU32le(image.data() + 8, api(h).batchExtraStream.length);
  for (const ApiStream* s :
       {&api(h).batchUserStream, &api(h).batchTemplateStream, &api(h).batchExtraStream}) {
    const Bytes b = streamBytes(*s);
    image.insert(image.end(), b.begin(), b.end());
  }
  EXPECT_EQ(image.size(), 12u + 3 * 29 + 8 + 8 + 2 + 420);

  ASSERT_EQ(X_BatchUpdate(h), 1);
  Bytes got;
  ASSERT_TRUE(sim.file("batch", &got));
  EXPECT_EQ(got, image);
  std::vector<uint16_t> order;
  for (const auto& p : sim.packets())
    if (p.command == 2222 || p.command == 1003 || p.command == 110 || p.command == 1013)
      order.push_back(p.command);
  EXPECT_EQ(order, (std::vector<uint16_t>{2222, 1003, 110, 1013}));
  EXPECT_EQ(received(110)[0].data, (Bytes{12, 0, 0, 0, 0, 0, 8, 0}));
  EXPECT_TRUE(received(1002).empty());  // left disabled

  const auto users = sim.users();
  EXPECT_TRUE(hasUser(users, 103, "New"));
  EXPECT_TRUE(hasUser(users, 101, "Renamed"));
  for (const auto& u : users) EXPECT_NE(u.pin2, 102u);
  bool added = false, dropped = true;
  for (const auto& t : sim.templates()) {
    if (t.pin == 1 && t.finger == 3) added = t.data == print;
    if (t.pin == 2) dropped = false;
  }
  EXPECT_TRUE(added);
  EXPECT_TRUE(dropped);
  EXPECT_EQ(api(h).batchMode, 0);
  EXPECT_EQ(api(h).batchUserStream.length, 0u);
  EXPECT_EQ(X_BatchUpdate(h), -100);  // the batch is over
}

TEST_P(BatchTest, CancelAndRefusalsSendNoImage) {
  void* h = openCurrent();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(X_BatchUpdate(h), -100);
  ASSERT_EQ(X_BeginBatchUpdate(h, 0), 1);
  EXPECT_EQ(api(h).batchOverwrite, 0);
  ASSERT_EQ(X_SetUserInfo(h, 0, "Never", 0, 1, "", nullptr, 555, 1, nullptr), 1);
  EXPECT_GT(api(h).batchUserStream.length, 0u);
  ASSERT_EQ(X_CancelBatchUpdate(h), 1);
  EXPECT_EQ(api(h).batchMode, 0);
  EXPECT_EQ(api(h).batchUserStream.length, 0u);
  EXPECT_EQ(api(h).batchAddedUsers.length, 0u);
  EXPECT_EQ(X_BatchUpdate(h), -100);
  EXPECT_TRUE(received(110).empty());
  EXPECT_FALSE(hasUser(sim.users(), 555, "Never"));

  // A terminal that will not be disabled gets no image; the batch ends.
  ASSERT_EQ(X_BeginBatchUpdate(h, 0), 1);
  ASSERT_EQ(X_SetUserInfo(h, 0, "Never", 0, 1, "", nullptr, 556, 1, nullptr), 1);
  sim.ackError(1003, 1);
  EXPECT_EQ(X_BatchUpdate(h), 0);
  EXPECT_TRUE(received(110).empty());
  EXPECT_EQ(api(h).batchMode, 0);

  // A refused image: -2, and the batch ends too.
  ASSERT_EQ(X_BeginBatchUpdate(h, 0), 1);
  ASSERT_EQ(X_SetUserInfo(h, 0, "Never", 0, 1, "", nullptr, 557, 1, nullptr), 1);
  sim.ackError(110, 1);
  EXPECT_EQ(X_BatchUpdate(h), -2);
  EXPECT_EQ(api(h).batchMode, 0);
  EXPECT_FALSE(hasUser(sim.users(), 557, "Never"));
}

TEST_P(BatchTest, OldFirmwareCannotBatch) {
  struct Case {
    const char* version;
    int isTFT, algorithm, result;
  };
  const Case cases[] = {
      {"Ver 5.04", 0, 0, -100},  // as a network connect leaves it
      {"Ver 5.08 20050314", 0, 0, -100},
      {"Ver 5.11 20050601", 0, 0, 1},
      {"Ver 6.39 20090819", 1, 10, -100},
      {"Ver 6.39 20090819", 0, 10, 1},
      {"Ver 6.39 20090819", 1, 9, 1},
      {"Ver 6.60 20150428", 1, 10, 1},
  };
  void* h = open();
  ASSERT_NE(h, nullptr);
  for (const Case& c : cases) {
    setVersion(h, c.version);
    api(h).isTFT = c.isTFT;
    api(h).fpAlgorithmVersion = c.algorithm;
    EXPECT_EQ(X_BeginBatchUpdate(h, 0), c.result) << c.version << " " << c.isTFT << c.algorithm;
    EXPECT_EQ(api(h).batchMode, c.result == 1 ? 1 : 0) << c.version;
  }
}

INSTANTIATE_TEST_SUITE_P(Net, BatchTest, ::testing::Values(Net::Tcp, Net::Udp), netName);

}  // namespace
}  // namespace ovx::test
