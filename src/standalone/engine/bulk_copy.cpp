/*
 * Takes a prepared copy from its 13-byte announcement to the finished data set. The functions
 * share one BufferedCopyInfo and run in order: parse it, size the fetch, then expand what was
 * fetched. The hash is only carried along here, not compared.
 */
#include "standalone/engine/bulk_copy.h"

#include <cstddef>

#include "runtime/lzo_buffer.h"
#include "transport/wire_bytes.h"

namespace ovx {

bool parseBufferedCopyInfo(const uint8_t* data, int length, BufferedCopyInfo* info) {
  if (data == nullptr || length < kBufferedInfoSize) return false;
  info->compressed = data[0] != 0;
  // The cast makes a wire value of 0x80000000 or more negative; bufferedFetchSize() then refuses
  // it.
  info->transferSize = static_cast<int32_t>(getU32le(data + 1));
  info->fullSize = static_cast<int32_t>(getU32le(data + 5));
  info->hash = getU32le(data + 9);
  return true;
}

int64_t bufferedFetchSize(const BufferedCopyInfo& info, int capacity) {
  if (info.transferSize <= 0 || info.fullSize <= 0 || capacity < 0) return -1;
  if (!info.compressed) return info.transferSize <= capacity ? info.transferSize : -1;
  if (info.fullSize > capacity) return -1;
  // fullSize is known to be between 1 and capacity here, so its cast to size_t can't turn a
  // negative number into a huge one.
  if (static_cast<uint64_t>(info.transferSize) > lzoWorstCase(static_cast<size_t>(info.fullSize)))
    return -1;
  return info.transferSize;
}

int expandBufferedCopy(const BufferedCopyInfo& info, const uint8_t* fetched, int fetchedLength,
                       uint8_t* out, int capacity) {
  if (fetchedLength < 0 || capacity < 0) return 0;
  if (!info.compressed) return fetchedLength <= capacity ? fetchedLength : 0;
  size_t produced = 0;
  const int r = lzoDecompress(fetched, static_cast<size_t>(fetchedLength), out,
                              static_cast<size_t>(capacity), &produced);
  if (r != kLzoOk || produced != static_cast<size_t>(info.fullSize)) return 0;
  return static_cast<int>(produced);
}

}  // namespace ovx
