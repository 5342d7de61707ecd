// Panel command codes and the session layer's error codes, with the name
// tables used for logging. Only the low byte of a command travels in a
// frame; the codes above 255 serve as names only.
#pragma once

#include <cstdint>

namespace ovx {

enum DornCommand : uint16_t {
  CMD_CONNECT_NEW = 1,
  CMD_DISCONNECT = 2,
  CMD_SET_DEVICE_PARAM = 3,
  CMD_GET_DEVICE_PARAM = 4,
  CMD_CONTROL_DEVICE = 5,
  CMD_GET_TABLE_STRUCT = 6,
  CMD_SET_DATA_NEW = 7,
  CMD_GET_DATA = 8,
  CMD_DELETE_DATA = 9,
  CMD_GET_DATA_COUNT = 10,
  CMD_GET_REALTIME_LOG = 11,
  CMD_QUERY_DATA_NEW = 12,
  CMD_PREPARE_DATA_NEW = 13,
  CMD_READ_DATA_NEW = 14,
  CMD_FREE_DATA_NEW = 15,
  CMD_PREPARE_BREAK_DATA = 16,
  CMD_DATA_NEW = 17,
  CMD_UPDATEDATA = 18,
  CMD_BROADCAST = 20,
  CMD_BROAD_MODIYIP = 21,
  CMD_SET_BINARYDATA = 22,
  CMD_GET_BINARYDATA = 23,
  CMD_GET_DATA_OK = 25,
  CMD_GET_DATA_ERROR = 26,
  CMD_ALARM_CANCEL = 27,
  CMD_CONNECT_EX = 118,
  CMD_HASH_DATA = 119,
  CMD_ACK_OK_NEW = 200,
  CMD_ACK_ERROR_NEW = 201,
  CMD_ACK_REPEAT_NEW = 204,
  CMD_ACK_UNAUTH_NEW = 205,
  CMD_ACK_DATA_ERROR = 206,
  CMD_ACK_ERROR_CMD_NEW = 207,
  CMD_ACK_UNKNOWN_NEW = 209,
  CMD_ACK_DATA = 2002,
  CMD_ACK_ERROR_DATA = 65531,
  CMD_ACK_ERROR_INIT = 65532,
  CMD_ACK_ERROR_CMD = 65533,
  CMD_ACK_NO = 65534,
};

// Sends the application identifier (no name in the log table).
constexpr uint16_t kDornCmdSetAppId = 28;

enum DornError : int {
  ERR_SEND_FAILED = -1,
  ERR_NORESPOSE = -2,
  ERR_BUFFER_NOT_ENOUGH = -3,
  ERR_DATA_COMPRESS_FAILED = -4,
  ERR_DATA_READ_LENGTH_ERROR = -5,
  ERR_DATA_CPLENGTH_ERROR = -6,
  ERR_CMD_REPEAT = -7,
  ERR_CMD_UNAUTH = -8,
  ERR_CMD_DATA_CRC_ERROR = -9,
  ERR_CMD_DATA_API_ERROR = -10,
  ERR_CMD_DATA_PARA_ERROR = -11,
  ERR_CMD_PROCESS_ERROR = -12,
  ERR_CMD_ERROR_CMD = -13,
  ERR_CMD_COMKEY_ERROR = -14,
  ERR_CMD_WFILE_ERR = -15,
  ERR_CMD_RFILE_ERR = -16,
  ERR_CMD_FILE_NOTEXIST = -17,
  ERR_CMD_NOSPACE = -18,
  ERR_CMD_UNKNOWN = -99,
};

// Further codes of the session layer (no names in the log table).
constexpr int kDornErrTableStruct = -107;   // connect failed reading the table structure
constexpr int kDornErrChunkPosition = -109; // chunk reply for the wrong position
constexpr int kDornErrChunkRefused = -116;  // panel refused a chunk
constexpr int kDornErrLibraryOpen = -201;   // comm library failed to load
constexpr int kDornErrLibraryEntry = -202;  // module lacks INIT, CLOSE, SENDCMD or READCMD
constexpr int kDornErrModuleInit = -203;    // the module's INIT failed
constexpr int kDornErrLinkLost = -308;      // from a module: the link is gone

// "UnknownCommand" for a code not in the table.
const char* dornCommandName(int command);
// "CMD_SUCCESS" for a code not in the table.
const char* dornErrorName(int code);

}  // namespace ovx
