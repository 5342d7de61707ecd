// Attendance abnormity report: one row per scheduled shift.
#include <cstdio>

#include "attendance/att_html.h"
#include "attendance/att_texts.h"

namespace ovx::att {

namespace {

// Turns the packed shift records of the derived file back into a page, one table row each.
// abnormityReport first flushes the engine's buffered records, because it reads them from the file
// and not from memory. The page text gathers in one string that goes out in parts as it grows, and
// the remainder follows with the page end before the page is closed. periodLines also serves the
// statistics report.
constexpr std::size_t kFlushAt = 99999;

std::string cell(const char* width, const std::string& content) {
  return std::string("<td width=") + width + "%>" + content + "</td>\r\n";
}

std::string emptyOr(const std::string& s) { return s.empty() ? "&nbsp" : s; }

// Two times in one cell: "08:00\r\n<p>17:00"; an empty time reads "&nbsp\r\n".
std::string timePair(std::int32_t first, std::int32_t second) {
  std::string a = clockText(first), b = clockText(second);
  return (a.empty() ? "&nbsp" : a) + "\r\n<p>" + (b.empty() ? "&nbsp\r\n" : b);
}

std::string entry(const char* label, std::int32_t seconds, const Unit& u) {
  long q = divide(seconds, u);
  // A quotient of zero or less gives a blank cell text, so a punctual shift shows no entry with a
  // zero in it.
  if (q <= 0) return "&nbsp";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s(%ld%s)", label, q, u.label);
  return buf;
}

// The ten rowspan=2 cells cover both heading rows, so the two cells of the second row fall under
// the scheduled and punched columns. The order must stay in step with the twelve cells that row()
// writes.
void header(std::string& out) {
  out += "<tr>\r\n";
  for (const char* t : {gb::kDate, gb::kUserNo, gb::kName, gb::kDept, gb::kShift}) {
    out += std::string(" <td width=8% rowspan=2>") + t + "</td>\r\n";
  }
  out += std::string(" <td width=11%>") + gb::kScheduled + "</td>\r\n";
  out += std::string(" <td width=11%>") + gb::kPunched + "</td>\r\n";
  out += std::string(" <td width=12% rowspan=2>") + gb::kAbnormity + "</td>\r\n";
  out += std::string(" <td width=8% rowspan=2>") + gb::kWorkTime + "</td>\r\n";
  out += std::string(" <td width=3% rowspan=2>") + gb::kOvertime + " </td>\r\n";
  out += std::string(" <td width=7% rowspan=2>") + gb::kLeave + "</td>\r\n";
  out += std::string(" <td width=9% rowspan=2>") + gb::kOther + "</td>\r\n";
  out += "</tr>\r\n<tr>\r\n";
  out += std::string(" <td width=11%>") + gb::kScheduled + "</td>\r\n";
  out += std::string(" <td width=11%>") + gb::kPunched + "</td>\r\n";
  out += "</tr>\r\n";
}

void row(Engine& e, const Abn& a, const Rules& rules, std::string& out) {
  UserTexts u = userTexts(e, a.userNo);
  const ClassRec* c = findClass(e, a.classId);
  out += "<tr>\r\n";
  out += cell("8", dateText(static_cast<std::int32_t>(a.attDate)));
  out += cell("8", u.number);
  out += cell("8", u.name);
  out += cell("8", u.dept);
  out += cell("8", c ? emptyOr(esc(c->name())) : gb::kNotSet);
  out += cell("11", timePair(a.startTime, a.endTime));
  out += cell("11", timePair(a.checkIn, a.checkOut));
  // Absence replaces the late and early entries. Otherwise unit code 1 chooses the unit for
  // lateness and unit code 2 the one for leaving early.
  std::string abn = a.absent != 0 ? std::string(gb::kAbsent)
                                  : entry(gb::kLate, a.late, unitOf(rules.unitCode(1))) + "\r\n<p>" +
                                        entry(gb::kEarly, a.early, unitOf(rules.unitCode(2)));
  out += cell("12", abn);
  // Whole hours with the rest cut off: 28799 seconds print as 7.
  out += cell("8", std::to_string(static_cast<long>(a.workTime / 3600)));
  out += cell("7", gb::kIdeoSpace);
  out += cell("7", gb::kIdeoSpace);
  out += cell("9", gb::kIdeoSpace);
  out += "</tr>\r\n";
}

}  // namespace

void periodLines(const Rules& rules, std::uint32_t start, std::uint32_t end, std::string& out) {
  out += "<p align=left>" + esc(rules.companyName()) + "</p>\r\n";
  out += std::string("<p align=left>") + gb::kDate + ":" + dateText(static_cast<std::int32_t>(start)) +
         "&nbsp;" + gb::kTo + "&nbsp;" + dateText(static_cast<std::int32_t>(end)) + "</p>\r\n";
}

void abnormityReport(Engine& e, const Rules& rules, std::uint32_t start, std::uint32_t end) {
  flushDerived(e);
  std::string out;
  pageHead(out, gb::kTitleAbnormity, gb::kTitleAbnormity);
  periodLines(rules, start, end, out);
  out += "<table border=1 width=98%>\r\n";
  header(out);
  std::vector<std::uint8_t> data = readWhole(e.fd[kFileAbn]);
  // A trailing piece shorter than a record is ignored: 130 bytes give rows at offsets 0 and 60
  // only.
  for (std::size_t off = 0; off + kAbnSize <= data.size(); off += kAbnSize) {
    row(e, unpackAbn(&data[off]), rules, out);
    // Tested after a complete row, so a part can exceed the limit by up to one row but never
    // splits one.
    if (out.size() > kFlushAt) {
      writeHtml(e, kHtmlAbnormity, out);
      out.clear();
    }
  }
  out += "</table>\r\n";
  pageEnd(out);
  writeHtml(e, kHtmlAbnormity, out);
  closeHtml(e, kHtmlAbnormity);
}

}  // namespace ovx::att
