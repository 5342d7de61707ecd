// Writes a few valid Bluetooth read scripts as fuzz seeds:
//   bt_corpus_gen <fuzz/bluetooth/corpus/bt_frame_read directory>
// Each seed is the four setting bytes of fuzz_bt_frame_read, then frames
// built with encodeDornFrame, cut into chunks as a BLE link delivers them.
#include <cstdio>
#include <string>
#include <vector>

#include "transport/dorn_frame.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes frame(int command, const Bytes& payload, bool session) {
  Bytes out(payload.size() + 32);
  _SessionHdr_ hdr{};
  hdr.session_id = 0x1234;
  hdr.reply_counter = 7;
  const int n = ovx::encodeDornFrame(out.data(), static_cast<int>(out.size()), command,
                                     payload.data(), static_cast<int>(payload.size()),
                                     session ? &hdr : nullptr);
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

// The frame in chunks of `chunk` bytes, each behind its control byte.
void chunked(Bytes& script, const Bytes& f, size_t chunk) {
  for (size_t off = 0; off < f.size(); off += chunk) {
    const size_t n = std::min(chunk, f.size() - off);
    script.push_back(static_cast<uint8_t>(n));
    script.insert(script.end(), f.begin() + static_cast<long>(off), f.begin() + static_cast<long>(off + n));
  }
}

void save(const std::string& dir, const std::string& name, const Bytes& b) {
  FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
  if (f == nullptr) return;
  std::fwrite(b.data(), 1, b.size(), f);
  std::fclose(f);
}

Bytes payload(size_t n) {
  Bytes p(n);
  for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(i * 13 + 1);
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus dir>\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  {  // one small frame, whole
    Bytes s = {0, 64, 16, 0};
    chunked(s, frame(5, payload(6), false), 200);
    save(dir, "small_whole", s);
  }
  {  // a session frame in BLE-sized slices, a quiet read in between
    Bytes s = {1, 200, 64, 1};
    const Bytes f = frame(0x44, payload(90), true);
    chunked(s, Bytes(f.begin(), f.begin() + 40), 20);
    s.push_back(0xFE);
    chunked(s, Bytes(f.begin() + 40, f.end()), 20);
    save(dir, "session_sliced", s);
  }
  {  // two frames back to back, the caller's buffer too small for the second
    Bytes s = {2, 10, 32, 1};
    chunked(s, frame(3, payload(4), false), 7);
    chunked(s, frame(9, payload(40), true), 3);
    save(dir, "two_frames", s);
  }
  {  // an empty payload, then the link is lost
    Bytes s = {4, 0, 0, 2};
    chunked(s, frame(2, Bytes(), false), 20);
    s.push_back(0xFF);
    save(dir, "empty_then_lost", s);
  }
  {  // a frame announced longer than the receive buffer
    Bytes s = {0, 255, 0, 0};
    chunked(s, frame(7, payload(100), false), 20);
    save(dir, "too_long", s);
  }
  return 0;
}
