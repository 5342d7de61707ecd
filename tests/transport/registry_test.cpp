// Registry rules: built-in modules, duplicates, capacity, name lookups and
// removal.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "ovx/comm.h"
#include "support/log_capture.h"
#include "transport/bt_module.h"
#include "transport/comm_link.h"
#include "transport/comm_module.h"
#include "transport/comm_registry.h"
#include "transport/tcp_module.h"
#include "transport/udp_module.h"

namespace {

// Its address marks a fake record: tests compare CLOSE with it to see that the function slot came
// through the registry.
int dummyClose(void*) { return 1; }

// Holds only the caller's name pointers, so both strings must live until the install call returns.
// Slots other than CLOSE stay null.
ST_COMM_MODULE fakeModule(const char* protocol, const char* library) {
  ST_COMM_MODULE m{};
  m.protocol = protocol;
  m.library = library;
  m.CLOSE = dummyClose;
  return m;
}

// Removes every module a test installed, even when an assertion failed.
class RegistryTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const std::string& p : installed_) uninstall_comm_module(p.c_str());
  }
  // Only a successful install is noted. A refused duplicate must not be listed, or TearDown would
  // remove the module that already owned the name.
  int install(const char* protocol, const char* library) {
    ST_COMM_MODULE m = fakeModule(protocol, library);
    const int rc = install_comm_module(&m);
    if (rc == 0) installed_.push_back(protocol);
    return rc;
  }
  std::vector<std::string> installed_;
};

TEST_F(RegistryTest, BuiltInModulesAreRegisteredWithTheirSlots) {
  for (const char* proto : {"TCP", "UDP"}) {
    ST_COMM_MODULE* m = find_comm_module_by_proto(proto);
    ASSERT_NE(m, nullptr) << proto;
    EXPECT_NE(m->INIT, nullptr);
    EXPECT_NE(m->CLOSE, nullptr);
    EXPECT_NE(m->SEND, nullptr);
    EXPECT_NE(m->READ, nullptr);
    EXPECT_NE(m->TERMINALREAD, nullptr);
    EXPECT_NE(m->SENDCMD, nullptr);
    EXPECT_NE(m->READCMD, nullptr);
    ASSERT_NE(m->NAME, nullptr);
    EXPECT_STREQ(m->NAME(nullptr), proto);
    // The built-ins do have a flush, but it travels in the extras beside the record, so this slot
    // is null.
    EXPECT_EQ(m->FLUSH, nullptr);
    EXPECT_EQ(m->SENDTOMODEM, nullptr);
    EXPECT_EQ(m->READFROMMODEM, nullptr);
    EXPECT_EQ(m->ERROR, nullptr);
  }
  EXPECT_STREQ(find_comm_module_by_proto("TCP")->library, "tcpcomm");
  EXPECT_STREQ(find_comm_module_by_proto("UDP")->library, "udpcomm");
  EXPECT_EQ(find_comm_module_by_proto("tcp"), nullptr) << "protocol names are case-sensitive";
}

TEST_F(RegistryTest, InstallCopiesTheNamesAndLogs) {
  ovx::test::LogCapture log;
  char protocol[] = "FAKE";
  char library[] = "fakecomm";
  ST_COMM_MODULE m = fakeModule(protocol, library);
  ASSERT_EQ(install_comm_module(&m), 0);
  // This test calls install_comm_module directly, so it must add the name itself for TearDown to
  // find it.
  installed_.push_back("FAKE");
  // Spoiling the caller's buffers after the install shows whether the registry kept its own
  // copies: with borrowed pointers the entry would now be named XAKE and the lookup below would
  // miss it.
  protocol[0] = 'X';
  library[0] = 'X';
  ST_COMM_MODULE* found = find_comm_module_by_proto("FAKE");
  ASSERT_NE(found, nullptr);
  EXPECT_STREQ(found->library, "fakecomm");
  // Compares addresses, not text: the stored name must lie somewhere other than in the caller's
  // array.
  EXPECT_NE(found->protocol, protocol);
  EXPECT_EQ(found->CLOSE, dummyClose);
  EXPECT_TRUE(log.contains("register FAKE module"));
}

TEST_F(RegistryTest, DuplicateProtocolIsRefusedWithAWarning) {
  ovx::test::LogCapture log;
  ST_COMM_MODULE m = fakeModule("TCP", "othercomm");
  EXPECT_EQ(install_comm_module(&m), -1);
  const auto lines = log.matching("comm interface TCP already installed");
  ASSERT_EQ(lines.size(), 1u);
  // The refused record must not have replaced the library name of the first one.
  EXPECT_STREQ(find_comm_module_by_proto("TCP")->library, "tcpcomm");
}

