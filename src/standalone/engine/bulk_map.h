// Bookkeeping of a direct transfer: which numbered blocks arrived, where
// each goes in the caller's buffer, and when the data set is whole. The map
// lives for one read call and is kept across its passes; the bitmap lives
// for one pass.
#pragma once

#include <cstdint>
#include <vector>

namespace ovx {

// 1 when `map` is null or none of the first `count` entries is zero.
int checkFullData(const uint8_t* map, int count);
// checkFullData(bitmap) for a null map; 1 for a null bitmap; else 0 when
// some index is zero in both.
int checkFullData2(const uint8_t* bitmap, const uint8_t* map, int count);

// Block indexes travel in a 16-bit field: no transfer has more blocks.
constexpr int kMaxTransferBlocks = 65536;

class BlockAssembly {
 public:
  enum class Placed { Ok, Duplicate, OutOfRange, Damaged };

  // A pass announced `total` bytes in blocks of `blockSize`. False for an
  // announcement no buffer can hold (negative sizes, no block size, more
  // blocks than indexes). Clears the map when an earlier pass of the call
  // announced another transfer (`dirty` is then set), and the pass bitmap.
  bool announce(int32_t total, int32_t blockSize, bool* dirty);

  int32_t total() const { return total_; }
  int32_t blockSize() const { return blockSize_; }
  int blocks() const { return blocks_; }

  // One received block packet (8-byte header, index in the session-id
  // field, then the data) into dest[0..capacity). Checks its checksum and
  // that the block lies inside the announced total and the capacity
  // before anything is copied.
  Placed place(const uint8_t* packet, int length, uint8_t* dest, int capacity);

  // Every block seen in this pass or, merged, in an earlier one.
  bool complete() const { return missing_ == 0; }
  int packetsCounted() const { return packets_; }

  // Keeps this pass's marks in the map for the next pass.
  void mergePass();
  bool mapComplete() const;

 private:
  void mark(int index);

  int32_t total_ = -1;
  int32_t blockSize_ = 0;
  int blocks_ = 0;
  bool announced_ = false;
  std::vector<uint8_t> map_;     // kept across passes
  std::vector<uint8_t> bitmap_;  // this pass
  int missing_ = 0;              // blocks in neither
  int packets_ = 0;
};

}  // namespace ovx
