// Helpers of the report tests: GB2312 conversion of expected texts (through
// the C library's iconv, independent of the engine's stored bytes), a small
// attendance case and file reading.
#pragma once

#include <string>

#include "attendance/att_files_fixture.h"
#include "ovx/attendance.h"

namespace ovx::test::att {

std::string gb2312(const std::string& utf8);
std::string utf8FromGb2312(const std::string& gb);
std::string readText(const std::string& path);

// One user "Zhang" (number 9, text "9", department 1 "Sales"), class 1 "Day"
// 08:00-17:00, company "ACME", unit codes {1, 1, 1, 3}.
void smallCase(AttFiles& f);
// Appends a raw derived record to the open run's file in f's directory.
void appendDerived(const AttFiles& f, const std::string& name, const void* rec, std::size_t n);

}  // namespace ovx::test::att
