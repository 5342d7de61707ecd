// The rules file from fuzz bytes (the whole input, so short files too) over
// a fixed small store: the load, the special intervals, a calculation that
// uses every rule, and the two reports that print the rules' company name
// and units.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "att_fuzz_checks.h"
#include "att_fuzz_dir.h"
#include "ovx/attendance.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Device time of a date (31-day months, 372-day years from 2000).
uint32_t devTime(int year, int month, int day, int hour, int minute) {
  // Dates are counted on the 31-day grid, so 2024-03-04 is (24 * 12 + 2) * 31 + 3 = 8993 days, and
  // its midnight is 8993 * 86400 = 776995200.
  const uint32_t d = static_cast<uint32_t>(((year - 2000) * 12 + (month - 1)) * 31 + day - 1);
  return d * 86400u + static_cast<uint32_t>(hour * 3600 + minute * 60);
}

// Low byte first, at any offset, aligned or not. There is no bounds check: the caller keeps off +
// 1 inside the buffer.
void put16(Bytes& b, size_t off, uint16_t v) {
  b[off] = static_cast<uint8_t>(v);
  b[off + 1] = static_cast<uint8_t>(v >> 8);
}
void put32(Bytes& b, size_t off, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[off + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// Writes the four fixed input files once, on construction, and keeps their paths; only the rules
// file changes from run to run.
struct Store {
  std::string log, user, dept, cls;
  uint32_t start = devTime(2024, 3, 4, 0, 0);
  uint32_t end = devTime(2024, 3, 6, 0, 0);
  Store() {
    // Two 72-byte users, two 20-byte time classes and one 36-byte department. The zero fill leaves
    // unset fields 0 and ends the short texts copied in below.
    Bytes users(2 * 72, 0), classes(2 * 20, 0), depts(36, 0), logs;
    for (int i = 0; i < 2; ++i) {
      const size_t o = static_cast<size_t>(i) * 72;
      put16(users, o, static_cast<uint16_t>(i + 1));
      std::memcpy(&users[o + 11], "Ann<&>", 6);
      users[o + 39] = 1;
      // These are the numbers of the two class records below: user 1 has both shifts, user 2 only
      // class 10.
      put16(users, o + 40, 10);
      put16(users, o + 42, i == 0 ? 11 : 0);
      std::memcpy(&users[o + 48], i == 0 ? "1" : "2", 1);
    }
    put16(classes, 0, 10);  // 08:00-12:00
    std::memcpy(&classes[2], "AM", 2);
    classes[13] = 8;
    classes[17] = 12;
    put16(classes, 20, 11);  // 22:00-06:00, a night shift
    std::memcpy(&classes[22], "NIGHT", 5);
    classes[33] = 22;
    classes[37] = 6;
    std::memcpy(&depts[4], "Ops", 3);
    depts[0] = 1;
    // User 1 punches twice around 08:00, leaves before 12:00, then works the night shift across
    // midnight. User 2's last punch, on 6 March at 08:00, lies after `end`, so the period leaves
    // it out.
    const struct { uint16_t user; uint32_t t; uint8_t status; } punches[] = {
        {1, devTime(2024, 3, 4, 7, 58), 0},  {1, devTime(2024, 3, 4, 8, 1), 0},
        {1, devTime(2024, 3, 4, 11, 40), 1}, {1, devTime(2024, 3, 4, 21, 59), 4},
        {1, devTime(2024, 3, 5, 6, 20), 5},  {2, devTime(2024, 3, 5, 8, 30), 0},
        {2, devTime(2024, 3, 5, 12, 0), 1},  {2, devTime(2024, 3, 6, 8, 0), 2},
    };
    for (const auto& p : punches) {
      Bytes r(40, 0);
      put16(r, 0, p.user);
      put32(r, 27, p.t);
      r[31] = p.status;
      logs.insert(logs.end(), r.begin(), r.end());
    }
    log = ovx::fuzz::putFile("attlog.dat", logs.data(), logs.size());
    user = ovx::fuzz::putFile("user.dat", users.data(), users.size());
    dept = ovx::fuzz::putFile("dept.dat", depts.data(), depts.size());
    cls = ovx::fuzz::putFile("timeclass.dat", classes.data(), classes.size());
  }
};

void check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  // Built on the first accepted input and reused, since no run rewrites these four files.
  static const Store store;
  const std::string rules = ovx::fuzz::putFile("rules.dat", data, size);
  const std::string& dir = ovx::fuzz::scratchDir();
  check(Openattdb(store.log.c_str(), store.user.c_str(), store.dept.c_str(), store.cls.c_str(),
                  rules.c_str(), dir.c_str()) == 1);
  check(Initssratt() == 1);
  _TAttRules r;
  // The fill makes bytes that ReadAttRule leaves unwritten show up in the comparison with the
  // input below.
  std::memset(&r, 0xA5, sizeof r);
  const int got = ReadAttRule(&r);
  // A file of 135 bytes must be refused; one of 136 or more must load, whatever it holds.
  check(got == (size >= 136 ? 1 : 0));
  if (got == 1) check(std::memcmp(&r, data, sizeof r) == 0);
  // Reading data[102] is in range because got == 1 implies at least 136 bytes.
  if (got == 1 && data[102] != 0) check(IsSpecialType('i') == 1 && IsSpecialType('o') == 1);
  for (int user = 1; user <= 2; ++user) Calcssruseratt(user, store.start, store.end);
  // Without loaded rules `r` may still hold the fill pattern, so the reports are skipped; the
  // calculation above runs either way.
  if (got == 1) {
    if (OpenHtmFd(12, (dir + "abnormity.htm").c_str()) == 1) OutAttAbnorhtm(&r, store.start, store.end);
    if (OpenHtmFd(13, (dir + "statistics.htm").c_str()) == 1) OutAttStathtm(&r, store.start, store.end);
  }
  // Closes what Openattdb opened, as the next input opens the store again in the same process.
  SSRfree();
  ovx::fuzz::checkDerivedFiles(dir);
  return 0;
}
