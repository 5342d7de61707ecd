// Command, reply and local codes of the terminal protocol, and their names.
#pragma once

#include <cstdint>

namespace ovx {

// Commands the engine names or treats specially.
constexpr uint16_t CMD_DB_RRQ = 7;
constexpr uint16_t CMD_USER_WRQ = 8;
constexpr uint16_t CMD_USERTEMP_RRQ = 9;
constexpr uint16_t CMD_USERTEMP_WRQ = 10;
constexpr uint16_t CMD_OPTIONS_RRQ = 11;
constexpr uint16_t CMD_OPTIONS_WRQ = 12;
constexpr uint16_t CMD_ATTLOG_RRQ = 13;
constexpr uint16_t CMD_APPEND_USER = 16;
constexpr uint16_t CMD_APPEND_USERTEMP = 17;
constexpr uint16_t CMD_DELETE_USER = 18;
constexpr uint16_t CMD_UNLOCK = 31;
constexpr uint16_t CMD_GET_FREE_SIZES = 50;
constexpr uint16_t CMD_GET_PINWIDTH = 69;
constexpr uint16_t CMD_QUERY_DATA_HASH = 119;
constexpr uint16_t CMD_REG_EVENT = 500;  // also the command of every event packet
constexpr uint16_t CMD_CONNECT = 1000;
constexpr uint16_t CMD_EXIT = 1001;
constexpr uint16_t CMD_ENABLEDEVICE = 1002;
constexpr uint16_t CMD_DISABLEDEVICE = 1003;
constexpr uint16_t CMD_MCU_COMMAND = 1020;
constexpr uint16_t CMD_GET_VERSION = 1100;
constexpr uint16_t CMD_AUTH = 1102;
constexpr uint16_t CMD_PREPARE_DATA = 1500;
constexpr uint16_t CMD_DATA = 1501;
constexpr uint16_t CMD_FREE_DATA = 1502;
constexpr uint16_t CMD_QUERY_DATA = 1503;
constexpr uint16_t CMD_READ_DATA = 1504;
constexpr uint16_t CMD_LARGE_TEMPLATE_BEGIN = 2017;
constexpr uint16_t CMD_LARGE_TEMPLATE_READ = 2018;
constexpr uint16_t CMD_LARGE_TEMPLATE_END = 2019;

// Replies of the terminal.
constexpr uint16_t CMD_ACK_OK = 2000;
constexpr uint16_t CMD_ACK_ERROR = 2001;
constexpr uint16_t CMD_ACK_DATA = 2002;
constexpr uint16_t CMD_ACK_RETRY = 2003;
constexpr uint16_t CMD_ACK_REPEAT = 2004;
constexpr uint16_t CMD_ACK_UNAUTH = 2005;
constexpr uint16_t CMD_ACK_UNKNOWN = 0xFFFF;

// Local codes written into the caller's code word, never sent.
constexpr uint16_t CMD_ACK_NO = 0xFFFE;          // -2: no reply after all tries
constexpr uint16_t CMD_ACK_ERROR_CMD = 0xFFFD;   // -3: not sent
constexpr uint16_t CMD_ACK_ERROR_INIT = 0xFFFC;  // -4
constexpr uint16_t CMD_ACK_ERROR_DATA = 0xFFFB;  // -5: transfer short, damaged or too large

// Commands with their own retry counts (3003-3008), and those the command
// exchange never repeats.
inline bool isSpecialRetryCommand(uint16_t code) { return code >= 3003 && code <= 3008; }
inline bool isNeverRepeatedCommand(uint16_t code) {
  return (code >= 1001 && code <= 1007) || code == 16 || code == 17;
}

// The name of a listed code, else its decimal number. The number is
// written into a buffer of the calling thread, valid until that thread's
// next call.
const char* GetCmdName(uint16_t code);

}  // namespace ovx
