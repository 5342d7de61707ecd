// Search and IP change through a scripted comm module registered in the
// process: the temporary link's parameters, the answer collection rules
// (silence, repeats, capacity, the miss limit), IP-change replies, module
// failures and the serial route. No socket is opened.
#include <chrono>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "dorn_fixture.h"
#include "ovx/dorn_search.h"
#include "runtime/platform.h"
#include "transport/comm_registry.h"

namespace ovx::test {
namespace {

// One scripted read: nothing (result 0), or a reply frame.
struct Read {
  int result = 0;  // READCMD's result; > 0 delivers the reply
  int command = 0;
  std::string payload;
  bool tooLong = false;  // the length comes back as -112
};
// A default Read has result 0, which the collection counts as a miss.
Read nothing() {
  return Read{};
}
Read reply(int command, const std::string& payload) {
  // 16 merely has to be positive to count as a delivered reply; the length handed out comes from
  // the payload.
  return Read{16, command, payload, false};
}
Read answer(const std::string& text) {
  return reply(CMD_ACK_OK_NEW, text);
}

struct Sent {
  int command = 0;
  std::string data;
  // Whether the caller passed a session header along with the command.
  bool header = false;
};

// What the scripted module saw and will answer; one test at a time.
struct Script {
  bool failInit = false;
  std::deque<Read> reads;
  // Left at its default, this means endless silence, so a collection ends through its miss limit.
  Read afterScript;  // returned once the script is used up
  int counter = 0;   // > 0: after the script, each read answers a new text
  // Seen:
  int inits = 0, closes = 0, terminalReads = 0;
  // The values of the last INIT call; the -1 in `port` and `speed` means that INIT has not run.
  ST_COMM_PARAMS params{};
  std::string address;
  int port = -1, speed = -1;
  std::vector<Sent> sent;
  int readsDone = 0;
};
// Global because the module's entries are plain function pointers with no place for test state.
// SetUp resets it, and tests that loop over cases reset it again for each one.
Script gScript;
// Only its address matters: a non-null handle for INIT to return.
int gHandle = 0;

void* fakeInit(ST_COMM_PARAMS* p, const char* address, uint16_t port, int speed) {
  ++gScript.inits;
  // Copied by value, so the test can look at the parameters after the search has returned.
  gScript.params = *p;
  gScript.address = address != nullptr ? address : "(null)";
  gScript.port = port;
  gScript.speed = speed;
  return gScript.failInit ? nullptr : &gHandle;
}
int fakeClose(void*) {
  return ++gScript.closes;
}
int fakeTerminalRead(void*) {
  return ++gScript.terminalReads;
}
const char* fakeName(void*) {
  return "FAKE";
}
int fakeSendCmd(void*, int command, const unsigned char* data, int length, _SessionHdr_* header) {
  // Null data is recorded as an empty string whatever the length says.
  gScript.sent.push_back({command,
                          std::string(reinterpret_cast<const char*>(data), data ? length : 0),
                          header != nullptr});
  return length + 8;
}
int fakeReadCmd(void*, int* command, unsigned char* buffer, int* length, int /*timeout*/) {
  ++gScript.readsDone;
  // Scripted reads come first, then the numbered answers if `counter` is set, and `afterScript`
  // last.
  Read r = gScript.afterScript;
  if (!gScript.reads.empty()) {
    r = gScript.reads.front();
    gScript.reads.pop_front();
  } else if (gScript.counter > 0) {
    r = answer("Panel-" + std::to_string(gScript.counter++));
  }
  // A miss returns before `command` and `length` are touched.
  if (r.result <= 0) return r.result;
  *command = r.command;
  // `length` holds the room in the buffer on entry and the reply's length on return. A reply that
  // is too long still gives a positive result; only the -112 in `length` marks it, and the buffer
  // is left alone.
  if (r.tooLong || static_cast<int>(r.payload.size()) > *length) {
    *length = -112;
  } else {
    std::memcpy(buffer, r.payload.data(), r.payload.size());
    *length = static_cast<int>(r.payload.size());
  }
  return r.result;
}

ST_COMM_MODULE fakeModule(const char* protocol, bool withRead = true) {
  // Entries not assigned below stay null.
  ST_COMM_MODULE m{};
  m.protocol = protocol;
  m.library = "fakesearchcomm";
  m.INIT = fakeInit;
  m.CLOSE = fakeClose;
  m.TERMINALREAD = fakeTerminalRead;
  m.NAME = fakeName;
  m.SENDCMD = fakeSendCmd;
  // A null READCMD makes the module incomplete, which the ModuleFailures test needs.
  m.READCMD = withRead ? fakeReadCmd : nullptr;
  return m;
}

class DornSearchModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gScript = Script{};
    install("FAKE");
  }
  void TearDown() override {
    for (const std::string& p : installed_) uninstallCommModule(p.c_str());
  }
  void install(const char* protocol, bool withRead = true) {
    const ST_COMM_MODULE m = fakeModule(protocol, withRead);
    ASSERT_EQ(installCommModule(&m), 0);
    // Reached only after a successful registration, since the assertion returns from the function.
    // TearDown therefore removes just what was really installed.
    installed_.push_back(protocol);
  }
  // Takes the current registrations out first, so the new variant replaces the module instead of
  // standing next to it.
  void reinstall(bool withRead) {
    for (const std::string& p : installed_) uninstallCommModule(p.c_str());
    installed_.clear();
    install("FAKE", withRead);
  }

