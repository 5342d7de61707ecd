// Attendance statistics report: one row per user and period.
#include <cstdio>

#include "attendance/att_html.h"
#include "attendance/att_texts.h"

namespace ovx::att {

namespace {

// Turns the packed period summaries of the day file into a table, one row per record. The engine's
// buffered records are flushed before the file is read, since a small run may still be wholly in
// memory. The rules passed in supply only the company name and the four unit codes; the sums
// themselves were fixed when the shifts were judged.
constexpr std::size_t kFlushAt = 300000;

std::string cell(const char* width, const std::string& content) {
  return std::string("<td width=") + width + "%>" + content + "</td>\r\n";
}

std::string value(long v, const char* label) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%ld(%s)", v, label);
  return buf;
}

// With unit code 0 the count of shifts, else the seconds in the unit.
std::string measure(std::uint32_t code, std::int32_t count, std::int32_t seconds) {
  Unit u = unitOf(code);
  return value(code == 0 ? static_cast<long>(count) : divide(seconds, u), u.label);
}

void header(std::string& out) {
  out += "<tr>\r\n";
  const char* const names[] = {gb::kUserNo, gb::kName, gb::kDept, gb::kShouldAttend,
                               gb::kAttended, gb::kLate, gb::kEarly, gb::kAbsent};
  for (const char* t : names) out += cell("8", t);
  out += cell("9", gb::kWorkTime);
  out += cell("8", gb::kLeave);
  out += cell("9", gb::kOvertime);
  out += cell("9", gb::kOther);
  out += "</tr>\r\n";
}

void row(Engine& e, const Day& d, const Rules& rules, std::string& out) {
  UserTexts u = userTexts(e, d.userNo);
  // Unit code 0 of the rules serves both attendance columns; codes 1, 2 and 3 belong to late,
  // early and absent.
  Unit slot0 = unitOf(rules.unitCode(0));
  out += "<tr>\r\n";
  out += cell("8", u.number);
  out += cell("8", u.name);
  out += cell("8", u.dept);
  out += cell("8", value(divide(d.schedSec, slot0), slot0.label));
  // This sums the scheduled length of the attended shifts, not the time between punches, so a late
  // arrival does not lower it.
  out += cell("8", value(divide(d.attSchedSec, slot0), slot0.label));
  out += cell("8", measure(rules.unitCode(1), d.lateCount, d.lateSec));
  out += cell("8", measure(rules.unitCode(2), d.earlyCount, d.earlySec));
  // Absence is measured by the scheduled seconds of the missed shifts, or by their number under
  // unit code 0.
  out += cell("8", measure(rules.unitCode(3), d.absCount, d.absSchedSec));
  out += cell("8", std::to_string(static_cast<long>(d.workTime / 3600)));
  out += cell("8", "&nbsp");
  out += cell("9", "&nbsp");
  out += cell("9", "&nbsp");
  out += "</tr>\r\n";
}

}  // namespace

void statisticsReport(Engine& e, const Rules& rules, std::uint32_t start, std::uint32_t end) {
  flushDerived(e);
  std::string out;
  pageHead(out, gb::kTitleStatistics, gb::kTitleStatistics);
  periodLines(rules, start, end, out);
  out += "<table border=1 width=100%>\r\n";
  header(out);
  std::vector<std::uint8_t> data = readWhole(e.fd[kFileDay]);
  // Only complete records become rows; a shorter remainder at the end of the file is left out.
  for (std::size_t off = 0; off + kDaySize <= data.size(); off += kDaySize) {
    row(e, unpackDay(&data[off]), rules, out);
    if (out.size() > kFlushAt) {  // large pages go out in parts, not truncated
      writeHtml(e, kHtmlStatistics, out);
      out.clear();
    }
  }
  out += "</table>\r\n";
  pageEnd(out);
  writeHtml(e, kHtmlStatistics, out);
  closeHtml(e, kHtmlStatistics);
}

}  // namespace ovx::att
