/*
 * Tracks which numbered blocks of a transfer arrived and copies each to its place. announce() must
 * come first: it sizes both maps and counts missing_. place() then checks, copies and marks
 * packets one by one, and mergePass() saves the pass's marks before the next announce() wipes the
 * bitmap.
 */
#include "standalone/engine/bulk_map.h"

#include <cstring>

#include "standalone/engine/packet.h"

namespace ovx {

int checkFullData(const uint8_t* map, int count) {
  if (map == nullptr) return 1;
  for (int i = 0; i < count; ++i)
    if (map[i] == 0) return 0;
  return 1;
}

int checkFullData2(const uint8_t* bitmap, const uint8_t* map, int count) {
  if (map == nullptr) return checkFullData(bitmap, count);
  if (bitmap == nullptr) return 1;
  for (int i = 0; i < count; ++i)
    if (bitmap[i] == 0 && map[i] == 0) return 0;
  return 1;
}

bool BlockAssembly::announce(int32_t total, int32_t blockSize, bool* dirty) {
  *dirty = false;
  if (total < 0 || blockSize <= 0) return false;
  // Rounds up, so 2500 bytes in blocks of 1024 make 3 blocks. The sum is taken in 64 bits because
  // a total near the 32-bit limit would overflow.
  const int64_t blocks = (static_cast<int64_t>(total) + blockSize - 1) / blockSize;
  if (blocks > kMaxTransferBlocks) return false;
  if (announced_ && (total != total_ || blockSize != blockSize_)) {
    *dirty = true;
    map_.clear();
  }
  announced_ = true;
  total_ = total;
  blockSize_ = blockSize;
  blocks_ = static_cast<int>(blocks);
  // For an unchanged transfer the size is the same and earlier marks survive; after a clear every
  // entry starts at 0.
  map_.resize(static_cast<size_t>(blocks_), 0);
  bitmap_.assign(static_cast<size_t>(blocks_), 0);
  missing_ = 0;
  for (uint8_t m : map_) missing_ += m == 0 ? 1 : 0;
  packets_ = 0;
  return true;
}

void BlockAssembly::mark(int index) {
  uint8_t& b = bitmap_[static_cast<size_t>(index)];
  // Counts down only on the first sight of a block in either map, so repeats can't make complete()
  // true early.
  if (b == 0 && map_[static_cast<size_t>(index)] == 0) --missing_;
  b = 1;
}

BlockAssembly::Placed BlockAssembly::place(const uint8_t* packet, int length, uint8_t* dest,
                                           int capacity) {
  if (length < kCmdHdrSize) return Placed::Damaged;
  const int index = readCmdHdr(packet).sessionId;
  const int dataLength = length - kCmdHdrSize;
  const int64_t offset = static_cast<int64_t>(index) * blockSize_;
  // A block may carry a few bytes of padding past the total, never past
  // the caller's buffer.
  if (index >= blocks_ || offset + dataLength > static_cast<int64_t>(total_) + 8 ||
      offset + dataLength > capacity)
    return Placed::OutOfRange;
  if (!packetChecksumValid(packet, length)) return Placed::Damaged;
  ++packets_;
  if (dataLength > 0)
    std::memcpy(dest + offset, packet + kCmdHdrSize, static_cast<size_t>(dataLength));
  // Looks at this pass only: a block merged from an earlier pass still gives Ok.
  const bool seen = bitmap_[static_cast<size_t>(index)] != 0;
  mark(index);
  return seen ? Placed::Duplicate : Placed::Ok;
}

void BlockAssembly::mergePass() {
  for (size_t i = 0; i < bitmap_.size(); ++i)
    if (bitmap_[i] != 0) map_[i] = 1;
}

bool BlockAssembly::mapComplete() const {
  return checkFullData(map_.data(), blocks_) == 1;
}

}  // namespace ovx
