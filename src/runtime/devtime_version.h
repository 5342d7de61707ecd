// Firmware version texts carry a build date ("Ver 6.60 Apr 20 2012"); turned
// into digits ("Ver 6.60 20120420") they compare as plain text.
#pragma once

namespace ovx {

// Rewrites the month name at character 9, day at 13-14 and year at 16-19
// into YYYYMMDD from character 9 and ends the text at 17. An unknown month
// name gives month 13. Returns false, leaving the text alone, when it is null
// or shorter than 20 characters.
bool convertVersionMonth(char* version);

}  // namespace ovx