  // COMMDORN_BROADCAST of a search through the scripted module.
  int broadcastSearch(std::string* text, int capacity = 4096, int timeout = 5000) {
    std::vector<char> buf(static_cast<size_t>(capacity) + 1, '\0');
    int length = capacity;
    unsigned short command = CMD_BROADCAST;
    // 18 is the length of "CallSecurityDevice" without its zero byte. `length` goes in as the
    // capacity and comes back as the length of the collected text.
    const int n = COMMDORN_BROADCAST("fakesearchcomm", "127.255.255.255", &command,
                                     "CallSecurityDevice", 18, buf.data(), &length, timeout);
    // Taken by length, because the result may fill the capacity exactly and leave no room for a
    // terminator.
    text->assign(buf.data(), length > 0 ? static_cast<size_t>(length) : 0);
    lastLength_ = length;
    return n;
  }
  // An IP change returns no text, so it passes no buffer and a length of 0; the outcome is in the
  // return value alone.
  int ipChange(int timeout = 5000) {
    unsigned short command = CMD_BROAD_MODIYIP;
    int length = 0;
    return COMMDORN_BROADCAST("fakesearchcomm", "127.255.255.255", &command, "MAC=1", 5, nullptr,
                              &length, timeout);
  }

  std::vector<std::string> installed_;
  int lastLength_ = 0;
};

TEST_F(DornSearchModuleTest, BroadcastLinkParametersAndLifecycle) {
  // One answer is enough: the silence after it ends the collection long before the time-out of
  // 5000 ms.
  gScript.reads = {answer("A")};
  std::string text;
  EXPECT_EQ(broadcastSearch(&text), 1);
  EXPECT_EQ(gScript.inits, 1);
  EXPECT_EQ(gScript.params.header, 0xAA);
  EXPECT_EQ(gScript.params.tail, 0x55);
  EXPECT_EQ(gScript.params.flags & COMM_FLAG_DUMP, COMM_FLAG_DUMP);
  EXPECT_EQ(gScript.params.address, 0xFFFF);
  EXPECT_EQ(gScript.params.PackageSize, 0x10000);
  EXPECT_EQ(gScript.address, "127.255.255.255");
  EXPECT_EQ(gScript.port, 65535);
  EXPECT_EQ(gScript.speed, 0);
  ASSERT_EQ(gScript.sent.size(), 1u);
  EXPECT_EQ(gScript.sent[0].command, CMD_BROADCAST);
  // The request text goes out as given, and without a session header.
  EXPECT_EQ(gScript.sent[0].data, "CallSecurityDevice");
  EXPECT_FALSE(gScript.sent[0].header);
  EXPECT_EQ(gScript.terminalReads, 1);
  EXPECT_EQ(gScript.closes, 1);
}

