#include "standalone/api/log_records.h"

namespace ovx {

int UnpackAttLog(const uint8_t* record, size_t available, _AttLog_* out) {
  if (record == nullptr || out == nullptr || available < sizeof(CompactShortRecord)) return 0;
  const uint8_t codes = record[offsetof(CompactShortRecord, codes)];
  const bool shortForm = (codes & kCompactShortFlag) != 0;
  if (!shortForm && available < sizeof(CompactLongRecord)) return 0;
  out->PIN = getU16le(record);
  out->codeB = static_cast<uint8_t>(codes >> 5);
  out->codeA = static_cast<uint8_t>((codes >> 3) & 0x03);
  if (shortForm) {
    out->time = (static_cast<uint32_t>(codes & 0x03) << 8) |
                record[offsetof(CompactShortRecord, deltaLow)];
    return static_cast<int>(sizeof(CompactShortRecord));
  }
  out->time = getU32le(record + offsetof(CompactLongRecord, timeBytes));
  return static_cast<int>(sizeof(CompactLongRecord));
}

bool nextCompactAttLog(const uint8_t* set, size_t length, size_t* offset, CompactBase* base,
                       _AttLog_* out) {
  if (set == nullptr || *offset >= length) return false;
  _AttLog_ log;
  const int size = UnpackAttLog(set + *offset, length - *offset, &log);
  if (size == 0 || log.PIN == kLogEndPin) return false;
  if (size == static_cast<int>(sizeof(CompactShortRecord))) {
    if (!base->valid) return false;
    const uint64_t sum = static_cast<uint64_t>(base->time) + log.time;
    if (sum > kLastDeviceTime) return false;
    log.time = static_cast<uint32_t>(sum);
  } else {
    if (static_cast<int32_t>(log.time) < 0) log.time += kNegativeTimeFix;
    base->time = log.time;
    base->valid = true;
  }
  *offset += static_cast<size_t>(size);
  *out = log;
  return true;
}

}  // namespace ovx
