// A raw loopback TCP connection moving the same bytes a benchmark's client
// downloads, and a tally of iteration times: the baselines the terminal
// download benchmarks compare against in the same run.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

namespace bench_support {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

inline double secondsSince(const Clock::time_point& start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The same bytes through one loopback TCP connection, made once.
class RawLink {
 public:
  RawLink() {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(a);
    ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    ::listen(listener, 1);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    client_ = ::socket(AF_INET, SOCK_STREAM, 0);
    ::connect(client_, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    server_ = ::accept(listener, nullptr, nullptr);
    ::close(listener);
  }
  ~RawLink() {
    ::close(client_);
    ::close(server_);
  }
  RawLink(const RawLink&) = delete;
  RawLink& operator=(const RawLink&) = delete;

  // Seconds for `data` to go to the far end, which a second thread sends
  // back: one request and its reply; -1 when it did not all come back.
  double pingPong(const Bytes& data) {
    Bytes echo(data.size());
    // The far thread is started, and waiting in recv, before the clock.
    std::thread far([&] {
      if (::recv(server_, echo.data(), echo.size(), MSG_WAITALL) ==
          static_cast<ssize_t>(echo.size()))
        ::send(server_, echo.data(), echo.size(), 0);
    });
    Bytes back(data.size());
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    const auto start = Clock::now();
    ::send(client_, data.data(), data.size(), 0);
    const bool ok = ::recv(client_, back.data(), back.size(), MSG_WAITALL) ==
                    static_cast<ssize_t>(back.size());
    const double s = secondsSince(start);
    far.join();
    return ok ? s : -1;
  }

  // Moves `data` across; seconds taken, or -1 when it did not all arrive.
  // The receive area is made once and touched before the clock starts, as
  // a client's destination is: the timed part is the transfer alone, not
  // page faults of a fresh buffer. The received copy stays in received().
  double transfer(const Bytes& data) {
    if (in_.size() < data.size()) in_.assign(data.size(), 0);
    const auto start = Clock::now();
    std::thread writer([&] {
      size_t off = 0;
      while (off < data.size()) {
        const ssize_t n = ::send(server_, data.data() + off, data.size() - off, 0);
        if (n <= 0) break;
        off += static_cast<size_t>(n);
      }
    });
    size_t got = 0;
    while (got < data.size()) {
      const ssize_t n = ::recv(client_, in_.data() + got, data.size() - got, 0);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    const double s = secondsSince(start);
    writer.join();
    return got == data.size() ? s : -1;
  }

  const uint8_t* received() const { return in_.data(); }

 private:
  int client_ = -1;
  int server_ = -1;
  Bytes in_;
};

// Iteration times of one side of a comparison. Loopback transfers on a
// shared machine vary a lot from one iteration to the next: compare medians
// and best iterations (or sums, for means).
struct Tally {
  std::vector<double> samples;
  double sum = 0, best = 1e9;
  void add(double s) {
    samples.push_back(s);
    sum += s;
    best = std::min(best, s);
  }
  double median() const {
    if (samples.empty()) return 0;
    std::vector<double> v = samples;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
  }
};

}  // namespace bench_support