// `result` is the number of answers kept or an error code, and `text` is the exact buffer content,
// each answer followed by "\r\n".
struct CollectCase {
  const char* name;
  std::vector<Read> reads;
  int capacity;
  int result;
  std::string text;
};

TEST_F(DornSearchModuleTest, CollectionKeepsNewAnswersOnly) {
  // An answer is compared with the one kept last, not with the whole list: A, B, A gives three
  // entries, while "Panel-1" right after "Panel-12" is dropped because the kept text contains it.
  // The two bytes of the line end count against the capacity: "AAAA" and "BB" need 6 + 4 = 10, so
  // 10 holds both and 9 only the first. An answer that does not fit is skipped without ending the
  // search.
  const CollectCase cases[] = {
      {"silence, own request, repeats",
       {reply(CMD_ACK_OK_NEW, ""), answer("xx CallSecurityDevice"), answer("A"), answer("A"),
        nothing(), answer("B"), answer("B"), answer("A")},
       4096,
       3,
       "A\r\nB\r\nA\r\n"},
      {"a reply held in the kept answer is a repeat",
       {answer("Panel-12"), answer("Panel-1")},
       4096,
       1,
       "Panel-12\r\n"},
      {"text ends at its first zero byte", {answer(std::string("C\0junk", 6))}, 4096, 1, "C\r\n"},
      {"any reply command", {reply(CMD_ACK_ERROR_NEW, "E")}, 4096, 1, "E\r\n"},
      {"too long for the read area",
       {Read{16, CMD_ACK_OK_NEW, "x", true}, answer("D")},
       4096,
       1,
       "D\r\n"},
      {"exact fit", {answer("AAAA"), answer("BB")}, 10, 2, "AAAA\r\nBB\r\n"},
      {"second does not fit", {answer("AAAA"), answer("BB")}, 9, 1, "AAAA\r\n"},
      {"later smaller one fits", {answer("AAAAAAAA"), answer("B")}, 8, 1, "B\r\n"},
      {"nothing fits", {answer("AAAAAAAA")}, 8, ERR_NORESPOSE, ""},
      {"no answer", {}, 4096, ERR_NORESPOSE, ""},
  };
  for (const CollectCase& c : cases) {
    SCOPED_TRACE(c.name);
    gScript = Script{};
    gScript.reads.assign(c.reads.begin(), c.reads.end());
    LogCapture log;
    std::string text;
    EXPECT_EQ(broadcastSearch(&text, c.capacity), c.result);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(lastLength_, static_cast<int>(c.text.size()));
    const int kept = c.result > 0 ? c.result : 0;
    // One such log line is written for each answer kept, and none for those dropped.
    EXPECT_EQ(log.matching("count=  ").size(), static_cast<size_t>(kept));
  }
}

TEST_F(DornSearchModuleTest, AnswerThatDoesNotFitWarnsAndStillResetsTheMisses) {
  // Ten misses, an answer too large, ten more misses, then a small answer:
  // the large one kept the collection going.
  std::vector<Read> reads(10, nothing());
  // Eight characters and the line end need 10 bytes, so this answer cannot go into the 8-byte
  // buffer. If it did not reset the misses, the first silent read after it would be the eleventh
  // in a row and "B" would never be read.
  reads.push_back(answer("AAAAAAAA"));
  reads.insert(reads.end(), 10, nothing());
  reads.push_back(answer("B"));
  gScript.reads.assign(reads.begin(), reads.end());
  LogCapture log;
  std::string text;
  EXPECT_EQ(broadcastSearch(&text, 8), 1);
  EXPECT_EQ(text, "B\r\n");
  EXPECT_TRUE(log.contains("Buffer too small *RecvBufLen=0 RecvBufSize=8\n"));
}

