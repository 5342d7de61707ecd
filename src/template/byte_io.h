// Bounded little-endian reading and writing over caller buffers: a read past
// the input or a write past the capacity fails the whole operation instead.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ovx::tpl {

class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool has(size_t n) const { return ok_ && n <= size_ - pos_; }
  uint8_t u8() {
    if (!has(1)) return fail();
    return data_[pos_++];
  }
  uint16_t u16() {
    if (!has(2)) return fail();
    uint16_t v = static_cast<uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
    pos_ += 2;
    return v;
  }
  uint32_t u32() {
    if (!has(4)) return fail();
    uint32_t v = static_cast<uint32_t>(data_[pos_]) | (static_cast<uint32_t>(data_[pos_ + 1]) << 8) |
                 (static_cast<uint32_t>(data_[pos_ + 2]) << 16) |
                 (static_cast<uint32_t>(data_[pos_ + 3]) << 24);
    pos_ += 4;
    return v;
  }
  // Copies n bytes to dst; fails (copying nothing) when fewer remain.
  bool bytes(uint8_t* dst, size_t n) {
    if (!has(n)) return fail() != 0;
    for (size_t i = 0; i < n; ++i) dst[i] = data_[pos_ + i];
    pos_ += n;
    return true;
  }
  bool ok() const { return ok_; }
  size_t pos() const { return pos_; }
  const uint8_t* here() const { return data_ + pos_; }
  size_t remaining() const { return size_ - pos_; }
  void skip(size_t n) {
    if (!has(n)) {
      fail();
      return;
    }
    pos_ += n;
  }

 private:
  uint8_t fail() {
    ok_ = false;
    return 0;
  }
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  bool ok_ = true;
};

class ByteWriter {
 public:
  ByteWriter(uint8_t* out, size_t capacity) : out_(out), cap_(capacity) {}

  void u8(uint32_t v) {
    if (!ok_ || pos_ >= cap_) {
      ok_ = false;
      return;
    }
    out_[pos_++] = static_cast<uint8_t>(v);
  }
  void u16(uint32_t v) {
    u8(v & 0xFF);
    u8((v >> 8) & 0xFF);
  }
  void u32(uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  }
  // Overwrites a byte already written.
  void patch(size_t at, uint32_t v) {
    if (at < pos_) out_[at] = static_cast<uint8_t>(v);
  }
  bool ok() const { return ok_; }
  size_t pos() const { return pos_; }
  uint8_t* here() { return out_ + pos_; }
  size_t room() const { return ok_ ? cap_ - pos_ : 0; }
  // Accounts for n bytes written directly through here().
  void advance(size_t n) {
    if (n > room()) {
      ok_ = false;
      return;
    }
    pos_ += n;
  }

 private:
  uint8_t* out_;
  size_t cap_;
  size_t pos_ = 0;
  bool ok_ = true;
};

}  // namespace ovx::tpl