TEST_F(RegistryTest, SeventeenthModuleIsRefused) {
  // Counts the fakes that fit: with sixteen entries and three built-ins, M0 to M12 go in and the
  // install of M13 fails, leaving 13. The bound of 32 ends the loop if the registry never refuses.
  int free = 0;
  while (free < 32 && install(("M" + std::to_string(free)).c_str(), "mcomm") == 0) ++free;
  // The three built-ins (TCP, UDP, Bluetooth) plus what fitted fill all
  // sixteen entries.
  EXPECT_EQ(free + 3, ovx::kCommRegistrySize);
  // Capture starts once the table is full, so the log covers just the refusal of ONEMORE. A full
  // table must not be reported as a duplicate name.
  ovx::test::LogCapture log;
  EXPECT_EQ(install("ONEMORE", "onemore"), -1);
  EXPECT_FALSE(log.contains("already installed"));
  EXPECT_EQ(find_comm_module_by_proto("ONEMORE"), nullptr);
}

// Only as many characters as the shorter name has are compared. For the entry tcpcomm, the query
// tcp is compared over 3 characters and tcpcommXYZ over 7, and both match. The query
// libdntcpcomm.so differs at the first character, since the match is not a substring search. An
// empty query would match everything over zero characters, so it has to be turned away separately.
TEST_F(RegistryTest, LibraryLookupMatchesOverTheShorterName) {
  struct Case {
    const char* query;
    const char* expectProto;  // null: nothing found
  };
  const Case cases[] = {
      {"tcpcomm", "TCP"},  {"tcpcommXYZ", "TCP"}, {"tcpcomm.qdl", "TCP"}, {"tcp", "TCP"},
      {"udpcomm", "UDP"},  {"udp", "UDP"},        {"libdntcpcomm.so", nullptr},
      {"netlnk.qdl", nullptr}, {"", nullptr},
  };
  for (const Case& c : cases) {
    ST_COMM_MODULE* m = find_comm_module_by_library(c.query);
    if (c.expectProto == nullptr) {
      EXPECT_EQ(m, nullptr) << c.query;
    } else {
      ASSERT_NE(m, nullptr) << c.query;
      EXPECT_STREQ(m->protocol, c.expectProto) << c.query;
    }
  }
  EXPECT_EQ(find_comm_module_by_library(nullptr), nullptr);
}

// A1 is installed before B1, so removing it tests that a lookup gets past the place it left and
// still reaches B1, by protocol and by library.
TEST_F(RegistryTest, UninstallKeepsLaterModulesReachable) {
  ASSERT_EQ(install("A1", "acomm"), 0);
  ASSERT_EQ(install("B1", "bcomm"), 0);
  ASSERT_EQ(uninstall_comm_module("A1"), 0);
  // A1 is the first name noted. It is dropped because the test removed the module itself; the
  // install at the end notes it again for TearDown.
  installed_.erase(installed_.begin());
  EXPECT_EQ(find_comm_module_by_proto("A1"), nullptr);
  ASSERT_NE(find_comm_module_by_proto("B1"), nullptr);
  ASSERT_NE(find_comm_module_by_library("bcomm"), nullptr);
  EXPECT_EQ(uninstall_comm_module("A1"), -1);
  EXPECT_EQ(uninstall_comm_module(nullptr), -1);
  // The freed entry can be used again.
  EXPECT_EQ(install("A1", "acomm"), 0);
}

TEST_F(RegistryTest, InstallRejectsRecordsWithoutProtocol) {
  EXPECT_EQ(install_comm_module(nullptr), -1);
  ST_COMM_MODULE m = fakeModule(nullptr, "nocomm");
  EXPECT_EQ(install_comm_module(&m), -1);
  // The library lookup shows that the refused record left nothing behind, which a protocol lookup
  // could not ask without a name.
  EXPECT_EQ(find_comm_module_by_library("nocomm"), nullptr);
}

// Freeing takes out the built-ins as well as installed modules. The table is shared by the whole
// process, so this test has to restore them before it ends.
TEST_F(RegistryTest, FreeEmptiesTheTable) {
  EXPECT_EQ(free_comm_modules(), 0);
  EXPECT_EQ(find_comm_module_by_proto("TCP"), nullptr);
  EXPECT_EQ(find_comm_module_by_library("udp"), nullptr);
  // Put all three built-ins back for the registrars' unload and for the
  // tests that run after this one (--gtest_repeat).
  const ST_COMM_MODULE tcp = ovx::tcpCommModule();
  const ST_COMM_MODULE udp = ovx::udpCommModule();
  const ST_COMM_MODULE bt = ovx::btCommModule();
  // The extras must go in with each record: a plain install_comm_module would bring the module
  // back without its flush and policy setter, and the test of the copies checks for both.
  // Bluetooth has no flush.
  ovx::CommModuleExtras tcpExtras{ovx::tcpcommFlush, ovx::setCommLinkPolicy};
  ovx::CommModuleExtras udpExtras{ovx::udpcommFlush, ovx::setCommLinkPolicy};
  ovx::CommModuleExtras btExtras{nullptr, ovx::btcommSetPolicy};
  EXPECT_EQ(ovx::installCommModule(&tcp, &tcpExtras), 0);
  EXPECT_EQ(ovx::installCommModule(&udp, &udpExtras), 0);
  EXPECT_EQ(ovx::installCommModule(&bt, &btExtras), 0);
  EXPECT_NE(find_comm_module_by_proto("UDP"), nullptr);
  EXPECT_NE(find_comm_module_by_proto("BLUETOOTH"), nullptr);
}