TEST_F(DornSearchModuleTest, MoreThanTenMissesInARowEndTheCollection) {
  struct Case {
    int misses;
    int result;
  };
  for (const Case& c : {Case{10, 1}, Case{11, ERR_NORESPOSE}}) {
    SCOPED_TRACE(c.misses);
    gScript = Script{};
    gScript.reads.assign(static_cast<size_t>(c.misses), nothing());
    gScript.reads.push_back(answer("late"));
    std::string text;
    EXPECT_EQ(broadcastSearch(&text), c.result);
    // With ten misses the late answer is read, and eleven more silent reads end the search: 10 + 1
    // + 11 = 22. With eleven misses the search is over before the answer's turn.
    EXPECT_EQ(gScript.readsDone, c.misses + (c.result > 0 ? 12 : 0));
  }
}

TEST_F(DornSearchModuleTest, CollectionEndsAtTheTimeOut) {
  gScript.counter = 1;  // a new answer every round: only the time-out ends it
  std::string text;
  const uint32_t t0 = pd_get_ticks();
  // The large capacity keeps the buffer from filling up, so each read adds an answer and the
  // result can be compared with `readsDone`.
  const int n = broadcastSearch(&text, 1 << 16, 400);
  const uint32_t ms = pd_get_ticks() - t0;
  EXPECT_GT(n, 3);
  EXPECT_EQ(n, gScript.readsDone);
  EXPECT_GE(ms, 400u);
  EXPECT_LE(ms, 400u + 1500u);
  // With a time-out of 0 nothing is collected, although the script still has answers to give.
  EXPECT_EQ(broadcastSearch(&text, 4096, 0), ERR_NORESPOSE);
}

