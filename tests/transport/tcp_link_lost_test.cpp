// A TCP peer that goes away, by closing (end of stream) or by resetting the
// connection, before or in the middle of a frame or envelope: every read and
// send of the TCP module reports the lost link at once, long before its
// time-out.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>

#include "link_fixture.h"
#include "ovx/comm.h"
#include "support/log_capture.h"
#include "transport/comm_module.h"

namespace {

using ovx::test::Bytes;
using ovx::test::Clock;
using ovx::test::msSince;

constexpr int kTimeout = 5000;   // ms, the link's and each call's
constexpr long kQuickMs = 2000;  // well within one time-out

// A loopback peer that can end its side with a reset (SO_LINGER 0).
class ClosingPeer {
 public:
  ClosingPeer() {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(listen_, 1) == 0 &&
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
      port_ = ntohs(a.sin_port);
  }
  ~ClosingPeer() {
    if (conn_ >= 0) ::close(conn_);
    if (listen_ >= 0) ::close(listen_);
  }
  uint16_t port() const { return port_; }
  bool accept() {
    struct pollfd p = {listen_, POLLIN, 0};
    if (::poll(&p, 1, 2000) != 1) return false;
    conn_ = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
    return conn_ >= 0;
  }
  bool send(const Bytes& b) {
    return b.empty() || ::send(conn_, b.data(), b.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(b.size());
  }
  void end(bool reset) {
    if (reset) {
      const linger l{1, 0};
      ::setsockopt(conn_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    }
    ::close(conn_);
    conn_ = -1;
  }

 private:
  int listen_ = -1;
  int conn_ = -1;
  uint16_t port_ = 0;
};

struct Call {
  const char* what;
  Bytes before;                   // what the peer sends before it goes
  std::function<int(void*)> run;  // the module call; its result
};

int readCmd(void* h) {
  int cmd = 0;
  uint8_t buf[64];
  int len = sizeof buf;
  return tcpcomm_READCMD(h, &cmd, buf, &len, kTimeout);
}

int readRaw(void* h) {
  uint8_t buf[256];
  return tcpcomm_READ(h, buf, sizeof buf, kTimeout);
}

// Sends until a send fails (the first may still be taken by the kernel
// after the peer's close); at most three.
int sendUntilFailure(const std::function<int(void*)>& send, void* h) {
  int rc = 0;
  for (int i = 0; i < 3 && rc >= 0; ++i) {
    rc = send(h);
    if (rc >= 0) usleep(20000);  // let the peer's reset come back
  }
  return rc;
}

TEST(TcpLinkLost, EveryCallReportsTheLostLinkAtOnce) {
  const uint8_t data[4] = {1, 2, 3, 4};
  const Bytes partialFrame = {0xAA, 0x01, 0xC8, 0x10, 0x00, 1, 2};     // L = 16, 2 came
  const Bytes partialEnvelope = {0x50, 0x50, 0x82, 0x7D, 40, 0, 0, 0, 9, 9};  // N = 40, 2 came
  const Bytes junk = ovx::test::bytesOf("junk junk junk");
  const Call calls[] = {
      {"READCMD, nothing came", {}, readCmd},
      {"READCMD, frame cut", partialFrame, readCmd},
      {"READ, nothing came", {}, readRaw},
      {"READ, envelope cut", partialEnvelope, readRaw},
      {"READ, resynchronising", junk, readRaw},
      {"SENDCMD", {}, [&](void* h) {
         return sendUntilFailure([&](void* x) { return tcpcomm_SENDCMD(x, 2, data, 4, nullptr); }, h);
       }},
      {"SEND", {}, [&](void* h) {
         return sendUntilFailure([&](void* x) { return tcpcomm_SEND(x, data, 4); }, h);
       }},
  };
  for (bool reset : {false, true}) {
    for (const Call& c : calls) {
      SCOPED_TRACE(std::string(c.what) + (reset ? ", reset" : ", closed"));
      ClosingPeer peer;
      ST_COMM_PARAMS params = ovx::test::linkParams(1024, kTimeout);
      void* h = tcpcomm_INIT(&params, "127.0.0.1", peer.port(), 0);
      ASSERT_NE(h, nullptr);
      ASSERT_TRUE(peer.accept());
      ASSERT_TRUE(peer.send(c.before));
      usleep(20000);
      peer.end(reset);
      const auto start = Clock::now();
      EXPECT_EQ(c.run(h), ovx::kCommLinkLost);
      EXPECT_LT(msSince(start), kQuickMs) << "the lost link was waited out";
      tcpcomm_CLOSE(h);
    }
  }
}

}  // namespace
