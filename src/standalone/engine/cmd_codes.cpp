/*
 * Turns a protocol code into text by scanning a constant table, falling back to the decimal number
 * for a code without a row.
 */
#include "standalone/engine/cmd_codes.h"

#include <cstdio>

namespace ovx {

namespace {

struct CodeName {
  uint16_t code;
  const char* name;
};

// Not every constant of the header has a row: CMD_QUERY_DATA_HASH and the three CMD_LARGE_TEMPLATE
// codes come out as 119 and 2017 to 2019. The order of rows doesn't matter to the scan as long as
// no code appears twice.
constexpr CodeName kNames[] = {
    {CMD_DB_RRQ, "CMD_DB_RRQ"},
    {CMD_USER_WRQ, "CMD_USER_WRQ"},
    {CMD_USERTEMP_RRQ, "CMD_USERTEMP_RRQ"},
    {CMD_USERTEMP_WRQ, "CMD_USERTEMP_WRQ"},
    {CMD_OPTIONS_RRQ, "CMD_OPTIONS_RRQ"},
    {CMD_OPTIONS_WRQ, "CMD_OPTIONS_WRQ"},
    {CMD_ATTLOG_RRQ, "CMD_ATTLOG_RRQ"},
    {CMD_APPEND_USER, "CMD_APPEND_USER"},
    {CMD_APPEND_USERTEMP, "CMD_APPEND_USERTEMP"},
    {CMD_DELETE_USER, "CMD_DELETE_USER"},
    {CMD_UNLOCK, "CMD_UNLOCK"},
    {CMD_GET_FREE_SIZES, "CMD_GET_FREE_SIZES"},
    {CMD_GET_PINWIDTH, "CMD_GET_PINWIDTH"},
    {CMD_REG_EVENT, "CMD_REG_EVENT"},
    {CMD_CONNECT, "CMD_CONNECT"},
    {CMD_EXIT, "CMD_EXIT"},
    {CMD_ENABLEDEVICE, "CMD_ENABLEDEVICE"},
    {CMD_DISABLEDEVICE, "CMD_DISABLEDEVICE"},
    {CMD_MCU_COMMAND, "CMD_MCU_COMMAND"},
    {CMD_GET_VERSION, "CMD_GET_VERSION"},
    {CMD_AUTH, "CMD_AUTH"},
    {CMD_PREPARE_DATA, "CMD_PREPARE_DATA"},
    {CMD_DATA, "CMD_DATA"},
    {CMD_FREE_DATA, "CMD_FREE_DATA"},
    {CMD_QUERY_DATA, "CMD_QUERY_DATA"},
    {CMD_READ_DATA, "CMD_READ_DATA"},
    {CMD_ACK_OK, "CMD_ACK_OK"},
    {CMD_ACK_ERROR, "CMD_ACK_ERROR"},
    {CMD_ACK_DATA, "CMD_ACK_DATA"},
    {CMD_ACK_RETRY, "CMD_ACK_RETRY"},
    {CMD_ACK_REPEAT, "CMD_ACK_REPEAT"},
    {CMD_ACK_UNAUTH, "CMD_ACK_UNAUTH"},
    {CMD_ACK_UNKNOWN, "CMD_ACK_UNKNOWN"},
    {CMD_ACK_NO, "CMD_ACK_NO"},
    {CMD_ACK_ERROR_CMD, "CMD_ACK_ERROR_CMD"},
    {CMD_ACK_ERROR_INIT, "CMD_ACK_ERROR_INIT"},
    {CMD_ACK_ERROR_DATA, "CMD_ACK_ERROR_DATA"},
};

}  // namespace

// A table name is a literal and stays valid, but a number doesn't: two unlisted codes named in one
// log call share the buffer, and both would print as the one formatted last.
const char* GetCmdName(uint16_t code) {
  for (const CodeName& entry : kNames)
    if (entry.code == code) return entry.name;
  // One buffer per thread: the worker and callers log concurrently.
  thread_local char number[8];
  // A 16-bit code has at most five digits, so with the terminator it takes 6 of the 8 bytes.
  std::snprintf(number, sizeof number, "%u", static_cast<unsigned>(code));
  return number;
}

}  // namespace ovx