TEST_F(DornSearchModuleTest, IpChangeReplies) {
  struct Case {
    const char* name;
    std::vector<Read> reads;
    int result;
  };
  // Replies with other commands are passed over until a confirmation or a refusal arrives. The
  // first payload byte of a refusal selects the error code, here 0xF2; an empty payload falls back
  // to ERR_CMD_UNKNOWN.
  const Case cases[] = {
      {"confirmed", {reply(CMD_BROAD_MODIYIP, "MAC=1"), reply(CMD_ACK_OK_NEW, "")}, 0},
      {"refused",
       {reply(CMD_BROADCAST, "x"), reply(CMD_ACK_ERROR_NEW, "\xF2")},
       ERR_CMD_COMKEY_ERROR},
      {"refused without a code", {reply(CMD_ACK_ERROR_NEW, "")}, ERR_CMD_UNKNOWN},
      {"other replies keep it waiting", std::vector<Read>(15, reply(CMD_BROADCAST, "x")),
       ERR_NORESPOSE},
      {"nobody", {}, ERR_NORESPOSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gScript = Script{};
    gScript.reads.assign(c.reads.begin(), c.reads.end());
    EXPECT_EQ(ipChange(), c.result);
    ASSERT_EQ(gScript.sent.size(), 1u);
    EXPECT_EQ(gScript.sent[0].command, CMD_BROAD_MODIYIP);
    EXPECT_EQ(gScript.sent[0].data, "MAC=1");
    // The settings may carry the communication password: no frame dumps.
    EXPECT_EQ(gScript.params.flags & COMM_FLAG_DUMP, 0);
    EXPECT_EQ(gScript.closes, 1);
  }
  // Replies other than a confirmation reset the misses: 15 of them and 11
  // silent rounds are read before giving up.
  gScript = Script{};
  gScript.reads.assign(15, reply(CMD_BROADCAST, "x"));
  EXPECT_EQ(ipChange(), ERR_NORESPOSE);
  EXPECT_EQ(gScript.readsDone, 15 + 11);
}

TEST_F(DornSearchModuleTest, ModuleFailures) {
  LogCapture log;
  gScript.failInit = true;
  std::string text;
  EXPECT_EQ(broadcastSearch(&text), kDornErrModuleInit);
  EXPECT_EQ(COMMDORN_LASTERROR(), kDornErrModuleInit);
  EXPECT_TRUE(log.contains("fakesearchcomm init failed\n"));
  unsigned short command = CMD_BROADCAST;
  char buf[64];
  int length = sizeof buf;
  // The same failure gives different results: the broadcast reports an error code, while the
  // serial search returns 0, as if nobody had answered.
  EXPECT_EQ(COMMDORN_COMSEARCH("fakesearchcomm", "/dev/fake", &command, nullptr, 0, buf, &length),
            0);
  EXPECT_TRUE(gScript.sent.empty());
  // INIT gave no handle, so there is nothing to close.
  EXPECT_EQ(gScript.closes, 0);

  reinstall(false);  // no READCMD
  // This also clears `failInit`, so the errors below come from the missing entry and not from
  // INIT.
  gScript = Script{};
  log.clear();
  EXPECT_EQ(broadcastSearch(&text), kDornErrLibraryEntry);
  EXPECT_EQ(COMMDORN_LASTERROR(), kDornErrLibraryEntry);
  EXPECT_TRUE(log.contains("fakesearchcomm not found\n"));
  EXPECT_EQ(COMMDORN_COMSEARCH("fakesearchcomm", "/dev/fake", &command, nullptr, 0, buf, &length),
            kDornErrLibraryEntry);
  // The missing entry is noticed before INIT is called, so no link is ever opened.
  EXPECT_EQ(gScript.inits, 0);
}

// A registered serial module: the search goes down the line (no request
// data, 2000 ms); an IP change through a registered module is a broadcast.
TEST_F(DornSearchModuleTest, SerialRouteAndRegisteredModuleForIpChange) {
  // Registered next to "FAKE" under its own protocol name; TearDown removes both.
  install("RS232");
  gScript.reads = {answer("SN=1")};
  char buf[64] = {};
  int length = sizeof buf;
  EXPECT_EQ(DornSDKSearchDevice("RS232", "/dev/ttyFAKE", buf, &length), 1);
  EXPECT_EQ(std::string(buf, static_cast<size_t>(length)), "SN=1\r\n");
  // Address 0, port 0 and the smaller package size set the serial link apart from the broadcast
  // link, which uses 0xFFFF, 65535 and 0x10000.
  EXPECT_EQ(gScript.params.address, 0);
  EXPECT_EQ(gScript.params.PackageSize, 5120);
  EXPECT_EQ(gScript.port, 0);
  EXPECT_EQ(gScript.address, "/dev/ttyFAKE");
  ASSERT_EQ(gScript.sent.size(), 1u);
  EXPECT_EQ(gScript.sent[0].command, CMD_BROADCAST);
  EXPECT_EQ(gScript.sent[0].data, "");

  gScript = Script{};
  // The 64-byte buffer takes at most seven lines of 9 bytes, such as "Panel-1\r\n". Later answers
  // no longer fit but still reset the misses, so only the time-out can end this search.
  gScript.counter = 1;
  // The first search left the length of its text here, so the capacity has to be set again.
  length = sizeof buf;
  const uint32_t t0 = pd_get_ticks();
  DornSDKSearchDevice("RS232", "/dev/ttyFAKE", buf, &length);
  const uint32_t ms = pd_get_ticks() - t0;
  EXPECT_GE(ms, 2000u);
  EXPECT_LT(ms, 2900u);  // the serial time-out, not the broadcast one

  gScript = Script{};
  gScript.reads = {reply(CMD_ACK_OK_NEW, "")};
  // The port and package size checked below are those of a broadcast link, even though the
  // protocol given is the serial one.
  EXPECT_EQ(DornSDKModifyIPAddress("RS232", "127.255.255.255", "MAC=1,IPAddress=10.0.0.2", 5), 0);
  EXPECT_EQ(gScript.port, 65535);
  EXPECT_EQ(gScript.params.PackageSize, 0x10000);
  ASSERT_EQ(gScript.sent.size(), 1u);
  EXPECT_EQ(gScript.sent[0].data, "MAC=1");  // the explicit length
}

}  // namespace
}  // namespace ovx::test
