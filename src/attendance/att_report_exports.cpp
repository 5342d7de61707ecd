// Exported report functions.
#include <cstring>

#include "attendance/att_html.h"
#include "attendance/att_nothrow.h"

using namespace ovx::att;

namespace {
// Offers the reports and page files as C functions over the single engine. Each function makes a
// RunGuard before it uses the engine and returns its failure value when the guard refuses, which
// happens while another thread's run is open. The two rule-based reports work on a copy of the
// caller's rules, not on those loaded in the engine, and the caller's block must have kRulesSize
// readable bytes.
Rules rulesFrom(const _TAttRules* r) {
  Rules out;
  std::memcpy(out.raw.data(), r, kRulesSize);
  return out;
}
}  // namespace

extern "C" {

int OpenHtmFd(int kind, const char* path) {
  return noThrow(0, [&]() -> int {
    RunGuard g;
    if (!g.ok()) return 0;
    return openHtml(engine(), kind, path) ? 1 : 0;
  });
}

int WriteHtml(int kind, const char* text) {
  return noThrow(0, [&]() -> int {
    RunGuard g;
    if (!g.ok() || text == nullptr) return 0;
    return writeHtml(engine(), kind, text) ? 1 : 0;
  });
}

int CloseHtmFd(int kind) {
  return noThrow(0, [&]() -> int {
    RunGuard g;
    if (!g.ok()) return 0;
    return closeHtml(engine(), kind) ? 1 : 0;
  });
}

int OutAttAbnorhtm(const _TAttRules* rules, uint32_t periodStart, uint32_t periodEnd) {
  return noThrow(0, [&]() -> int {
    RunGuard g;
    if (!g.ok() || rules == nullptr) return 0;
    abnormityReport(engine(), rulesFrom(rules), periodStart, periodEnd);
    return 1;
  });
}

int OutAttStathtm(const _TAttRules* rules, uint32_t periodStart, uint32_t periodEnd) {
  return noThrow(0, [&]() -> int {
    RunGuard g;
    if (!g.ok() || rules == nullptr) return 0;
    statisticsReport(engine(), rulesFrom(rules), periodStart, periodEnd);
    return 1;
  });
}

int OutputAttLogRep2(const char* text, uint32_t periodStart, uint32_t periodEnd) {
  return noThrow(0, [&]() -> int {
    RunGuard g;
    if (!g.ok()) return 0;
    punchLogReport(engine(), text ? text : "", periodStart, periodEnd);
    return 1;
  });
}

int GetDayAttLog2(int userNo, uint32_t dayStart, uint32_t, char* buffer, int capacity) {
  return noThrow(-1, [&]() -> int {
    RunGuard g;
    if (!g.ok() || buffer == nullptr || capacity <= 0) return -1;
    // The cell is appended to the text already in the buffer, so a caller can collect several days
    // by repeated calls but must start with a terminated string.
    std::size_t used = strnlen(buffer, static_cast<std::size_t>(capacity));
    if (used >= static_cast<std::size_t>(capacity)) return -1;  // not a terminated text
    std::string cellText;
    dayCell(engine(), static_cast<std::uint32_t>(userNo), dayStart, cellText);
    // The extra 1 is the terminator: with capacity 100 and 20 characters used, a cell of 79 fits
    // and one of 80 is refused, leaving the buffer unchanged.
    if (used + cellText.size() + 1 > static_cast<std::size_t>(capacity)) return -1;
    std::memcpy(buffer + used, cellText.c_str(), cellText.size() + 1);
    return static_cast<int>(used + cellText.size());
  });
}

int FDB_HaveAttLog(int userNo, uint32_t from, uint32_t to) {
  return noThrow(0, [&]() -> int {
    RunGuard g;
    if (!g.ok()) return 0;
    return haveAttLog(engine(), static_cast<std::uint32_t>(userNo), from, to) ? 1 : 0;
  });
}

}  // extern "C"
