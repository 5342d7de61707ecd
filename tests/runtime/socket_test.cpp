/*
 * Exercises the socket classes over loopback with real descriptors. A CSimpleSocket must be
 * initialized before use; a CPassiveSocket then listens or binds, and a CActiveSocket opens a
 * target. Failed calls leave a code that GetSocketError returns, and the tests check it next to
 * the return value. UDP targets take one of three paths in Open: unicast is connected, while
 * broadcast and multicast stay unconnected. Helper structs hold ports in a chosen state, and log
 * captures show which steps Open went through.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>

#include "runtime/socket.h"
#include "support/log_capture.h"

namespace ovx {
namespace {

using S = CSimpleSocket;
using Clock = std::chrono::steady_clock;

long long msSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

const uint8_t* bytes(const char* s) { return reinterpret_cast<const uint8_t*>(s); }

// A TCP port on 127.0.0.1 that is bound but not listening: connects to it are
// refused for as long as the holder lives.
struct ClosedPort {
  // The descriptor stays open for the life of the struct, which keeps other programs from taking
  // the port and listening on it.
  int fd = -1;
  uint16_t port = 0;
  ClosedPort() {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    // The bind used port 0, so the system chose one, and getsockname is the way to learn which.
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
  }
  ~ClosedPort() { ::close(fd); }
};

// A listening TCP socket on 127.0.0.1 with an OS-chosen port.
struct Listener {
  CPassiveSocket sock{S::SocketTypeTcp};
  Listener() {
    EXPECT_TRUE(sock.Initialize());
    // Port 0 lets the system pick a free port, so tests do not collide. Clients ask port() for the
    // number.
    EXPECT_TRUE(sock.Listen("127.0.0.1", 0));
  }
  uint16_t port() const { return sock.GetServerPort(); }
};

// Asks the kernel rather than the socket object: getpeername fails on a descriptor that has no
// fixed peer.
bool isConnected(int fd) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  return getpeername(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0;
}

// Reads an option back from the kernel, so a test sees what really took effect. A failed read
// gives -1.
int intOption(int fd, int level, int name) {
  int v = -1;
  socklen_t len = sizeof v;
  if (getsockopt(fd, level, name, &v, &len) != 0) return -1;
  // An option may come back as a single byte while v still holds the ones of -1. On a
  // little-endian machine a value of 1 then reads 0xFFFFFF01, and the mask leaves 1.
  if (len == 1) return static_cast<unsigned char>(v & 0xFF);
  return v;
}

TEST(SocketInvalid, EveryCallOnAMissingDescriptorFailsWithInvalidSocket) {
  struct Case {
    const char* name;
    // Each entry turns its call into a bool where false means the expected failure. Send reports
    // failure as 0, but Receive, Writev and GetSocketDscp report it as -1, hence the different
    // comparisons.
    bool (*call)(CActiveSocket&);
  };
  const Case cases[] = {
      {"Close", [](CActiveSocket& s) { return s.Close(); }},
      {"Shutdown", [](CActiveSocket& s) { return s.Shutdown(); }},
      {"Select", [](CActiveSocket& s) { return s.Select(0, 1000, 1); }},
      {"SelectUnlimited", [](CActiveSocket& s) { return s.Select(); }},
      {"Send", [](CActiveSocket& s) { return s.Send(bytes("abc"), 3) != 0; }},
      {"SendVec", [](CActiveSocket& s) {
         char c = 'x';
         struct iovec v = {&c, 1};
         return s.Send(&v, 1) != 0;
       }},
      {"Receive", [](CActiveSocket& s) { return s.Receive(16) != -1; }},
      {"Open", [](CActiveSocket& s) { return s.Open("127.0.0.1", 1); }},
      {"ConnectRAW", [](CActiveSocket& s) { return s.ConnectRAW(bytes("127.0.0.1"), 1); }},
      {"SetReceiveTimeout", [](CActiveSocket& s) { return s.SetReceiveTimeout(1, 0); }},
      {"SetSendTimeout", [](CActiveSocket& s) { return s.SetSendTimeout(1, 0); }},
      {"SetNonblocking", [](CActiveSocket& s) { return s.SetNonblocking(); }},
      {"SetBlocking", [](CActiveSocket& s) { return s.SetBlocking(); }},
      {"SetOptionReuseAddr", [](CActiveSocket& s) { return s.SetOptionReuseAddr(); }},
      {"SetOptionLinger", [](CActiveSocket& s) { return s.SetOptionLinger(true, 1); }},
      {"DisableNagle", [](CActiveSocket& s) { return s.DisableNagleAlgoritm(); }},
      {"Flush", [](CActiveSocket& s) { return s.Flush(); }},
      {"Dscp", [](CActiveSocket& s) { return s.GetSocketDscp() != -1; }},
      {"Writev", [](CActiveSocket& s) { return s.Writev(nullptr, 0) != -1; }},
  };
  for (const auto& c : cases) {
    // A new object per case, without Initialize, so it has no descriptor and carries no error from
    // an earlier case.
    CActiveSocket s(S::SocketTypeTcp);
    EXPECT_EQ(s.GetSocketError(), S::SocketInvalidSocket) << c.name;  // the initial code
    EXPECT_FALSE(c.call(s)) << c.name;
    EXPECT_EQ(s.GetSocketError(), S::SocketInvalidSocket) << c.name;
    EXPECT_FALSE(s.IsSocketValid());
  }
  // These calls answer SocketProtocolError on a TCP socket, so a UDP one is needed to see the
  // error for a missing descriptor.
  CActiveSocket udp(S::SocketTypeUdp);
  EXPECT_FALSE(udp.SetBroadcast(true));
  EXPECT_EQ(udp.GetSocketError(), S::SocketInvalidSocket);
  EXPECT_FALSE(udp.GetBroadcast());
  EXPECT_FALSE(udp.SetMulticast(true, 1));
  EXPECT_EQ(udp.GetSocketError(), S::SocketInvalidSocket);
  CPassiveSocket server(S::SocketTypeTcp);
  EXPECT_FALSE(server.Listen("127.0.0.1", 0));
  EXPECT_EQ(server.Accept(), nullptr);
  EXPECT_EQ(server.GetSocketError(), S::SocketInvalidSocket);
}

TEST(SocketInvalid, ErrorTableTranslatesPlatformErrors) {
  struct Case {
    int err;
    S::CSocketError code;
  };
  const Case cases[] = {
      {0, S::SocketSuccess},           {EBADF, S::SocketInvalidSocket},
      {EMFILE, S::SocketInvalidSocket}, {ENOBUFS, S::SocketInvalidSocket},
      {EAFNOSUPPORT, S::SocketInvalidSocket}, {ECONNREFUSED, S::SocketConnectionRefused},
      {ETIMEDOUT, S::SocketTimedout},  {EAGAIN, S::SocketEwouldblock},
      {ENOTCONN, S::SocketNotconnected}, {EINPROGRESS, S::SocketEinprogress},
      {EINTR, S::SocketInterrupted},   {ECONNABORTED, S::SocketConnectionAborted},
      {EINVAL, S::SocketProtocolError}, {EPROTO, S::SocketProtocolError},
      {EPERM, S::SocketFirewallError}, {EFAULT, S::SocketInvalidSocketBuffer},
      {ENOPROTOOPT, S::SocketConnectionReset}, {ECONNRESET, S::SocketConnectionReset},
      {EPIPE, S::SocketEunknown},      {EHOSTUNREACH, S::SocketEunknown},
  };
  CSimpleSocket s;
  for (const auto& c : cases) {
    // TranslateSocketError takes no argument and reads errno, so errno is set directly before the
    // call with nothing in between that could change it.
    errno = c.err;
    s.TranslateSocketError();
    EXPECT_EQ(s.GetSocketError(), c.code) << std::strerror(c.err);
  }
  EXPECT_STRNE(S::DescribeError(S::SocketTimedout), S::DescribeError(S::SocketSuccess));
}

TEST(SocketOpen, ArgumentsAreCheckedBeforeAnyLookup) {
  CActiveSocket s(S::SocketTypeTcp);
  ASSERT_TRUE(s.Initialize());
  // Started after Initialize, which logs a line of its own and would make the empty check below
  // fail.
  test::LogCapture capture;
  // Port 0 is reported even though the name cannot resolve either, which shows that the port is
  // checked before the lookup.
  EXPECT_FALSE(s.Open("no-such-host.invalid", 0));
  EXPECT_EQ(s.GetSocketError(), S::SocketInvalidPort);
  EXPECT_FALSE(s.Open(static_cast<const uint8_t*>(nullptr), 80));
  EXPECT_EQ(s.GetSocketError(), S::SocketInvalidAddress);
  EXPECT_TRUE(capture.lines().empty());  // nothing resolved, nothing connected
}

TEST(SocketOpen, InitializeLogsTheNewDescriptor) {
  test::LogCapture capture;
  CActiveSocket s(S::SocketTypeUdp);
  ASSERT_TRUE(s.Initialize());
  EXPECT_EQ(s.GetSocketError(), S::SocketSuccess);
  // On Linux AF_INET and SOCK_DGRAM both have the value 2, which explains the two equal numbers in
  // the text.
  const std::string expected = "CSimpleSocket::Initialize m_socket=" +
                               std::to_string(s.GetSocketDescriptor()) +
                               ", m_nSocketDomain=2, m_nSocketType=2, err=0\n";
  EXPECT_TRUE(capture.contains(expected));
  const int first = s.GetSocketDescriptor();
  ASSERT_TRUE(s.Initialize());  // the first descriptor is closed, not leaked
  EXPECT_TRUE(s.IsSocketValid());
  // The kernel hands out the lowest free number, so the new socket may get the old one back. Only
  // when the numbers differ can the old one be tested for being closed.
  if (s.GetSocketDescriptor() != first) {
    EXPECT_EQ(fcntl(first, F_GETFD), -1);
  }
}

TEST(SocketTcp, ConnectsToLoopbackAndCarriesDataBothWays) {
  Listener server;
  CActiveSocket client(S::SocketTypeTcp);
  ASSERT_TRUE(client.Initialize());
  test::LogCapture capture;
  ASSERT_TRUE(client.Open("127.0.0.1", server.port()));
  EXPECT_EQ(client.GetSocketError(), S::SocketSuccess);
  EXPECT_TRUE(capture.contains(" connect succ\n"));
  EXPECT_TRUE(capture.contains(" ConnectTCP ret=1\n"));
  EXPECT_EQ(client.GetServerAddr(), "127.0.0.1");
  EXPECT_EQ(client.GetServerPort(), server.port());
  EXPECT_EQ(client.GetClientAddr(), "127.0.0.1");
  EXPECT_NE(client.GetClientPort(), 0);

  // The kernel completes the handshake from the listen queue, so Open could return before Accept
  // was called and one thread is enough. The caller owns the returned socket.
  std::unique_ptr<CActiveSocket> conn(server.sock.Accept());
  ASSERT_NE(conn, nullptr);
  // On the accepted side the client port is the remote end, so it must equal the port the client
  // sees as its own.
  EXPECT_EQ(conn->GetClientPort(), client.GetClientPort());

  const char msg[] = "hello, terminal";
  // 15 is the text without its terminator. The three receives below take it apart as 8 + 5 + 2
  // bytes.
  EXPECT_EQ(client.Send(bytes(msg), 15), 15);
  EXPECT_EQ(client.GetBytesSent(), 15);
  // An empty send and a null buffer both return 0 and put nothing in the stream, or the receives
  // below would see extra bytes.
  EXPECT_EQ(client.Send(bytes(msg), 0), 0);
  EXPECT_EQ(client.Send(nullptr, 5), 0);

  // The receive buffer always has exactly the size asked for.
  ASSERT_EQ(conn->Receive(8), 8);
  EXPECT_EQ(conn->GetBufferSize(), 8);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(conn->GetData()), 8), "hello, t");
  ASSERT_EQ(conn->Receive(5), 5);
  EXPECT_EQ(conn->GetBufferSize(), 5);
  EXPECT_EQ(conn->GetBytesReceived(), 5);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(conn->GetData()), 5), "ermin");
  ASSERT_EQ(conn->Receive(64), 2);
  // The buffer size follows the 64 bytes asked for, not the 2 that arrived. GetBytesReceived is
  // the count to use for the data.
  EXPECT_EQ(conn->GetBufferSize(), 64);

  EXPECT_EQ(conn->Send(bytes("ack"), 3), 3);
  // Waits up to one second for the reply to become readable.
  EXPECT_TRUE(client.Select(1, 0, S::SelectRead));
  ASSERT_EQ(client.Receive(3), 3);
  EXPECT_EQ(std::memcmp(client.GetData(), "ack", 3), 0);
  EXPECT_TRUE(client.Select(1, 0, S::SelectWrite));

  EXPECT_TRUE(conn->Close());
  EXPECT_FALSE(conn->Close());
  EXPECT_EQ(conn->GetSocketError(), S::SocketInvalidSocket);
  // The accepted side had read all it was sent, so its close ends the stream in order and the
  // client gets 0 rather than -1. Closing with unread data can make Linux reset the connection
  // instead.
  EXPECT_EQ(client.Receive(16), 0);  // the peer closed
}

TEST(SocketTcp, FailedReceiveFreesTheBufferAndReportsWouldBlock) {
  Listener server;
  CActiveSocket client(S::SocketTypeTcp);
  ASSERT_TRUE(client.Initialize());
  ASSERT_TRUE(client.Open("127.0.0.1", server.port()));
  std::unique_ptr<CActiveSocket> conn(server.sock.Accept());
  ASSERT_NE(conn, nullptr);
  // The arguments are seconds and microseconds, so this is 50 ms. Without it the second receive
  // below would block, as nothing more is sent.
  ASSERT_TRUE(client.SetReceiveTimeout(0, 50000));
  EXPECT_EQ(client.GetReceiveTimeoutUsec(), 50000);
  ASSERT_EQ(conn->Send(bytes("ab"), 2), 2);
  // Receive returns what has arrived, 2 of the 4 bytes asked for, and does not wait for the rest.
  ASSERT_EQ(client.Receive(4), 2);
  EXPECT_NE(client.GetData(), nullptr);
  // The timeout surfaces as EAGAIN, which is why the code is SocketEwouldblock and not
  // SocketTimedout. The buffer of the previous receive is gone as well.
  EXPECT_EQ(client.Receive(4), -1);
  EXPECT_EQ(client.GetSocketError(), S::SocketEwouldblock);
  EXPECT_EQ(client.GetData(), nullptr);
  EXPECT_EQ(client.GetBufferSize(), 0);
  // A size of zero is refused with a code of its own, so it cannot be mistaken for a closed peer,
  // which returns 0.
  EXPECT_EQ(client.Receive(0), -1);
  EXPECT_EQ(client.GetSocketError(), S::SocketInvalidSocketBuffer);
}

TEST(SocketTcp, ClosedPortIsRefused) {
  ClosedPort closed;
  // Both connect modes must end in the same error code, although they learn of the refusal in
  // different ways.
  for (bool nonblocking : {false, true}) {
    CActiveSocket client(S::SocketTypeTcp);
    ASSERT_TRUE(client.Initialize());
    if (nonblocking) {
      ASSERT_TRUE(client.SetNonblocking());
    }
    test::LogCapture capture;
    EXPECT_FALSE(client.Open("127.0.0.1", closed.port));
    EXPECT_EQ(client.GetSocketError(), S::SocketConnectionRefused) << nonblocking;
    EXPECT_TRUE(capture.contains(" ConnectTCP ret=0\n"));
    // The Select line belongs to the nonblocking path, so whether it is present must match the
    // flag.
    EXPECT_EQ(capture.contains(" Select\n"), nonblocking);
  }
}

// A listener with a zero backlog holds one connection in its queue; the
// kernel then drops further SYNs, so the next connect never completes.
struct FullListener {
  int fd = -1;
  uint16_t port = 0;
  // Occupies the single queue place. It is a member so that the connection lasts as long as the
  // listener, and it is never accepted, which would free the place.
  CActiveSocket first{S::SocketTypeTcp};
  FullListener() {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_EQ(::listen(fd, 0), 0);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    EXPECT_TRUE(first.Initialize());
    // This connection must be complete before a test tries its own, because that one is meant to
    // find the queue full.
    EXPECT_TRUE(first.Open("127.0.0.1", port));
  }
  ~FullListener() { ::close(fd); }
};

TEST(SocketTcp, NonblockingConnectWaitsTheConnectTimeout) {
  FullListener full;
  CActiveSocket client(S::SocketTypeTcp);
  ASSERT_TRUE(client.Initialize());
  EXPECT_EQ(client.GetConnectTimeoutSec(), 1);
  EXPECT_EQ(client.GetConnectTimeoutUsec(), 0);
  ASSERT_TRUE(client.SetNonblocking());
  // 200000 microseconds is 200 ms and replaces the default of one second checked above.
  client.SetConnectTimeout(0, 200000);
  test::LogCapture capture;
  const auto start = Clock::now();
  EXPECT_FALSE(client.Open("127.0.0.1", full.port));
  // The bound of 190 leaves 10 ms for timer rounding. The upper bound of 5000 shows that the wait
  // did not last until the kernel gave up its own retries, which takes far longer by default.
  EXPECT_GE(msSince(start), 190);
  EXPECT_LT(msSince(start), 5000);
  EXPECT_EQ(client.GetSocketError(), S::SocketTimedout);
  EXPECT_TRUE(capture.contains(" Select\n"));
}

TEST(SocketTcp, SendTimeoutBoundsABlockingConnect) {
  FullListener full;
  CActiveSocket client(S::SocketTypeTcp);
  ASSERT_TRUE(client.Initialize());
  // On Linux the send timeout also limits a blocking connect. The connect then fails with
  // EINPROGRESS rather than ETIMEDOUT, and the test only asks for some error.
  ASSERT_TRUE(client.SetSendTimeout(0, 200000));
  const auto start = Clock::now();
  EXPECT_FALSE(client.Open("127.0.0.1", full.port));
  EXPECT_GE(msSince(start), 190);
  EXPECT_LT(msSince(start), 5000);
  EXPECT_NE(client.GetSocketError(), S::SocketSuccess);
}

// The all-ones address has the same value as INADDR_NONE. Open stops after translating the error,
// so the ConnectTCP line must be absent from the log.
TEST(SocketTcp, AllOnesAddressIsRefusedWithoutConnecting) {
  CActiveSocket client(S::SocketTypeTcp);
  ASSERT_TRUE(client.Initialize());
  test::LogCapture capture;
  EXPECT_FALSE(client.Open("255.255.255.255", 80));
  EXPECT_TRUE(capture.contains(" TranslateSocketError\n"));
  EXPECT_FALSE(capture.contains("ConnectTCP"));
  EXPECT_NE(client.GetSocketError(), S::SocketSuccess);
}

// Both sockets have a valid descriptor here, so the refusal comes from the socket type and is
// reported as SocketProtocolError.
TEST(SocketTcp, BroadcastAndMulticastAreUdpOnly) {
  CActiveSocket tcp(S::SocketTypeTcp);
  ASSERT_TRUE(tcp.Initialize());
  EXPECT_FALSE(tcp.SetBroadcast(true));
  EXPECT_EQ(tcp.GetSocketError(), S::SocketProtocolError);
  EXPECT_FALSE(tcp.SetMulticast(true, 1));
  EXPECT_EQ(tcp.GetSocketError(), S::SocketProtocolError);
}

TEST(SocketSelect, SilentSocketTimesOutWithErrorFive) {
  CPassiveSocket udp(S::SocketTypeUdp);
  ASSERT_TRUE(udp.Initialize());
  // For UDP this binds the address without a listen queue. Nobody sends to the port, so it never
  // becomes readable.
  ASSERT_TRUE(udp.Listen("127.0.0.1", 0));
  const auto start = Clock::now();
  EXPECT_FALSE(udp.Select(0, 100000, S::SelectRead));
  // Taken before the checks so that they do not add to the measured time.
  const long long took = msSince(start);
  EXPECT_EQ(udp.GetSocketError(), S::SocketTimedout);
  // One below the 100 ms asked for, since msSince drops fractions.
  EXPECT_GE(took, 99);
  EXPECT_LT(took, 2000);
  EXPECT_FALSE(udp.Select(1, -5, S::SelectRead));  // one second, no negative rest
  EXPECT_EQ(udp.GetSocketError(), S::SocketTimedout);
  // An idle UDP socket has room in its send buffer, so it is writable at once even though the read
  // side stayed silent.
  EXPECT_TRUE(udp.Select(0, 100000, S::SelectWrite));
}

// The client's Open fixes the peer, so it can send without naming a target. The server stays
// unconnected and learns where to reply from the datagram it receives.
TEST(SocketUdp, UnicastTargetIsConnectedAndRepliesReachTheSender) {
  CPassiveSocket server(S::SocketTypeUdp);
  ASSERT_TRUE(server.Initialize());
  ASSERT_TRUE(server.Listen("127.0.0.1", 0));
  CActiveSocket client(S::SocketTypeUdp);
  ASSERT_TRUE(client.Initialize());
  ASSERT_TRUE(client.Open("127.0.0.1", server.GetServerPort()));
  EXPECT_TRUE(isConnected(client.GetSocketDescriptor()));
  EXPECT_FALSE(client.GetBroadcast());
  EXPECT_FALSE(client.GetMulticast());
  EXPECT_EQ(client.GetServerPort(), server.GetServerPort());
  ASSERT_NE(client.GetClientPort(), 0);

  ASSERT_EQ(client.Send(bytes("ping!"), 5), 5);
  ASSERT_TRUE(server.Select(2, 0, S::SelectRead));
  ASSERT_EQ(server.Receive(2048), 5);
  EXPECT_EQ(std::memcmp(server.GetData(), "ping!", 5), 0);
  EXPECT_EQ(server.GetClientPort(), client.GetClientPort());  // the sender
  // The server has not opened any target, so Send uses the sender stored by the last Receive.
  // Receive therefore has to come first.
  EXPECT_EQ(server.Send(bytes("pong"), 4), 4);
  ASSERT_TRUE(client.Select(2, 0, S::SelectRead));
  ASSERT_EQ(client.Receive(3), 3);  // a datagram longer than asked is cut
  EXPECT_EQ(std::memcmp(client.GetData(), "pon", 3), 0);
}

TEST(SocketUdp, BroadcastTargetEnablesBroadcastBindsAndDoesNotConnect) {
  CActiveSocket probe(S::SocketTypeUdp);
  EXPECT_EQ(probe.GetLocalBindAddress(), htonl(INADDR_ANY));  // the product default

  // A receiver on the loopback broadcast address proves the datagram goes out
  // as a broadcast.
  CPassiveSocket receiver(S::SocketTypeUdp);
  ASSERT_TRUE(receiver.Initialize());
  ASSERT_TRUE(receiver.Listen("127.255.255.255", 0));

  CActiveSocket client(S::SocketTypeUdp);
  ASSERT_TRUE(client.Initialize());
  // Has to be set before Open, because Open binds the socket to this address. It is given in
  // network byte order.
  client.SetLocalBindAddress(htonl(INADDR_LOOPBACK));
  ASSERT_TRUE(client.Open("127.255.255.255", receiver.GetServerPort()));
  EXPECT_EQ(client.GetSocketError(), S::SocketSuccess);
  EXPECT_TRUE(client.GetBroadcast());
  EXPECT_FALSE(client.GetMulticast());
  const int fd = client.GetSocketDescriptor();
  EXPECT_EQ(intOption(fd, SOL_SOCKET, SO_BROADCAST), 1);
  EXPECT_EQ(intOption(fd, SOL_SOCKET, SO_REUSEADDR), 1);
  // On Linux a connected UDP socket drops datagrams from other addresses. Staying unconnected lets
  // answers come from the hosts' own addresses, which differ from the broadcast target.
  EXPECT_FALSE(isConnected(fd));
  EXPECT_EQ(client.GetClientAddr(), "127.0.0.1");  // bound, port chosen by the system
  EXPECT_NE(client.GetClientPort(), 0);
  EXPECT_EQ(client.GetServerAddr(), "127.255.255.255");

  ASSERT_EQ(client.Send(bytes("who is there"), 12), 12);
  ASSERT_TRUE(receiver.Select(2, 0, S::SelectRead));
  ASSERT_EQ(receiver.Receive(64), 12);
  // The receiver sees the port the client was bound to, so an answer can find its way back.
  EXPECT_EQ(receiver.GetClientPort(), client.GetClientPort());

  // A second bind of the same socket fails and is reported.
  test::LogCapture capture;
  // The socket is already bound, so the kernel refuses with EINVAL, which the error table maps to
  // SocketProtocolError.
  EXPECT_FALSE(client.Open("127.255.255.255", receiver.GetServerPort()));
  EXPECT_EQ(client.GetSocketError(), S::SocketProtocolError);
  const auto lines = capture.lines();
  bool found = false;
  for (const auto& l : lines) {
    // The two numbers in the text are the result of bind and the errno value.
    if (l.text == "socket binding error -1 " + std::to_string(EINVAL) + "\n") {
      found = true;
      EXPECT_EQ(l.level, LogLevel::Error);
    }
  }
  EXPECT_TRUE(found);
}

// The target is remembered for Send but not connected, so the peer address and port are read from
// the object while the kernel reports no peer.
TEST(SocketUdp, MulticastTargetSetsTtlOneAndDoesNotConnect) {
  CActiveSocket client(S::SocketTypeUdp);
  ASSERT_TRUE(client.Initialize());
  ASSERT_TRUE(client.Open("239.1.2.3", 5000));  // set-up only: nothing is sent
  EXPECT_EQ(client.GetSocketError(), S::SocketSuccess);
  EXPECT_TRUE(client.GetMulticast());
  EXPECT_FALSE(client.GetBroadcast());
  const int fd = client.GetSocketDescriptor();
  // A TTL of 1 keeps multicast datagrams on the local network, as routers do not forward them.
  EXPECT_EQ(intOption(fd, IPPROTO_IP, IP_MULTICAST_TTL), 1);
  EXPECT_FALSE(isConnected(fd));
  EXPECT_EQ(client.GetServerAddr(), "239.1.2.3");
  EXPECT_EQ(client.GetServerPort(), 5000);
}

// Multicast covers first numbers 224 to 239. The cases take a value at each end and the neighbours
// 223 and 240 just outside, with loopback as an ordinary address.
TEST(SocketUdp, OnlyTheFirstNumberDecidesMulticast) {
  struct Case {
    const char* addr;
    bool multicast;
  };
  // Targets are opened but never sent to.
  const Case cases[] = {{"224.0.0.1", true}, {"239.1.1.1", true}, {"223.1.1.1", false},
                        {"240.1.1.1", false}, {"127.0.0.1", false}};
  for (const auto& c : cases) {
    CActiveSocket client(S::SocketTypeUdp);
    ASSERT_TRUE(client.Initialize());
    // Connecting a UDP socket needs a route, so the unicast cases may fail on a machine without
    // one. That is why the result is only required for multicast.
    const bool opened = client.Open(c.addr, 5000);
    if (c.multicast) {
      EXPECT_TRUE(opened) << c.addr;
      EXPECT_TRUE(client.GetMulticast()) << c.addr;
      EXPECT_FALSE(isConnected(client.GetSocketDescriptor())) << c.addr;
    } else {
      EXPECT_FALSE(client.GetMulticast()) << c.addr;
      // Whether Open worked depends on the machine's routes, but if it did, the target must have
      // been connected.
      if (opened) {
        EXPECT_TRUE(isConnected(client.GetSocketDescriptor())) << c.addr;
      }
    }
  }
}

// Sets options through the class and reads them back, partly from the kernel with intOption. The
// socket is connected first because Shutdown at the end needs a peer.
TEST(SocketOptions, WrappersReachTheDescriptor) {
  Listener server;
  CActiveSocket client(S::SocketTypeTcp);
  ASSERT_TRUE(client.Initialize());
  ASSERT_TRUE(client.Open("127.0.0.1", server.port()));
  const int fd = client.GetSocketDescriptor();
  EXPECT_TRUE(client.DisableNagleAlgoritm());
  EXPECT_EQ(intOption(fd, IPPROTO_TCP, TCP_NODELAY), 1);
  EXPECT_TRUE(client.EnableNagleAlgoritm());
  EXPECT_EQ(intOption(fd, IPPROTO_TCP, TCP_NODELAY), 0);
  // Nagle's algorithm was on before the flush and must still be on afterwards.
  EXPECT_TRUE(client.Flush());
  EXPECT_EQ(intOption(fd, IPPROTO_TCP, TCP_NODELAY), 0);
  EXPECT_EQ(client.SetWindowSize(SO_RCVBUF, 65536), 65536u);
  // Linux stores twice the requested buffer size to cover its own bookkeeping, so the value read
  // back may be larger than 65536.
  EXPECT_GE(client.GetWindowSize(SO_RCVBUF), 65536u);
  EXPECT_TRUE(client.SetSocketDscp(10));
  // DSCP takes the upper six bits of the TOS byte, where 10 is stored as 40. Reading it back as 10
  // shows that the getter undoes the shift.
  EXPECT_EQ(client.GetSocketDscp(), 10);
  EXPECT_TRUE(client.SetOptionLinger(true, 3));
  EXPECT_TRUE(client.SetNonblocking());
  EXPECT_TRUE(client.IsNonblocking());
  EXPECT_TRUE(client.SetBlocking());
  // The mode is switched both ways, because a query that gave a constant answer would pass just
  // one of the two checks.
  EXPECT_FALSE(client.IsNonblocking());
  EXPECT_TRUE(client.Shutdown());
}

}  // namespace
}  // namespace ovx