// A copy must stay usable after its entry is removed. The built-ins show that the extras are
// copied along with the record, and GONE shows that names and slots can still be read after the
// uninstall.
TEST_F(RegistryTest, CopiesCarryTheBuiltInDrainAndOutliveTheEntry) {
  struct Case {
    const char* protocol;
    COMM_FLUSH_PROC flush;
  } cases[] = {{"TCP", ovx::tcpcommFlush}, {"UDP", ovx::udpcommFlush}, {"BLUETOOTH", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.protocol);
    ovx::CommModuleCopy copy;
    ASSERT_TRUE(ovx::copyCommModuleByProto(c.protocol, &copy));
    EXPECT_EQ(copy.protocol, c.protocol);
    EXPECT_EQ(copy.ops.FLUSH, nullptr) << "the record's slot stays as the record defines it";
    EXPECT_EQ(copy.extras.flush, c.flush);
    EXPECT_NE(copy.extras.setPolicy, nullptr);
    EXPECT_NE(copy.ops.READCMD, nullptr);
  }
  ASSERT_EQ(install("GONE", "gonecomm"), 0);
  ovx::CommModuleCopy gone;
  // The query is shorter than the stored gonecomm and matches over its four characters.
  ASSERT_TRUE(ovx::copyCommModuleByLibrary("gone", &gone));
  ASSERT_EQ(uninstall_comm_module("GONE"), 0);
  installed_.clear();
  EXPECT_EQ(gone.protocol, "GONE");
  EXPECT_EQ(gone.library, "gonecomm");
  EXPECT_EQ(gone.ops.CLOSE, dummyClose);
  EXPECT_EQ(gone.extras.flush, nullptr) << "modules from outside have no extras";
  EXPECT_FALSE(ovx::copyCommModuleByLibrary("gone", &gone));
  EXPECT_FALSE(ovx::copyCommModuleByProto(nullptr, &gone));
}

// Writers install and remove modules while readers copy records out; every
// copy a reader gets is whole (its names belong together) and the built-in
// modules stay reachable throughout.
TEST_F(RegistryTest, ConcurrentInstallAndLookupSeeWholeRecords) {
  constexpr int kWriters = 3;
  constexpr int kRounds = 300;
  std::atomic<int> writersLeft{kWriters};
  std::atomic<int> torn{0};
  std::atomic<int> builtinMissing{0};
  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w) {
    // The writer number is captured by value because the loop variable changes while the thread
    // runs. Each writer uses a name of its own, so writers never meet as duplicates, and three
    // fakes beside three built-ins stay well under the sixteen entries.
    threads.emplace_back([&, w] {
      const std::string protocol = "CONC" + std::to_string(w);
      const std::string library = "conc" + std::to_string(w) + "comm";
      for (int i = 0; i < kRounds; ++i) {
        ST_COMM_MODULE m = fakeModule(protocol.c_str(), library.c_str());
        if (install_comm_module(&m) == 0) uninstall_comm_module(protocol.c_str());
      }
      --writersLeft;
    });
  }
  for (int r = 0; r < 2; ++r) {
    threads.emplace_back([&] {
      // The body runs before the test of writersLeft, so each reader makes at least one pass even
      // when the writers finish first.
      do {
        for (int w = 0; w < kWriters; ++w) {
          ovx::CommModuleCopy copy;
          const std::string protocol = "CONC" + std::to_string(w);
          // A failed copy is not an error here, as the writer may be between two installs. Only a
          // copy that succeeds with a foreign library name or CLOSE slot counts as torn.
          if (ovx::copyCommModuleByProto(protocol.c_str(), &copy) &&
              (copy.library != "conc" + std::to_string(w) + "comm" || copy.ops.CLOSE != dummyClose))
            ++torn;
        }
        ovx::CommModuleCopy tcp;
        // No writer touches TCP, so unlike the CONC names it must be found on every pass; a miss
        // here is a failure.
        if (!ovx::copyCommModuleByLibrary("tcpcomm", &tcp) || tcp.protocol != "TCP") ++builtinMissing;
      } while (writersLeft.load() > 0);
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(builtinMissing.load(), 0);
  // Each successful install was paired with an uninstall in the same thread, so once all are
  // joined no CONC name may remain, and installed_ needs no entry for them.
  for (int w = 0; w < kWriters; ++w)
    EXPECT_EQ(find_comm_module_by_proto(("CONC" + std::to_string(w)).c_str()), nullptr);
}

}  // namespace
