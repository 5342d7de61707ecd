// Shared by the template tests: a simulator with users, format-33 templates
// made from seeded random feature sets (with or without an orientation
// field), opaque templates of algorithm 10, and the converter's own results
// as the oracle of what an upload must carry.
#pragma once

#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "api_fixture.h"
#include "template/template_codec.h"

namespace ovx::test {

using Bytes = std::vector<uint8_t>;

// A template's bytes with zero padding up to the reader's bound, so that a
// length-less read never leaves the allocation; `length` is the template's.
struct Sample {
  Bytes bytes;
  size_t length = 0;
  const unsigned char* data() const { return bytes.data(); }
  Bytes content() const { return Bytes(bytes.begin(), bytes.begin() + static_cast<long>(length)); }
};

inline Sample padded(Bytes b) {
  Sample s;
  s.length = b.size();
  s.bytes = std::move(b);
  if (s.bytes.size() < tpl::kMaxTemplateRead) s.bytes.resize(tpl::kMaxTemplateRead, 0);
  return s;
}

// Format 33 with `minutiae` minutiae (5 bytes each) and, when `field`, a
// 32 x 32 orientation field.
inline Sample format33(int minutiae, uint32_t seed, bool field = false) {
  std::mt19937 rng(seed);
  auto in = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  auto f = std::make_unique<tpl::Features>();
  std::memset(f.get(), 0, sizeof(tpl::Features));
  f->MinutiaCount = minutiae;
  for (int i = 0; i < minutiae; ++i) {
    f->X[i] = in(0, 511);
    f->Y[i] = in(0, 511);
    f->T[i] = in(0, 5);
    f->D[i] = in(0, 239);
    f->C[i] = in(0, 100);
  }
  std::memset(f->BO.Field, 255, sizeof f->BO.Field);
  if (field) {
    f->BO.Width = f->BO.Height = 32;
    for (int r = 0; r < 32; ++r)
      for (int c = 0; c < 32; ++c) f->BO.Field[r][c] = static_cast<uint8_t>(in(0, 119));
  }
  Bytes out(tpl::kMaxTemplateSize);
  const int n = tpl::writeFormat33(field, *f, out.data(), out.size());
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return padded(std::move(out));
}

// What an upload must carry: the converter's format 33, shrunk to `limit`.
inline Bytes converted(const Sample& s, int limit) {
  Bytes out(tpl::kMaxTemplateSize);
  int n = tpl::testTemplate41(s.data(), s.bytes.size(), out.data(), out.size());
  if (n > limit) n = tpl::setTemplateLength(out.data(), static_cast<size_t>(n), out.size(), limit);
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

// An opaque template of algorithm 10: `length` bytes, stated big-endian in
// bytes 8-9, no format-33 header.
inline Sample opaque(int length, uint8_t fill = 0x5A) {
  Bytes b(static_cast<size_t>(length), fill);
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(fill + i * 7);
  b[0] = 0x01;
  b[1] = 0x02;
  b[8] = static_cast<uint8_t>(length >> 8);
  b[9] = static_cast<uint8_t>(length);
  return padded(std::move(b));
}

inline sim::TerminalUser templateUser(uint16_t pin, const std::string& id = "") {
  sim::TerminalUser u;
  u.pin = pin;
  u.pin2 = pin;
  u.name = "U" + std::to_string(pin);
  u.userId = id;
  return u;
}

inline sim::TerminalTemplate simTemplate(uint16_t pin, uint8_t finger, const Bytes& data,
                                         uint8_t flag = 1) {
  sim::TerminalTemplate t;
  t.pin = pin;
  t.finger = finger;
  t.flag = flag;
  t.data = data;
  return t;
}

inline std::optional<sim::TerminalTemplate> storedTemplate(const sim::TerminalSim& sim,
                                                           uint16_t pin, uint8_t finger) {
  for (const auto& t : sim.templates())
    if (t.pin == pin && t.finger == finger) return t;
  return std::nullopt;
}

// The 24-byte id field as the wire carries it.
inline Bytes idField(const std::string& id) {
  Bytes b(24, 0);
  std::memcpy(b.data(), id.data(), std::min<size_t>(id.size(), 24));
  return b;
}

inline Bytes le16(uint16_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
}

inline Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace ovx::test
