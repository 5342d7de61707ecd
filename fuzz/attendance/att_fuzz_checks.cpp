#include "att_fuzz_checks.h"

#include <cstdint>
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

}  // namespace

void checkDerivedFiles(const std::string& dir) {
  checkShifts(readFile(dir + "AttAbnormite.dat"));
  checkRemarks(readFile(dir + "RecAbnormite.dat"));
  check(readFile(dir + "AttDay.dat").size() % 104 == 0);
  check(readFile(dir + "attexception.dat").empty());
}

}  // namespace ovx::fuzz
