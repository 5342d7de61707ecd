// A requester for the simulators' search tests: a UDP socket on 127.0.0.1
// that broadcasts to 127.255.255.255:65535 and gathers the answers.
#pragma once

#include <cstdint>
#include <vector>

namespace ovx::test {

class SearchPeer {
 public:
  SearchPeer();
  ~SearchPeer();
  SearchPeer(const SearchPeer&) = delete;
  SearchPeer& operator=(const SearchPeer&) = delete;

  bool broadcast(const std::vector<uint8_t>& datagram);
  // The datagrams that arrive until `ms` of silence (at most 10); each one
  // is expected to come from 127.0.0.1.
  std::vector<std::vector<uint8_t>> collect(int ms);

 private:
  int fd_ = -1;
};

}  // namespace ovx::test
