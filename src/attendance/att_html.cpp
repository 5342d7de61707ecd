/*
 * Manages the report files whose descriptors live in the engine, and builds the text pieces their
 * pages are made of. A kind has to be opened before writeHtml can append to it, and closeHtml
 * resets its slot to -1, the mark for not open. The page and format helpers work on strings alone,
 * so a report can be put together first and written afterwards. userTexts joins the two look-ups
 * with the escaping and padding.
 */
#include "attendance/att_html.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "attendance/att_pin2width.h"
#include "attendance/att_texts.h"
#include "runtime/devtime.h"

namespace ovx::att {

bool isHtmlKind(int kind) { return kind >= kHtmlLog && kind <= kHtmlSpare; }

// Opening a kind again closes its earlier descriptor first, so none leaks. Kinds outside 11-14
// have no slot and return true with nothing done.
bool openHtml(Engine& e, int kind, const char* path) {
  if (!isHtmlKind(kind)) return true;
  int& fd = e.htmlFd[kind - kHtmlLog];
  if (fd >= 0) ::close(fd);
  fd = -1;
  if (path == nullptr) return false;
  ::unlink(path);
  fd = ::open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, S_IRUSR | S_IWUSR);
  return fd >= 0;
}

bool writeHtml(Engine& e, int kind, const std::string& text) {
  if (!isHtmlKind(kind)) return false;
  int fd = e.htmlFd[kind - kHtmlLog];
  if (fd < 0 || text.empty() || ::lseek(fd, 0, SEEK_END) < 0) return false;
  std::size_t done = 0;
  // write may accept only part of the text, so the loop goes on from the bytes already done and
  // retries when a signal interrupts it.
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done > 0;
}

bool closeHtml(Engine& e, int kind) {
  if (!isHtmlKind(kind)) return false;
  int& fd = e.htmlFd[kind - kHtmlLog];
  if (fd >= 0) ::close(fd);
  fd = -1;
  return true;
}

void pageHead(std::string& out, const std::string& title, const std::string& heading) {
  out += "<html>\r\n<head>\r\n<meta http-equiv=Content-Type content=text/html; charset=gb2312>\r\n";
  out += "<title>" + title + "</title>\r\n</head>\r\n<body>\r\n";
  out += "<p align=center>" + heading + "</p>\r\n";
}

void pageEnd(std::string& out) { out += "</body>\r\n</html>\r\n"; }

std::string dateText(std::int32_t t) {
  std::tm tm{};
  oldDecodeDevTime(t, tm);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d-%02d", tm.tm_mon + 1, tm.tm_mday);
  return buf;
}

std::string clockText(std::int32_t t) {
  std::tm tm{};
  oldDecodeDevTime(t, tm);
  // Seconds are not looked at: 00:00:45 gives empty text too, while 00:01:00 gives "00:01".
  if (tm.tm_hour == 0 && tm.tm_min == 0) return std::string();
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d", tm.tm_hour, tm.tm_min);
  return buf;
}

std::string esc(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// "42" at width 5 becomes "00042"; text already as long as the width is returned whole, never cut.
std::string pad0(const std::string& text, int width) {
  if (width > 24) width = 24;  // the number field's own width
  if (static_cast<int>(text.size()) >= width) return text;
  return std::string(static_cast<std::size_t>(width) - text.size(), '0') + text;
}

Unit unitOf(std::uint32_t code) {
  switch (code) {
    case 0: return Unit{1, gb::kUnitTimes};
    case 2: return Unit{3600, gb::kUnitHours};
    case 3: return Unit{86400, gb::kUnitDays};
    default: return Unit{60, gb::kUnitMinutes};
  }
}

// 5399 seconds in hours give 1. Unit code 0 has divisor 1, so plain counts pass through unchanged.
long divide(std::int64_t seconds, const Unit& u) { return static_cast<long>(seconds / u.divisor); }

UserTexts userTexts(Engine& e, std::uint32_t userNo) {
  UserTexts t{"&nbsp", "&nbsp", "&nbsp", "&nbsp"};
  const UserRec* u = findUser(e, userNo);
  if (u == nullptr) return t;
  t.number = esc(pad0(u->pin2(), pin2Width()));
  t.rawNumber = esc(u->pin2());
  t.name = esc(u->name());
  if (const DeptRec* d = findDept(e, u->dept())) t.dept = esc(d->name());
  return t;
}

}  // namespace ovx::att
