/*
 * Assembles bytes in memory where start to pos is written and pos to end is free, with end equal
 * to start plus size. The growing calls go through ensureRoom, which picks a new size with
 * grownSize and reallocates through resizeRamBuffer; borrowed memory fails there instead. Growth
 * can move the block, so pointers into it must be taken again afterwards.
 */
#include "dorn/tbuffer.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace ovx {

namespace {

constexpr size_t kMinGrowth = 10240;

// Growth for a shortfall: at least kMinGrowth and at least the current size,
// so that appending many small pieces costs linear time overall.
size_t grownSize(const TBuffer* b, size_t shortfall) {
  // A full buffer of 4096 that lacks 100 bytes grows by 10240 to 14336, and the next small
  // shortfall doubles it to 28672.
  size_t step = shortfall;
  if (step < kMinGrowth) step = kMinGrowth;
  if (step < b->size) step = b->size;
  // When the generous step would overflow, only the exact shortfall is tried; 0 means that even
  // this cannot be represented.
  if (b->size > SIZE_MAX - step) return shortfall <= SIZE_MAX - b->size ? b->size + shortfall : 0;
  return b->size + step;
}

bool ensureRoom(TBuffer* b, size_t length) {
  const size_t left = resOfBuffer(b);
  if (length <= left) return true;
  if (b->borrowed) return false;
  const size_t want = grownSize(b, length - left);
  if (want == 0) return false;
  return resizeRamBuffer(b, want) == want;
}

}  // namespace

TBuffer* createRomBuffer(void* memory, size_t size) {
  auto* b = new (std::nothrow) TBuffer();
  if (b == nullptr) return nullptr;
  b->start = static_cast<uint8_t*>(memory);
  b->size = memory != nullptr ? size : 0;
  b->pos = b->start;
  b->end = b->start + b->size;
  b->borrowed = true;
  return b;
}

TBuffer* createRamBuffer(size_t size) {
  auto* b = new (std::nothrow) TBuffer();
  if (b == nullptr) return nullptr;
  if (size > 0) {
    b->start = static_cast<uint8_t*>(std::malloc(size));
    if (b->start == nullptr) {
      delete b;
      return nullptr;
    }
  }
  b->size = size;
  // With size 0 all three pointers stay null, and the first growing append allocates the memory
  // through realloc.
  b->pos = b->start;
  b->end = b->start + size;
  return b;
}

void freeBuffer(TBuffer* b) {
  if (b == nullptr) return;
  if (!b->borrowed) std::free(b->start);
  delete b;
}

size_t resizeRamBuffer(TBuffer* b, size_t size) {
  if (b == nullptr || b->borrowed || size == 0) return 0;
  // Taken before realloc, because pos points into the old block afterwards.
  size_t used = usedOfBuffer(b);
  auto* p = static_cast<uint8_t*>(std::realloc(b->start, size));
  if (p == nullptr) return 0;
  if (used > size) used = size;
  b->start = p;
  b->size = size;
  b->pos = p + used;
  b->end = p + size;
  return size;
}

size_t resOfBuffer(const TBuffer* b) {
  return b == nullptr ? 0 : static_cast<size_t>(b->end - b->pos);
}

size_t usedOfBuffer(const TBuffer* b) {
  return b == nullptr ? 0 : static_cast<size_t>(b->pos - b->start);
}

size_t writeBuffer(TBuffer* b, const void* data, size_t length) {
  if (b == nullptr || data == nullptr) return 0;
  const size_t n = length < resOfBuffer(b) ? length : resOfBuffer(b);
  if (n > 0) std::memcpy(b->pos, data, n);
  b->pos += n;
  return n;
}

size_t writeBufferAuto(TBuffer* b, const void* data, size_t length) {
  if (b == nullptr || (data == nullptr && length > 0)) return 0;
  if (!ensureRoom(b, length)) return 0;
  if (length > 0) std::memcpy(b->pos, data, length);
  b->pos += length;
  return length;
}

size_t insertBufferAuto(TBuffer* b, const void* data, size_t length, size_t position) {
  if (b == nullptr || (data == nullptr && length > 0)) return 0;
  if (length == 0 || position > usedOfBuffer(b) || !ensureRoom(b, length)) return 0;
  // Computed only after ensureRoom, which may have moved the block.
  uint8_t* at = b->start + position;
  // The ranges can overlap, so memmove is required: inserting 2 bytes at 3 with 10 written shifts
  // 7 bytes up.
  std::memmove(at + length, at, static_cast<size_t>(b->pos - at));
  if (length > 0) std::memcpy(at, data, length);
  b->pos += length;
  return length;
}

bool reserveBuffer(TBuffer* b, size_t length) { return b != nullptr && ensureRoom(b, length); }

}  // namespace ovx
