// One terminal-API connection: the engine connection, its time-outs, what
// the terminal said about itself at connect, and the download caches of
// the later functions. The handle the X_ functions take is the address of
// this object, entered in the handle registry as kTerminalApi.
//
// The big download areas (the 6 MiB user buffer, the 50,003 x 10 quick
// template index, the 65,536-byte internal-number map, the bulk buffer) are
// allocated by the first function that needs them, so a freshly connected
// handle is small (ownedBytes()).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "standalone/engine/handle_header.h"

namespace ovx {

constexpr uint32_t kDefaultTimeoutMs = 4000;
constexpr size_t kFirmwareVersionSize = 50;
constexpr size_t kDialNumberSize = 20;
constexpr uint32_t kUserBufferSize = 0x600000;
constexpr int kQuickIndexUsers = 50003;
constexpr int kQuickIndexFingers = 10;
constexpr size_t kSsrIdMapSize = 65536;
constexpr size_t kRtLogAreaSize = 2048;

// One downloaded stream of a batch update or a rule table: bytes and length.
struct ApiStream {
  std::vector<uint8_t> bytes;
  uint32_t length = 0;
};

class TerminalApi {
 public:
  TerminalApi();
  ~TerminalApi();  // closes the engine connection
  TerminalApi(const TerminalApi&) = delete;
  TerminalApi& operator=(const TerminalApi&) = delete;

  // --- Connection ---
  _HandleHeader* engine = nullptr;  // owned
  uint32_t commandTimeoutMs = kDefaultTimeoutMs;
  uint32_t dataTimeoutMs = kDefaultTimeoutMs;
  uint32_t blockSize = 0;

  // --- What the terminal said at connect ---
  char firmwareVersion[kFirmwareVersionSize] = {};  // normalised, preset "Ver 5.04"
  int32_t hasOS = 0;
  int32_t extendFormat = 0;
  int32_t isTFT = 0;
  int32_t newNonTFT = 0;
  int32_t fpAlgorithmVersion = 0;
  int32_t largeBlockDevice = 0;
  int32_t wifiVariant = 0;
  int32_t dialNumberPresent = 0;
  char dialNumber[kDialNumberSize] = {};

  // --- Session options ---
  int32_t pinWidth = 0;      // 0 until X_GetPINWidth
  int32_t rawPrivilege = 0;  // 1: privilege bytes pass through unchanged

  // --- Download caches (filled by the user, template and log functions) ---
  std::vector<uint8_t> bulkBuffer;  // shared by log, template and report downloads
  uint32_t templateDataLength = 0;
  uint32_t attLogDataLength = 0;
  uint32_t opLogDataLength = 0;
  size_t templateStart = 0, attLogStart = 0, opLogStart = 0;  // offsets into bulkBuffer
  size_t templateCursor = 0, attLogCursor = 0, opLogCursor = 0;
  uint32_t userDataLength = 0;
  size_t userCursor = 0;
  uint32_t lastLogTime = 0;
  int32_t attLogReadOption = 0;
  ApiStream ssrRules, ssrDepartments, ssrShifts;
  int32_t batchMode = 0;
  int32_t batchOverwrite = 0;
  ApiStream batchTemplateStream, batchUserStream, batchExtraStream, batchAddedUsers;
  int32_t lastFreeSsrId = 0;
  int32_t quickIndexState = 0;  // -1 while a template download runs, 1 when valid
  int32_t lastSsrPin = 0;

  // --- Logs (api_logs*, api_oplogs*, api_rtlog*) ---
  bool attLogHaveBase = false;  // a long compact record of this set gave lastLogTime
  bool opLogExHeld = false;     // the ranged operation records of X_ReadOpLogEx
  uint32_t opLogExDataLength = 0;
  size_t opLogExStart = 0, opLogExCursor = 0;
  // The realtime log: a 2048-byte buffer of its own, the counter of
  // non-empty reads, and the records of the last read in the buffer.
  uint32_t rtLogCounter = 0;
  uint32_t rtLogDataLength = 0;
  size_t rtLogStart = 0, rtLogCursor = 0;
  uint8_t* rtLogBuffer();  // allocated (zeroed) on first use; null when memory runs out
  bool hasRtLogBuffer() const { return rtLogBuffer_ != nullptr; }

  // The 6 MiB user buffer, allocated on first use; null when memory runs out.
  uint8_t* userBuffer();
  uint32_t userCapacity() const { return userBuffer_ ? kUserBufferSize : 0; }
  // Position of user `pin`'s finger `finger` in the downloaded templates;
  // the table is allocated (zeroed) on first use, null when memory runs out.
  int32_t* quickTemplateIndex();
  // Free internal-number map of text user ids, allocated on first use.
  uint8_t* ssrIdMap();
  // Drops the big areas (a later download allocates them again).
  void releaseCaches();
  // Drops the user buffer alone.
  void releaseUserBuffer() { userBuffer_.reset(); }

  // Bytes this object holds now: itself and every area it has allocated
  // (not the engine connection).
  size_t ownedBytes() const;

 private:
  std::unique_ptr<uint8_t[]> userBuffer_;
  std::unique_ptr<int32_t[]> quickTemplateIndex_;
  std::unique_ptr<uint8_t[]> ssrIdMap_;
  std::unique_ptr<uint8_t[]> rtLogBuffer_;
};

// --- The registry side of a handle ---

// Enters a new object as a live handle; false (object deleted) when it
// cannot be entered.
bool registerTerminalApi(TerminalApi* api);

}  // namespace ovx
