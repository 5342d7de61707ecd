// Debug printers: a time, the shift list, the cursors and the derived files
// on standard output. Nothing in the library calls them.
#include <cstdio>
#include <ctime>

#include "attendance/att_bytes.h"
#include "attendance/att_engine.h"
#include "attendance/att_nothrow.h"
#include "runtime/devtime.h"

using namespace ovx::att;

namespace {

// Leaves the line open so that callers can set the time in the middle of their own text. std::tm
// counts years from 1900 and months from 0, hence the two additions.
void printTime(std::int32_t t) {
  std::tm tm{};
  ovx::oldDecodeDevTime(t, tm);
  std::printf("%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
              tm.tm_hour, tm.tm_min, tm.tm_sec);
}

void printPoint(const char* name, const CheckPoint& p) {
  // An unset kind is the character 0, which would put a NUL byte into the output, so '-' is
  // printed in its place.
  std::printf("%s: %c index %d time ", name, p.kind ? p.kind : '-', p.index);
  printTime(p.time);
  std::printf(" window %d..%d\n", p.from, p.to);
}

}  // namespace

extern "C" {

void showdatetime(int32_t t) {
  // Takes no RunGuard because it touches no engine state. showclockinout and showattcheckrec rely
  // on this: they call it while holding the engine's non-recursive mutex.
  noThrowVoid([&] {
    printTime(t);
    std::printf("\n");
  });
}

void showworktime(void) {
  noThrowVoid([&] {
    RunGuard g;
    if (!g.ok()) return;
    for (const _ScheduleShift* s = engine().shiftHead; s != nullptr; s = s->ShNext) {
      std::printf("shift %d class %u: ", s->ShIndex, s->ShClassId);
      printTime(s->ShStart);
      std::printf(" - ");
      printTime(s->ShEnd);
      std::printf(" in %d..%d out %d..%d workday %.2f\n", s->InFrom, s->InTo, s->OutFrom, s->OutTo,
                  static_cast<double>(s->ShWorkDay));
    }
  });
}

void showcheckp(void) {
  noThrowVoid([&] {
    RunGuard g;
    if (!g.ok()) return;
    const Engine& e = engine();
    printPoint("previous", e.ch[0]);
    printPoint("current", e.ch[1]);
    printPoint("next", e.ch[2]);
  });
}

void showclockinout(void) {
  noThrowVoid([&] {
    RunGuard g;
    if (!g.ok()) return;
    const char* names[4] = {"previous", "current", "next", "after next"};
    for (int i = 0; i < 4; ++i) {
      std::printf("%s: %c ", names[i], engine().cl[i].kind ? engine().cl[i].kind : '-');
      showdatetime(engine().cl[i].time);
    }
  });
}

void showAttAbnormite(void) {
  noThrowVoid([&] {
    RunGuard g;
    if (!g.ok()) return;
    Engine& e = engine();
    // Appended records wait in Engine::pending until flushed, so without this call the read below
    // would miss the latest ones.
    flushDerived(e);
    std::vector<std::uint8_t> data = readWhole(e.fd[kFileAbn]);
    // Stops at the last whole record: with 60-byte records, 130 bytes give offsets 0 and 60, and
    // the 10 bytes left over are not unpacked.
    for (std::size_t off = 0; off + kAbnSize <= data.size(); off += kAbnSize) {
      Abn a = unpackAbn(&data[off]);
      std::printf("user %u shift %d class %u in %d out %d late %d early %d noin %u noout %u absent %u work %d\n",
                  a.userNo, a.shiftIndex, a.classId, a.checkIn, a.checkOut, a.late, a.early, a.noIn,
                  a.noOut, a.absent, a.workTime);
    }
  });
}

void showattexception(void) {
  noThrowVoid([&] {
    RunGuard g;
    if (!g.ok()) return;
    std::printf("exceptions: %zu bytes\n", readWhole(engine().fd[kFileExc]).size());
  });
}

void showattcheckrec(void) {
  noThrowVoid([&] {
    RunGuard g;
    if (!g.ok()) return;
    Engine& e = engine();
    flushDerived(e);
    std::vector<std::uint8_t> data = readWhole(e.fd[kFileRec]);
    for (std::size_t off = 0; off + kRecSize <= data.size(); off += kRecSize) {
      const std::uint8_t* r = &data[off];
      // The user number is at byte 0, the time at 4, the two kinds at 8 and 9 and the reason at
      // 10. The time is printed last because showdatetime ends the line.
      std::printf("user %u %c->%c reason %u ", getU32(r), r[8] ? r[8] : '-', r[9] ? r[9] : '-',
                  getU16(r + 10));
      showdatetime(getI32(r + 4));
    }
  });
}

}  // extern "C"
