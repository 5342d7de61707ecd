// A byte buffer that requests and text answers are built in: borrowed memory
// (never resized or freed) or owned memory that grows on demand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace ovx {

struct TBuffer {
  uint8_t* start = nullptr;
  size_t size = 0;
  uint8_t* pos = nullptr;  // write position
  uint8_t* end = nullptr;  // start + size
  bool borrowed = false;
};

// A buffer over caller memory; null when out of memory.
TBuffer* createRomBuffer(void* memory, size_t size);
// An owned buffer of `size` bytes (0 is allowed); null when out of memory.
TBuffer* createRamBuffer(size_t size);
// Frees owned memory and the record; null is fine.
void freeBuffer(TBuffer* buffer);
// New size of an owned buffer, content kept (cut when shrinking); 0 for a
// borrowed buffer or when memory is short (the buffer is then unchanged).
size_t resizeRamBuffer(TBuffer* buffer, size_t size);
// Bytes left after the write position.
size_t resOfBuffer(const TBuffer* buffer);
// Bytes written so far.
size_t usedOfBuffer(const TBuffer* buffer);
// Appends at most the bytes left; returns the bytes appended.
size_t writeBuffer(TBuffer* buffer, const void* data, size_t length);
// Appends all `length` bytes, growing an owned buffer when short; returns
// `length`, or 0 when the buffer cannot grow (nothing appended).
size_t writeBufferAuto(TBuffer* buffer, const void* data, size_t length);
// Inserts at `position` (at most the bytes written), moving the rest up;
// grows like writeBufferAuto. Returns `length` or 0.
size_t insertBufferAuto(TBuffer* buffer, const void* data, size_t length, size_t position);
// Makes room for `length` more bytes without writing them; false when the
// buffer cannot grow.
bool reserveBuffer(TBuffer* buffer, size_t length);

struct TBufferDeleter {
  void operator()(TBuffer* b) const { freeBuffer(b); }
};
using TBufferPtr = std::unique_ptr<TBuffer, TBufferDeleter>;

}  // namespace ovx
