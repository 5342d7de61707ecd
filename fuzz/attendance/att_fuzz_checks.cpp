#include "att_fuzz_checks.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace ovx::fuzz {

namespace {

using Bytes = std::vector<uint8_t>;

void check(bool ok) {
  if (!ok) __builtin_trap();
}

Bytes readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

int32_t i32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                              (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

// Shift records: flags in range, fields this system never sets are 0, and
// an absent shift carries no late or early seconds.
void checkShifts(const Bytes& b) {
  check(b.size() % 60 == 0);
  for (size_t o = 0; o < b.size(); o += 60) {
    const uint8_t* r = &b[o];
    check(r[9] == 0 && r[10] == 0);                       // ExceptId, AutoShift
    check(r[11] <= 2 && r[12] <= 2 && r[13] <= 1);        // NoIn, NoOut, Absent
    check(r[14] <= 1 && r[15] <= 1);                      // MustIn, MustOut
    check(i32(r + 36) == 0 && i32(r + 52) == 0);          // Overtime, OvertimeFrac
    check(i32(r + 44) >= 0 && i32(r + 48) >= 0);          // Late, Early
    if (r[13] == 1) check(i32(r + 44) == 0 && i32(r + 48) == 0);
    if (i32(r + 28) == 0 && i32(r + 32) == 0) check(r[13] == 1 && r[11] == 2 && r[12] == 2);
  }
}

// Punch remarks: a matched punch is a check-in or check-out, the others are
// marked unused; the reason is one of the three.
void checkRemarks(const Bytes& b) {
  check(b.size() % 16 == 0);
  for (size_t o = 0; o < b.size(); o += 16) {
    const uint8_t* r = &b[o];
    const int reason = r[10] | (r[11] << 8);
    check(reason <= 2);
    if (reason == 0) check(r[9] == 'I' || r[9] == 'O');
    else check(r[9] == ' ');
    check(i32(r + 12) == 0);
  }
}

int u16(const uint8_t* p) { return p[0] | (p[1] << 8); }
float f32(const uint8_t* p) {
  const uint32_t u = static_cast<uint32_t>(i32(p));
  float f;
  std::memcpy(&f, &u, sizeof f);
  return f;
}

// Every shift record of a run is added into exactly one summary of the
// run, so the summaries' counters add up to what the shift records show.
void checkSummaries(const Bytes& shifts, const Bytes& days) {
  check(days.size() % 104 == 0);
  long want[9] = {}, got[9] = {};
  for (size_t o = 0; o + 60 <= shifts.size(); o += 60) {
    const uint8_t* r = &shifts[o];
    want[0] += i32(r + 44) > 0;                           // late shifts
    want[1] += i32(r + 48) > 0;                           // early shifts
    want[2] += r[13] == 1;                                // absent shifts
    want[3] += r[11] == 1 || r[11] == 2;                  // no check-in
    want[4] += r[12] == 1 || r[12] == 2;                  // no check-out
    want[5] += (r[14] == 1) + (r[15] == 1);               // must-flags
    want[6] += i32(r + 28) > 0;                           // with check-in
    want[7] += i32(r + 32) > 0;                           // with check-out
    want[8] += i32(r + 56) > 0 && f32(r + 40) > 0;        // days worked
  }
  for (size_t o = 0; o + 104 <= days.size(); o += 104) {
    const uint8_t* d = &days[o];
    got[0] += i32(d + 20);
    got[1] += i32(d + 28);
    got[2] += i32(d + 44);
    got[3] += u16(d + 72);
    got[4] += u16(d + 74);
    got[5] += u16(d + 96);
    got[6] += u16(d + 98);
    got[7] += u16(d + 100);
    got[8] += u16(d + 102);
  }
  for (int i = 0; i < 9; ++i) check(want[i] == got[i]);
}

}  // namespace

void checkDerivedFiles(const std::string& dir) {
  const Bytes shifts = readFile(dir + "AttAbnormite.dat");
  checkShifts(shifts);
  checkRemarks(readFile(dir + "RecAbnormite.dat"));
  checkSummaries(shifts, readFile(dir + "AttDay.dat"));
  check(readFile(dir + "attexception.dat").empty());
}

}  // namespace ovx::fuzz
