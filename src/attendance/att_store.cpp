// The engine's files: opening the store, the rules, buffered appends of the
// derived files, and the release at the end of a run.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "attendance/att_bytes.h"
#include "attendance/att_engine.h"
#include "runtime/log.h"

namespace ovx::att {

namespace {

// Owns the single engine's files from opening to release. openDb closes any earlier run and opens
// the files, then initAtt loads the rules through those descriptors. Derived records are packed to
// fixed layouts and buffered in memory until a buffer fills, a report needs them or freeAll ends
// the run. The mutex covers single calls, while the run flag and owner thread keep other threads
// out between calls.
std::mutex gEngineMutex;
bool gRunOpen = false;
std::thread::id gRunOwner;

// The position of a name is also its index in fd and pending, so the order must match the file
// indexes.
const char* const kDerivedNames[4] = {"RecAbnormite.dat", "attexception.dat",
                                      "AttAbnormite.dat", "AttDay.dat"};

int openRw(const char* path, bool recreate) {
  if (path == nullptr) return -1;
  // Unlinking first makes a new file; a descriptor still open on the old one keeps the old
  // contents.
  if (recreate) ::unlink(path);
  int flags = O_RDWR | O_CREAT | O_CLOEXEC | (recreate ? O_TRUNC : 0);
  return ::open(path, flags, S_IRUSR | S_IWUSR);
}

void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  // Resetting to -1 makes a second close do nothing, and the number may be reused by another file.
  fd = -1;
}

void writeAllAtEnd(int fd, const std::string& data) {
  if (fd < 0 || data.empty()) return;
  if (::lseek(fd, 0, SEEK_END) < 0) return;
  std::size_t done = 0;
  while (done < data.size()) {
    // write may accept only part of the data, so the loop continues from the count done. An
    // interrupted call is repeated.
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

void dropCaches(Engine& e) {
  // The loaded flags fall together with the data; a flag left true would present an empty cache as
  // a loaded one.
  e.usersLoaded = e.classesLoaded = e.deptsLoaded = e.logsLoaded = false;
  e.users.clear();
  e.userIndex.clear();
  e.classes.clear();
  e.classIndex.clear();
  e.depts.clear();
  e.logData.clear();
  e.logData.shrink_to_fit();
  e.logRecords = 0;
  e.logsByUser.clear();
}

}  // namespace

Engine::Engine() {
  // 0 is a valid descriptor, so -1 has to mark the closed state.
  for (int& f : fd) f = -1;
  for (int& f : htmlFd) f = -1;
}

Engine& engine() {
  static Engine* e = new Engine();  // never destroyed: usable until exit
  return *e;
}

// The mutex is taken before the run state is read. It is not recursive, so a thread that holds a
// guard must not create a second one.
RunGuard::RunGuard() : lock_(gEngineMutex) {
  ok_ = !gRunOpen || gRunOwner == std::this_thread::get_id();
  if (!ok_) OVX_LOGE("attendance: another thread's report run is open; call refused");
}

// Ownership outlasts the guard: after the mutex is free again, guards on other threads come out
// not ok until release() clears the flag.
void RunGuard::claim() {
  gRunOpen = true;
  gRunOwner = std::this_thread::get_id();
}

void RunGuard::release() { gRunOpen = false; }

std::vector<std::uint8_t> readWhole(int fd) {
  std::vector<std::uint8_t> out;
  if (fd < 0) return out;
  std::uint8_t buf[65536];
  off_t off = 0;
  for (;;) {
    // pread takes its own offset and leaves the descriptor's position alone. On an error the bytes
    // read so far are returned, and a closed file gives an empty result.
    ssize_t n = ::pread(fd, buf, sizeof buf, off);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.insert(out.end(), buf, buf + n);
    off += n;
  }
  return out;
}

void appendDerived(Engine& e, FileIdx which, const std::uint8_t* data, std::size_t n) {
  if (which > kFileDay) return;
  std::string& p = e.pending[which];
  p.append(reinterpret_cast<const char*>(data), n);
  // The buffer goes out only after a whole append. With 60-byte shift records the 1093rd one
  // triggers the write, at 65580 bytes.
  if (p.size() >= 65536) {
    writeAllAtEnd(e.fd[which], p);
    p.clear();
  }
}

// Buffers are emptied even for files that are not open, so no records carry over into a later run.
void flushDerived(Engine& e) {
  for (int i = 0; i < 4; ++i) {
    writeAllAtEnd(e.fd[i], e.pending[i]);
    e.pending[i].clear();
  }
}

void openDb(Engine& e, const char* logFile, const char* userFile, const char* deptFile,
            const char* classFile, const char* rulesFile, const char* outDir) {
  // Must precede the opening: it writes the old run's buffered records to the old descriptors
  // before these are replaced.
  freeAll(e);  // a run reopened by its owner starts afresh
  for (int i = 0; i < 4 && outDir != nullptr; ++i) {
    // No separator is inserted, so outDir has to end with one for the files to land inside that
    // directory.
    std::string path = std::string(outDir) + kDerivedNames[i];
    e.fd[i] = openRw(path.c_str(), true);
  }
  // The five input files keep their contents and are created empty if missing. A failed open
  // leaves -1 in its slot.
  e.fd[kFileRules] = openRw(rulesFile, false);
  e.fd[kFileLog] = openRw(logFile, false);
  e.fd[kFileUser] = openRw(userFile, false);
  e.fd[kFileDept] = openRw(deptFile, false);
  e.fd[kFileClass] = openRw(classFile, false);
}

void initAtt(Engine& e) {
  e.abn = Abn{};
  e.day = Day{};
  e.abnOpen = false;
  e.logArray.assign(static_cast<std::size_t>(kLogArrayRecords) * kLogSize, 0);
  e.initialised = true;
  // Needs the rules file already open, and must run before the special intervals are set, since
  // those are derived from the loaded rules.
  loadAttRule(e);
  defaultSpecialIntervals(e);
}

void freeAll(Engine& e) {
  // The flush has to happen while the descriptors are still open. The HTML descriptors are not
  // touched by this release.
  flushDerived(e);
  freeUserMem(e);
  e.logArray.clear();
  e.logArray.shrink_to_fit();
  e.initialised = false;
  for (int& f : e.fd) closeFd(f);
  dropCaches(e);
}

bool readAttRule(Engine& e, std::uint8_t* out) {
  int fd = e.fd[kFileRules];
  if (fd < 0 || out == nullptr) return false;
  std::uint8_t buf[kRulesSize];
  std::size_t got = 0;
  while (got < sizeof buf) {
    ssize_t n = ::pread(fd, buf + got, sizeof buf - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  // All or nothing: a file shorter than the record leaves the caller's bytes as they were.
  if (got != sizeof buf) return false;
  std::memcpy(out, buf, sizeof buf);
  return true;
}

bool loadAttRule(Engine& e) {
  bool ok = readAttRule(e, e.rule.raw.data());
  // Done whether or not the read succeeded, so bytes 100 and 101 are zero after every load.
  e.rule.clearNoInOutRules();
  return ok;
}

void defaultSpecialIntervals(Engine& e) {
  std::int64_t interval = static_cast<std::int64_t>(e.rule.intervalMinutes()) * 60;
  if (e.rule.breakStatesOn() != 0) {
    e.special[0] = SpecialInterval{true, {'i', 'o'}, interval};
  }
  if (e.rule.overtimeStatesOn() != 0) {
    e.special[1] = SpecialInterval{true, {'0', '1'}, interval};
  }
}

bool isSpecialType(const Engine& e, char kind) {
  for (const SpecialInterval& s : e.special) {
    if (s.on && (s.kinds[0] == kind || s.kinds[1] == kind)) return true;
  }
  return false;
}

// The fields fill all 60 bytes without a gap, so the target needs no clearing. Offsets must match
// unpackAbn, which the abnormity report uses to read the file.
void packAbn(const Abn& a, std::uint8_t* o) {
  putU32(o + 0, a.userNo);
  putI32(o + 4, a.shiftIndex);
  o[8] = a.classId;
  o[9] = a.exceptId;
  o[10] = a.autoShift;
  o[11] = a.noIn;
  o[12] = a.noOut;
  o[13] = a.absent;
  o[14] = a.mustIn;
  o[15] = a.mustOut;
  putU32(o + 16, a.attDate);
  putI32(o + 20, a.startTime);
  putI32(o + 24, a.endTime);
  putI32(o + 28, a.checkIn);
  putI32(o + 32, a.checkOut);
  putI32(o + 36, a.overtime);
  putF32(o + 40, a.workDay);
  putI32(o + 44, a.late);
  putI32(o + 48, a.early);
  putI32(o + 52, a.overtimeFrac);
  putI32(o + 56, a.workTime);
}

Abn unpackAbn(const std::uint8_t* i) {
  Abn a;
  a.userNo = getU32(i + 0);
  a.shiftIndex = getI32(i + 4);
  a.classId = i[8];
  a.exceptId = i[9];
  a.autoShift = i[10];
  a.noIn = i[11];
  a.noOut = i[12];
  a.absent = i[13];
  a.mustIn = i[14];
  a.mustOut = i[15];
  a.attDate = getU32(i + 16);
  a.startTime = getI32(i + 20);
  a.endTime = getI32(i + 24);
  a.checkIn = getI32(i + 28);
  a.checkOut = getI32(i + 32);
  a.overtime = getI32(i + 36);
  a.workDay = getF32(i + 40);
  a.late = getI32(i + 44);
  a.early = getI32(i + 48);
  a.overtimeFrac = getI32(i + 52);
  a.workTime = getI32(i + 56);
  return a;
}

void packDay(const Day& d, std::uint8_t* o) {
  // Bytes 56 to 71 and 76 to 91 belong to no field; clearing first keeps stray memory contents out
  // of the file.
  std::memset(o, 0, kDaySize);
  putU32(o + 0, d.userNo);
  putU32(o + 4, d.workDaySec);
  putI32(o + 8, d.schedSec);
  putU32(o + 12, d.attWorkDaySec);
  putI32(o + 16, d.attSchedSec);
  putI32(o + 20, d.lateCount);
  putI32(o + 24, d.lateSec);
  putI32(o + 28, d.earlyCount);
  putI32(o + 32, d.earlySec);
  putU32(o + 36, d.absWorkDaySec);
  putI32(o + 40, d.absSchedSec);
  putI32(o + 44, d.absCount);
  putI32(o + 48, d.overtimeCount);
  putI32(o + 52, d.overtimeSec);
  putU16(o + 72, d.noInCount);
  putU16(o + 74, d.noOutCount);
  putI32(o + 92, d.workTime);
  putU16(o + 96, d.mustCount);
  putU16(o + 98, d.checkInCount);
  putU16(o + 100, d.checkOutCount);
  putU16(o + 102, d.daysWorked);
}

// Mirrors the offsets of packDay and passes over the two unused ranges, so a change of layout has
// to be made in both.
Day unpackDay(const std::uint8_t* i) {
  Day d;
  d.userNo = getU32(i + 0);
  d.workDaySec = getU32(i + 4);
  d.schedSec = getI32(i + 8);
  d.attWorkDaySec = getU32(i + 12);
  d.attSchedSec = getI32(i + 16);
  d.lateCount = getI32(i + 20);
  d.lateSec = getI32(i + 24);
  d.earlyCount = getI32(i + 28);
  d.earlySec = getI32(i + 32);
  d.absWorkDaySec = getU32(i + 36);
  d.absSchedSec = getI32(i + 40);
  d.absCount = getI32(i + 44);
  d.overtimeCount = getI32(i + 48);
  d.overtimeSec = getI32(i + 52);
  d.noInCount = getU16(i + 72);
  d.noOutCount = getU16(i + 74);
  d.workTime = getI32(i + 92);
  d.mustCount = getU16(i + 96);
  d.checkInCount = getU16(i + 98);
  d.checkOutCount = getU16(i + 100);
  d.daysWorked = getU16(i + 102);
  return d;
}

}  // namespace ovx::att
