/*
 * Builds the binary records of an attendance store, runs one report over them and parses the shift
 * records it leaves. The free functions return zeroed records with a few fields set at fixed
 * offsets, and a case joins them into the public members of AttStore. calc() writes those members
 * to the store's folder, passes the paths to Openattdb and, after SSRfree, reads AttAbnormite.dat
 * back as rows.
 */
#include "faults_regress/att_store_fixture.h"

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "ovx/attendance.h"

namespace ovx::test::regress {

namespace {

// Low byte first whatever the host's byte order; off + 1 must lie inside b, as nothing checks it.
void put16(Bytes& b, std::size_t off, std::uint16_t v) {
  b[off] = static_cast<std::uint8_t>(v);
  b[off + 1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(Bytes& b, std::size_t off, std::uint32_t v) {
  for (std::size_t i = 0; i < 4; ++i) b[off + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
// The bytes are widened to unsigned before the shifts, so a high p[3] cannot overflow a signed
// int; four 0xFF bytes give -1.
std::int32_t i32(const std::uint8_t* p) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                                   (static_cast<std::uint32_t>(p[2]) << 16) |
                                   (static_cast<std::uint32_t>(p[3]) << 24));
}
void writeFile(const std::string& path, const Bytes& data) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

}  // namespace

std::uint32_t devTime(int year, int month, int day, int hour, int minute) {
  // 2024-03-04 gives (24 * 12 + 2) * 31 + 3 = 8993 days. Years before 2000 would go negative and
  // wrap in the cast.
  const auto days = static_cast<std::uint32_t>(((year - 2000) * 12 + (month - 1)) * 31 + day - 1);
  return days * 86400u + static_cast<std::uint32_t>(hour * 3600 + minute * 60);
}

// The time fills bytes 27 to 30, an unaligned offset, so it is stored byte by byte; the status
// follows directly at 31.
Bytes punchRecord(std::uint16_t user, std::uint32_t time, std::uint8_t status) {
  Bytes b(40, 0);
  put16(b, 0, user);
  put32(b, 27, time);
  b[31] = status;
  return b;
}

Bytes userRecord(std::uint16_t number, std::uint16_t slot1) {
  Bytes b(72, 0);
  put16(b, 0, number);
  put16(b, 40, slot1);
  return b;
}

Bytes classRecord(std::uint16_t id, int startHour, int endHour) {
  Bytes b(20, 0);
  put16(b, 0, id);
  b[13] = static_cast<std::uint8_t>(startHour);
  b[17] = static_cast<std::uint8_t>(endHour);
  return b;
}

// The record holds the early tolerance before the late one, the reverse of the parameter order.
Bytes rulesRecord(std::uint32_t lateMinutes, std::uint32_t earlyMinutes) {
  Bytes b(136, 0);
  put32(b, 64, earlyMinutes);
  put32(b, 76, lateMinutes);
  return b;
}

AttStore::AttStore() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "ovx_regress_XXXXXX").string();
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back(0);
  const char* d = ::mkdtemp(buf.data());
  dir_ = std::string(d != nullptr ? d : "/tmp") + "/";
}

AttStore::~AttStore() {
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

std::vector<ShiftRow> AttStore::calc(std::uint16_t user, std::uint32_t from, std::uint32_t to) const {
  const std::string names[5] = {"log.dat", "user.dat", "dept.dat", "class.dat", "rules.dat"};
  const Bytes* data[5] = {&logs, &users, &depts, &classes, &rules};
  // A member left empty still gives a zero-length file, and truncation removes what an earlier
  // calc() wrote.
  for (int i = 0; i < 5; ++i) writeFile(dir_ + names[i], *data[i]);
  Openattdb((dir_ + names[0]).c_str(), (dir_ + names[1]).c_str(), (dir_ + names[2]).c_str(),
            (dir_ + names[3]).c_str(), (dir_ + names[4]).c_str(), dir_.c_str());
  Initssratt();
  Calcssruseratt(user, from, to);
  SSRfree();
  std::ifstream f(dir_ + "AttAbnormite.dat", std::ios::binary);
  const Bytes b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::vector<ShiftRow> rows;
  // Records are 60 bytes; a shorter tail is ignored, and a report file that cannot be opened gives
  // no rows.
  for (std::size_t o = 0; o + 60 <= b.size(); o += 60) {
    const std::uint8_t* p = &b[o];
    rows.push_back(ShiftRow{i32(p + 28), i32(p + 32), i32(p + 44), i32(p + 48), p[13]});
  }
  return rows;
}

}  // namespace ovx::test::regress
