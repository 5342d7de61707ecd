// HTML report plumbing: the report files (kinds 11-14), the page frame and
// the small text formats shared by the three reports.
#pragma once

#include <cstdint>
#include <string>

#include "attendance/att_engine.h"

namespace ovx::att {

constexpr int kHtmlLog = 11, kHtmlAbnormity = 12, kHtmlStatistics = 13, kHtmlSpare = 14;

bool isHtmlKind(int kind);
bool openHtml(Engine& e, int kind, const char* path);
bool writeHtml(Engine& e, int kind, const std::string& text);
bool closeHtml(Engine& e, int kind);

// "<html>" ... "<p align=center>heading</p>" with CR LF line ends.
void pageHead(std::string& out, const std::string& title, const std::string& heading);
void pageEnd(std::string& out);

// "%02d-%02d" (month, day) of a device time.
std::string dateText(std::int32_t t);
// "%02d:%02d" (hour, minute), or empty when both are 0.
std::string clockText(std::int32_t t);
// Text from the files, made safe to place in a page.
std::string esc(const std::string& s);
// Number text left-padded with '0' to the user-number width.
std::string pad0(const std::string& text, int width);

struct Unit {
  std::int64_t divisor;
  const char* label;
};
// Display unit of a unit code; codes other than 0-3 show minutes.
Unit unitOf(std::uint32_t code);
// Truncating division of a seconds value by the unit.
long divide(std::int64_t seconds, const Unit& u);

// Number text, name and department name of a user, "&nbsp" where unknown.
struct UserTexts {
  std::string number, rawNumber, name, dept;
};
UserTexts userTexts(Engine& e, std::uint32_t userNo);

// Company line and "date: start to end" line of the abnormity and statistics pages.
void periodLines(const Rules& rules, std::uint32_t start, std::uint32_t end, std::string& out);

void abnormityReport(Engine& e, const Rules& rules, std::uint32_t start, std::uint32_t end);
void statisticsReport(Engine& e, const Rules& rules, std::uint32_t start, std::uint32_t end);
void punchLogReport(Engine& e, const std::string& text, std::uint32_t start, std::uint32_t end);
// One day cell of the punch log report.
void dayCell(Engine& e, std::uint32_t userNo, std::uint32_t dayStart, std::string& out);

}  // namespace ovx::att
