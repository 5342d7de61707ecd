/*
 * Sends a search request to the loopback broadcast address and gathers the answers on the same
 * socket. The constructor binds it to a port the kernel picks, broadcast() sends from there, and
 * collect() then reads whatever came back to that port.
 */
#include "search_peer_fixture.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ovx::test {

SearchPeer::SearchPeer() {
  fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  // Linux refuses a sendto() to a broadcast address on a socket without this option.
  const int one = 1;
  ::setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  inet_pton(AF_INET, "127.0.0.1", &local.sin_addr);
  EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
}

SearchPeer::~SearchPeer() {
  if (fd_ >= 0) ::close(fd_);
}

bool SearchPeer::broadcast(const std::vector<uint8_t>& datagram) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(65535);
  inet_pton(AF_INET, "127.255.255.255", &to.sin_addr);
  return ::sendto(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to),
                  sizeof to) == static_cast<ssize_t>(datagram.size());
}

std::vector<std::vector<uint8_t>> SearchPeer::collect(int ms) {
  std::vector<std::vector<uint8_t>> out;
  uint8_t buf[2048];
  // Each datagram starts the silence wait anew; an empty or failed receive also uses up one of the
  // ten rounds.
  for (int i = 0; i < 10; ++i) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0) break;
    sockaddr_in from{};
    socklen_t len = sizeof from;
    const ssize_t n =
        ::recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
    if (n <= 0) continue;
    EXPECT_EQ(ntohl(from.sin_addr.s_addr), 0x7F000001u);
    out.emplace_back(buf, buf + n);
  }
  return out;
}

}  // namespace ovx::test
