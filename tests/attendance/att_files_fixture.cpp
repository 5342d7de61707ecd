/*
 * Lays out the engine's input records byte by byte and decodes the rows of the files it derives. A
 * test fills the tables of AttFiles in memory, calls write() to put them on disk and then open(),
 * which hands the paths to the engine. After a calculation, abnormities(), remarks() and days()
 * read the results from the same directory. Numbers are stored low byte first, and each record
 * starts as zeros, so bytes not set stay 0.
 */
#include "attendance/att_files_fixture.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "ovx/attendance.h"

namespace ovx::test::att {

namespace {

void putU16(Bytes& b, std::size_t off, std::uint16_t v) {
  b[off] = static_cast<std::uint8_t>(v);
  b[off + 1] = static_cast<std::uint8_t>(v >> 8);
}
void putU32(Bytes& b, std::size_t off, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[off + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
// Cuts text longer than the field. Shorter text is padded by the zeros already in the record; text
// that fills the field has no terminating zero.
void putText(Bytes& b, std::size_t off, std::size_t width, const std::string& s) {
  std::memcpy(&b[off], s.data(), std::min(width, s.size()));
}
std::uint16_t u16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
// Each byte is widened before its shift, since a top byte of 0x80 or more shifted by 24 would not
// fit an int.
std::uint32_t u32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::int32_t i32(const std::uint8_t* p) { return static_cast<std::int32_t>(u32(p)); }

}  // namespace

std::uint32_t devTime(int year, int month, int day, int hour, int minute, int second) {
  // 2024-05-10 gives (24 * 12 + 4) * 31 + 9 = 9061 days, or 782870400 seconds at midnight. After a
  // month shorter than 31 days the dates are not adjacent: April 30 and May 1 lie two days apart.
  std::uint32_t days = static_cast<std::uint32_t>(((year - 2000) * 12 + (month - 1)) * 31 + day - 1);
  return days * 86400u + static_cast<std::uint32_t>(hour * 3600 + minute * 60 + second);
}

Bytes logRecord(std::uint16_t user, std::uint32_t time, std::uint8_t status) {
  Bytes b(40, 0);
  putU16(b, 0, user);
  putText(b, 2, 24, std::to_string(user));
  b[26] = 1;
  putU32(b, 27, time);
  b[31] = status;
  putU32(b, 32, 7);  // work code, carried along untouched
  return b;
}

Bytes userRecord(std::uint16_t number, const std::string& name, std::uint8_t dept,
                 std::array<std::uint16_t, 4> slots, const std::string& pin2) {
  Bytes b(72, 0);
  putU16(b, 0, number);
  b[2] = 0x55;  // privilege byte, not read by the engine
  putText(b, 11, 24, name);
  b[39] = dept;
  for (int i = 0; i < 4; ++i) putU16(b, 40 + 2 * static_cast<std::size_t>(i), slots[static_cast<std::size_t>(i)]);
  putText(b, 48, 24, pin2);
  return b;
}

Bytes classRecord(std::uint16_t id, const std::string& name, int startHour, int startMinute,
                  int endHour, int endMinute) {
  Bytes b(20, 0);
  putU16(b, 0, id);
  putText(b, 2, 10, name);
  // The minute comes before the hour: a start of 08:30 is stored as 30 at offset 12 and 8 at
  // offset 13.
  b[12] = static_cast<std::uint8_t>(startMinute);
  b[13] = static_cast<std::uint8_t>(startHour);
  b[16] = static_cast<std::uint8_t>(endMinute);
  b[17] = static_cast<std::uint8_t>(endHour);
  return b;
}

Bytes deptRecord(std::uint8_t number, const std::string& name) {
  Bytes b(36, 0);
  b[0] = number;
  putText(b, 4, 32, name);
  return b;
}

Bytes rulesRecord(const RulesSetup& r) {
  Bytes b(136, 0);
  // The limit of 47 keeps byte 47 zero, so even a name that was cut ends in a terminator.
  putText(b, 0, 47, r.company);
  putU32(b, 48, r.earlyAsAbsent);
  putU32(b, 52, r.lateAsAbsent);
  putU32(b, 56, r.intervalMinutes);
  putU32(b, 60, r.repeatMinutes);
  putU32(b, 64, r.earlyMinutes);
  putU32(b, 68, r.earlyAbsentMinutes);
  putU32(b, 76, r.lateMinutes);
  putU32(b, 80, r.lateAbsentMinutes);
  putU32(b, 96, r.workdayMinutes);
  b[100] = 1;  // NoInRule / NoOutRule: cleared by every load
  b[101] = 1;
  b[102] = r.breakOn;
  b[103] = r.overtimeOn;
  putU32(b, 108, r.crossDayToEnd);
  for (int i = 0; i < 4; ++i) putU32(b, 120 + 4 * static_cast<std::size_t>(i), r.units[static_cast<std::size_t>(i)]);
  return b;
}

void append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

void writeFile(const std::string& path, const Bytes& data) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

AttFiles::AttFiles() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "ovx_att_XXXXXX").string();
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  // mkdtemp rewrites the XXXXXX in place, so it needs a writable buffer that ends in zero.
  buf.push_back(0);
  const char* d = ::mkdtemp(buf.data());
  dir_ = std::string(d ? d : "/tmp") + "/";
  // A test that sets no rules still writes a full default record.
  rules = rulesRecord(RulesSetup{});
}

AttFiles::~AttFiles() {
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

void AttFiles::punch(std::uint16_t user, std::uint32_t time, std::uint8_t status) {
  append(logs, logRecord(user, time, status));
}

void AttFiles::write() const {
  writeFile(logPath(), logs);
  writeFile(userPath(), users);
  writeFile(deptPath(), depts);
  writeFile(classPath(), classes);
  writeFile(rulesPath(), rules);
}

void AttFiles::open() const {
  // The path strings are temporaries, so these c_str() pointers are valid only during this call.
  Openattdb(logPath().c_str(), userPath().c_str(), deptPath().c_str(), classPath().c_str(),
            rulesPath().c_str(), dir_.c_str());
  Initssratt();
}

Bytes AttFiles::read(const std::string& name) const {
  // A missing file reads as empty, so the decoders below return no rows for it and a test cannot
  // tell the two apart.
  std::ifstream f(path(name), std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

std::vector<AbnRow> AttFiles::abnormities() const {
  Bytes b = read("AttAbnormite.dat");
  std::vector<AbnRow> out;
  // Takes whole 60-byte rows only: 130 bytes give rows at 0 and 60, and the last 10 are ignored.
  for (std::size_t o = 0; o + 60 <= b.size(); o += 60) {
    const std::uint8_t* p = &b[o];
    AbnRow r{};
    r.userNo = u32(p);
    r.shiftIndex = i32(p + 4);
    r.classId = p[8];
    r.noIn = p[11];
    r.noOut = p[12];
    r.absent = p[13];
    r.mustIn = p[14];
    r.mustOut = p[15];
    r.attDate = u32(p + 16);
    r.start = i32(p + 20);
    r.end = i32(p + 24);
    r.checkIn = i32(p + 28);
    r.checkOut = i32(p + 32);
    std::uint32_t w = u32(p + 40);
    // The four bytes are the bit pattern of a float (1.0 is 0x3F800000), so they are copied rather
    // than converted as a number.
    std::memcpy(&r.workDay, &w, 4);
    r.late = i32(p + 44);
    r.early = i32(p + 48);
    r.workTime = i32(p + 56);
    out.push_back(r);
  }
  return out;
}

std::vector<RecRow> AttFiles::remarks() const {
  Bytes b = read("RecAbnormite.dat");
  std::vector<RecRow> out;
  for (std::size_t o = 0; o + 16 <= b.size(); o += 16) {
    const std::uint8_t* p = &b[o];
    out.push_back(RecRow{u32(p), u32(p + 4), static_cast<char>(p[8]), static_cast<char>(p[9]),
                         u16(p + 10)});
  }
  return out;
}

std::vector<DayRow> AttFiles::days() const {
  Bytes b = read("AttDay.dat");
  std::vector<DayRow> out;
  // Bytes 48 to 71 and 76 to 91 of each row are not decoded, so DayRow cannot show a change in
  // them.
  for (std::size_t o = 0; o + 104 <= b.size(); o += 104) {
    const std::uint8_t* p = &b[o];
    DayRow r{};
    r.userNo = u32(p);
    r.workDaySec = u32(p + 4);
    r.sched = i32(p + 8);
    r.attWorkDaySec = u32(p + 12);
    r.attSched = i32(p + 16);
    r.lateCount = i32(p + 20);
    r.lateSec = i32(p + 24);
    r.earlyCount = i32(p + 28);
    r.earlySec = i32(p + 32);
    r.absWorkDaySec = u32(p + 36);
    r.absSched = i32(p + 40);
    r.absCount = i32(p + 44);
    r.noIn = u16(p + 72);
    r.noOut = u16(p + 74);
    r.workTime = i32(p + 92);
    r.must = u16(p + 96);
    r.checkIns = u16(p + 98);
    r.checkOuts = u16(p + 100);
    r.daysWorked = u16(p + 102);
    out.push_back(r);
  }
  return out;
}

}  // namespace ovx::test::att
