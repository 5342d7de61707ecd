// Internal twins of the attendance and operation log functions, shared by
// the exported shells and by other function groups (reports).
#pragma once

#include <cstdint>

#include "standalone/api/terminal_api.h"

namespace ovx {

// Reply code of the data-set read's release (command 121).
constexpr uint16_t kCmdDataSetRrq = 120;
constexpr uint16_t kCmdDataSetEnd = 121;
constexpr uint8_t kTableAttLog = 1;
constexpr uint8_t kTableOpLog = 4;

// X_ReadLog: 1, 0 (empty or refused), -2.
int downloadAttLog(TerminalApi& api, int mode);
// X_ReadOpLog: 1, 0 (empty, refused, or firmware older than "Ver 5.04"), -2.
int downloadOpLog(TerminalApi& api, int mode);

// Calendar fields of a device time into the outputs that are not null
// (full year, month 1-12).
void putLogTime(uint32_t deviceTime, int* year, int* month, int* day, int* hour, int* minute,
                int* second);

// One attendance record as the enumerating functions hand it out.
struct AttLogEntry {
  int user = 0;
  int codeA = 0, codeB = 0;
  uint32_t time = 0;
  uint32_t extraValue = 0;
  uint16_t extraWord = 0;
};
// The next compact or extended record of the held set (downloaded first
// when none is held): 1, 0 at the end, -2 when the download failed.
int nextAttLog(TerminalApi& api, AttLogEntry* out);

}  // namespace ovx
