// Punch log report: per user a month sheet of punch times, 31 day cells.
#include <cstdio>
#include <vector>

#include "attendance/att_bytes.h"
#include "attendance/att_html.h"
#include "attendance/att_texts.h"

namespace ovx::att {

namespace {

// Collects a page of user sheets in one string and writes it once at the end. Users without
// punches in the period are skipped. A sheet places its days in rows of 16 and 15 cells under
// fixed headings 01 to 31, so cells and headings agree only when the period starts on the first of
// a month. Each cell comes from dayCell, which queries the log for one day and is also used on its
// own by an exported function.
constexpr int kMaxDayPunches = 128;

void dayNumbers(int first, int last, bool closingCell, std::string& out) {
  out += "<tr>\r\n";
  char buf[64];
  for (int d = first; d <= last; ++d) {
    std::snprintf(buf, sizeof buf, "<td width=6%% height=32 align=center>%02d</td>", d);
    out += buf;
  }
  // Days 17 to 31 fill 15 columns; this cell makes the sixteenth, matching the first row and the
  // colspan of the title cell.
  if (closingCell) out += "<td width=6% height=32 align=center>&nbsp;</td>";
  out += "\r\n</tr>\r\n";
}

// Day cells from day on while not after end, at most count; returns the
// next day.
std::int64_t dayCells(Engine& e, std::uint32_t userNo, std::int64_t day, std::int64_t end,
                      int count, std::string& out) {
  // The day counter has 64 bits, so stepping past an end near the top of the unsigned 32-bit range
  // cannot wrap and restart the loop.
  for (int i = 0; i < count && day <= end; ++i, day += 86400) {
    dayCell(e, userNo, static_cast<std::uint32_t>(day), out);
  }
  return day;
}

void userSheet(Engine& e, const UserRec& u, const std::string& x, std::uint32_t start,
               std::uint32_t end, std::string& out) {
  const DeptRec* d = findDept(e, u.dept());
  std::string dept = d ? esc(d->name()) : "&nbsp";
  out += "<table border=1 width=102% height=1 cellspacing=1 cellpadding=0>\r\n<tr>\r\n";
  out += "<td width=100% height=32 align=center colspan=16>\r\n";
  out += "<p align = left>" + x + ":" + esc(u.pin2()) + "&nbsp;&nbsp;" + x + ":" + esc(u.name()) +
         "&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;" + x + ":" + dept + "</p>\r\n";
  out += "</td>\r\n</tr>\r\n";
  dayNumbers(1, 16, false, out);
  out += "<tr>\r\n";
  // The returned day is where the second row resumes. With a period of ten days it already lies
  // after end, and the second call adds no day cells.
  std::int64_t day = dayCells(e, u.number(), start, end, 16, out);
  out += "</tr>\r\n";
  dayNumbers(17, 31, true, out);
  out += "<tr>\r\n";
  dayCells(e, u.number(), day, end, 15, out);
  out += "<td width=6% height=1 align=center>\r\n<p align=left>&nbsp;</p>\r\n</td>\r\n";
  out += "</tr>\r\n";
  out += std::string("</table>\r\n<p>") + gb::kIdeoSpace + "</p>\r\n";
}

}  // namespace

void dayCell(Engine& e, std::uint32_t userNo, std::uint32_t dayStart, std::string& out) {
  out += "<td width=6% height=1 align=center>\r\n";
  out += "<table border=0 cellpadding=0 cellspacing=0 width=59%>\r\n";
  std::vector<std::uint8_t> logs(static_cast<std::size_t>(kMaxDayPunches) * kLogSize);
  // The last second of the day is start plus 86399. The sum is made in 64 bits and clamped below,
  // so a very late start does not wrap to an early time.
  std::uint64_t last = static_cast<std::uint64_t>(dayStart) + 86399;
  int n = getAttLog(e, userNo, dayStart, static_cast<std::uint32_t>(last > UINT32_MAX ? UINT32_MAX : last),
                    logs.data(), kMaxDayPunches);
  for (int i = 0; i < n; ++i) {
    std::int32_t t = getI32(&logs[static_cast<std::size_t>(i) * kLogSize + kLogTimeOff]);
    std::string c = clockText(t);
    if (c.empty()) c = "&nbsp";  // 00:00 reads as an empty time, as everywhere in the reports
    out += "<tr>\r\n<td width=100% align=left>" + c + "</td>\r\n</tr>\r\n";
  }
  // A day without punches still gets one blank row, so the inner table is not empty.
  if (n == 0) out += "<tr>\r\n<td width=100% align=left>&nbsp;</td>\r\n</tr>\r\n";
  out += "</table>\r\n</td>\r\n";
}

void punchLogReport(Engine& e, const std::string& x, std::uint32_t start, std::uint32_t end) {
  if (e.fd[kFileUser] < 0) {  // no user file: no page
    closeHtml(e, kHtmlLog);
    return;
  }
  std::string out;
  pageHead(out, x, gb::kTitlePunchLog);
  out += "<p align=left>" + x + ":</p>\r\n";
  out += std::string("<p>") + gb::kIdeoSpace + "</p>\r\n";
  for (const UserRec& u : allUsers(e)) {
    if (!haveAttLog(e, u.number(), start, end)) continue;
    userSheet(e, u, x, start, end, out);
  }
  pageEnd(out);
  writeHtml(e, kHtmlLog, out);
  closeHtml(e, kHtmlLog);
}

}  // namespace ovx::att
