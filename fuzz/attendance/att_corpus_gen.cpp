// Writes a few small valid stores as seeds for fuzz_att_store and rules
// records for fuzz_att_rules:
//   att_corpus_gen <fuzz/attendance/corpus directory>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Counts every month as 31 days and every year as 12 such months from 2000, so a value orders
// correctly but has gaps after short months. 2024-03-04 gives (24 * 12 + 2) * 31 + 3 = 8993 days,
// or 776995200 seconds. Adding 86400 reaches the next date only within one month.
uint32_t devTime(int year, int month, int day, int hour = 0, int minute = 0) {
  const uint32_t d = static_cast<uint32_t>(((year - 2000) * 12 + (month - 1)) * 31 + day - 1);
  return d * 86400u + static_cast<uint32_t>(hour * 3600 + minute * 60);
}

// Low byte first, written byte by byte so that unaligned offsets work. The buffer must already
// reach off + 1, as indexing does not grow it.
void put16(Bytes& b, size_t off, uint16_t v) {
  b[off] = static_cast<uint8_t>(v);
  b[off + 1] = static_cast<uint8_t>(v >> 8);
}
void put32(Bytes& b, size_t off, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[off + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}
// Cuts off text longer than width and writes no terminator; shorter text ends in zeros only
// because each record starts zero-filled.
void text(Bytes& b, size_t off, size_t width, const std::string& s) {
  std::memcpy(&b[off], s.data(), std::min(width, s.size()));
}
void add(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

// The user number goes in twice, as a 16-bit value and as decimal text. The time sits at the odd
// offset 27.
Bytes punch(uint16_t user, uint32_t t, uint8_t status) {
  Bytes b(40, 0);
  put16(b, 0, user);
  text(b, 2, 24, std::to_string(user));
  put32(b, 27, t);
  b[31] = status;
  return b;
}

// The slots hold timeClass ids. No class built here has id 0, so 0 pads the list.
Bytes user(uint16_t no, const std::string& name, uint8_t dept, const uint16_t (&slots)[4]) {
  Bytes b(72, 0);
  put16(b, 0, no);
  text(b, 11, 24, name);
  b[39] = dept;
  for (int i = 0; i < 4; ++i) put16(b, 40 + 2 * static_cast<size_t>(i), slots[i]);
  text(b, 48, 24, std::to_string(no));
  return b;
}

// The minute comes before the hour in both pairs, the reverse of the parameter order.
Bytes timeClass(uint16_t id, const std::string& name, int sh, int sm, int eh, int em) {
  Bytes b(20, 0);
  put16(b, 0, id);
  text(b, 2, 10, name);
  b[12] = static_cast<uint8_t>(sm);
  b[13] = static_cast<uint8_t>(sh);
  b[16] = static_cast<uint8_t>(em);
  b[17] = static_cast<uint8_t>(eh);
  return b;
}

Bytes dept(uint8_t no, const std::string& name) {
  Bytes b(36, 0);
  b[0] = no;
  text(b, 4, 32, name);
  return b;
}

// Holds just the values the seeds vary; rules() writes the remaining ones as constants.
struct RuleSet {
  uint32_t lateAsAbsent = 0, earlyAsAbsent = 0, repeat = 3, late = 5, early = 5, workday = 480;
  uint8_t breakOn = 0, overtimeOn = 0;
  uint32_t crossDay = 0;
  uint32_t units[4] = {1, 1, 1, 1};
};

// Early comes before late in both pairs of offsets, unlike the field order in RuleSet. The name's
// width of 47 keeps byte 47 zero.
Bytes rules(const RuleSet& r) {
  Bytes b(136, 0);
  text(b, 0, 47, "ACME & <Sons>");
  put32(b, 48, r.earlyAsAbsent);
  put32(b, 52, r.lateAsAbsent);
  put32(b, 56, 10);
  put32(b, 60, r.repeat);
  put32(b, 64, r.early);
  put32(b, 68, 30);
  put32(b, 76, r.late);
  put32(b, 80, 30);
  put32(b, 96, r.workday);
  b[100] = b[101] = 1;
  b[102] = r.breakOn;
  b[103] = r.overtimeOn;
  put32(b, 108, r.crossDay);
  for (int i = 0; i < 4; ++i) put32(b, 120 + 4 * static_cast<size_t>(i), r.units[i]);
  return b;
}

// The fuzz_att_store layout: flags, days, start, then five counted sections.
Bytes store(uint8_t flags, uint8_t days, uint32_t start, const Bytes (&files)[5]) {
  // The four zeros reserve room for start, which put32 then fills in.
  Bytes b = {flags, days, 0, 0, 0, 0};
  put32(b, 2, start);
  for (const Bytes& f : files) {
    // The length is 16 bits, low byte first, so a section must stay under 65536 bytes. The 17
    // departments of dept_17th take 612 bytes, stored as 0x64 0x02.
    b.push_back(static_cast<uint8_t>(f.size()));
    b.push_back(static_cast<uint8_t>(f.size() >> 8));
    add(b, f);
  }
  return b;
}

// fopen creates no directories, so att_store and att_rules must exist beforehand. A file that
// can't be opened is skipped without changing the exit code.
void save(const std::string& path, const Bytes& b) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return;
  std::fwrite(b.data(), 1, b.size(), f);
  std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus dir>\n", argv[0]);
    return 2;
  }
  const std::string store_dir = std::string(argv[1]) + "/att_store/";
  const std::string rules_dir = std::string(argv[1]) + "/att_rules/";
  const uint32_t day = devTime(2024, 3, 4);

  Bytes classes;
  add(classes, timeClass(10, "AM", 8, 0, 12, 0));
  add(classes, timeClass(11, "PM", 13, 30, 17, 30));
  // Ends at an earlier clock time than it starts, so the shift runs past midnight.
  add(classes, timeClass(12, "NIGHT", 22, 0, 6, 0));
  Bytes depts;
  add(depts, dept(1, "Ops"));
  add(depts, dept(2, "Sales & <Co>"));

  {  // two users over two days, on time, late, missing a check-out
    Bytes users, logs;
    add(users, user(1, "Ann", 1, {10, 11, 0, 0}));
    add(users, user(2, "Bob", 2, {10, 0, 0, 0}));
    add(logs, punch(1, day + 7 * 3600 + 58 * 60, 0));
    add(logs, punch(1, day + 12 * 3600 + 1 * 60, 1));
    // Ten minutes after the PM start of 13:30, against a default late value of 5.
    add(logs, punch(1, day + 13 * 3600 + 40 * 60, 0));
    add(logs, punch(1, day + 17 * 3600 + 35 * 60, 1));
    add(logs, punch(2, day + 8 * 3600 + 20 * 60, 0));
    add(logs, punch(2, day + 86400 + 8 * 3600, 0));
    add(logs, punch(2, day + 86400 + 12 * 3600, 1));
    // The sections must keep this order: logs, users, departments, classes, rules. They carry no
    // tag, only a length.
    save(store_dir + "two_users", store(1, 1, day, {logs, users, depts, classes, rules(RuleSet{})}));
  }
  {  // a night shift dated on its end day, repeats, breaks, sorted list, two runs
    Bytes users, logs;
    add(users, user(7, "Night", 1, {12, 0, 0, 0}));
    add(users, user(3, "Cy", 1, {10, 11, 12, 0}));
    add(users, user(0, "empty slot", 0, {10, 0, 0, 0}));
    add(logs, punch(7, day + 21 * 3600 + 55 * 60, 0));
    // One minute after the previous punch, inside the default repeat value of 3.
    add(logs, punch(7, day + 21 * 3600 + 56 * 60, 0));
    add(logs, punch(7, day + 86400 + 2 * 3600, 4));
    add(logs, punch(7, day + 86400 + 2 * 3600 + 1800, 5));
    add(logs, punch(7, day + 86400 + 6 * 3600 + 5 * 60, 1));
    add(logs, punch(3, day + 9 * 3600, 0));
    add(logs, punch(3, day + 11 * 3600, 1));
    add(logs, punch(3, day + 23 * 3600, 6));
    RuleSet r;
    r.crossDay = 1;
    r.breakOn = 1;
    r.overtimeOn = 1;
    r.lateAsAbsent = 1;
    r.units[0] = 2;
    r.units[1] = 0;
    r.units[3] = 3;
    save(store_dir + "night_cross_day", store(7, 2, day, {logs, users, depts, classes, rules(r)}));
  }
  {  // short tails everywhere and a rules file one byte short
    Bytes users, logs;
    // Neither department 9 nor class 99 is defined in this store, so both lookups have nothing to
    // match.
    add(users, user(5, "Tail", 9, {10, 99, 0, 0}));
    users.resize(users.size() + 30, 0x11);
    add(logs, punch(5, day + 8 * 3600, 0));
    add(logs, punch(5, day + 12 * 3600, 1));
    // Two whole records plus 39 bytes: one byte short of a third.
    logs.resize(logs.size() + 39, 0x22);
    Bytes r = rules(RuleSet{});
    r.resize(135);
    // Works on a copy, because the next block still needs classes intact.
    Bytes cls = classes;
    cls.resize(cls.size() + 7, 0x33);
    save(store_dir + "short_tails", store(1, 0, day, {logs, users, depts, cls, r}));
  }
  {  // the matching department in 17th place, a user with four slots
    Bytes users, logs, manyDepts;
    // Numbers 40 to 55 can't match the user's department 4, so a search has to get past all
    // sixteen.
    for (int i = 0; i < 16; ++i) add(manyDepts, dept(static_cast<uint8_t>(40 + i), "D"));
    add(manyDepts, dept(4, "Seventeenth"));
    add(users, user(9, "Four", 4, {10, 11, 10, 11}));
    add(logs, punch(9, day + 8 * 3600, 0));
    add(logs, punch(9, day + 17 * 3600 + 30 * 60, 1));
    save(store_dir + "dept_17th", store(3, 0, day, {logs, users, manyDepts, classes, rules(RuleSet{})}));
  }
  {
    RuleSet plain;
    save(rules_dir + "plain", rules(plain));
    RuleSet all;
    all.lateAsAbsent = all.earlyAsAbsent = 1;
    all.breakOn = all.overtimeOn = 1;
    all.crossDay = 1;
    // Zero here and in workday and units[0] covers the zero values that the defaults leave out.
    all.repeat = 0;
    all.workday = 0;
    all.units[0] = 0;
    all.units[1] = 2;
    all.units[2] = 3;
    all.units[3] = 7;
    save(rules_dir + "every_rule", rules(all));
    Bytes shortRules = rules(plain);
    shortRules.resize(135);
    save(rules_dir + "one_short", shortRules);
  }
  return 0;
}
