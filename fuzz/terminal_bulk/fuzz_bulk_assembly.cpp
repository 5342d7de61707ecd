// Fuzz bytes drive the two assemblies of bulk reads. Direct: an
// announcement, a destination of exactly the caller's capacity, and a run
// of block packets (index, length, intact or damaged) over several passes.
// Buffered: an announcement and fetched bytes, checked by hash and
// expanded into a buffer of exactly the capacity. Nothing may be written
// past either buffer, and a completed transfer must hold every block.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "standalone/engine/bulk_copy.h"
#include "standalone/engine/bulk_hash.h"
#include "standalone/engine/bulk_map.h"
#include "standalone/engine/packet.h"

namespace {

struct Reader {
  const uint8_t* p;
  size_t n;
  uint32_t take(int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes && n > 0; ++i, --n) v |= static_cast<uint32_t>(*p++) << (8 * i);
    return v;
  }
};

void direct(Reader& in) {
  const int32_t total = static_cast<int32_t>(in.take(3)) - 16;      // may be negative
  const int32_t blockSize = static_cast<int32_t>(in.take(2)) - 4;   // may be zero or negative
  const int capacity = static_cast<int>(in.take(3) % (1 << 16));
  std::vector<uint8_t> dest(static_cast<size_t>(capacity));
  ovx::BlockAssembly a;
  const int passes = 1 + static_cast<int>(in.take(1) % 4);
  for (int pass = 0; pass < passes && in.n > 0; ++pass) {
    bool dirty = false;
    const int32_t announced = (in.take(1) & 7) == 0 ? total + 1 : total;
    if (!a.announce(announced, blockSize, &dirty)) return;
    if (a.blocks() > ovx::kMaxTransferBlocks) abort();
    const int count = static_cast<int>(in.take(1));
    for (int i = 0; i < count && in.n > 0; ++i) {
      const uint16_t index = static_cast<uint16_t>(in.take(2));
      const size_t length = in.take(2) % 4096;
      const uint8_t flags = static_cast<uint8_t>(in.take(1));
      const std::vector<uint8_t> payload(length, flags);
      std::vector<uint8_t> packet(ovx::kCmdHdrSize + length);
      if (ovx::buildPacket(packet.data(), static_cast<int>(packet.size()), 1501, index, 1,
                           payload.data(), static_cast<int>(length)) < 0)
        continue;
      if (flags & 1) packet[2] ^= 0x40;  // damaged
      const int len = (flags & 2) ? static_cast<int>(flags % 8) : static_cast<int>(packet.size());
      a.place(packet.data(), len, dest.data(), capacity);
    }
    if (a.complete() && a.blocks() > 0 && a.packetsCounted() == 0 && !a.mapComplete()) abort();
    a.mergePass();
  }
  std::vector<uint8_t> map(static_cast<size_t>(std::min<size_t>(in.n, 64)));
  for (auto& m : map) m = static_cast<uint8_t>(in.take(1) & 1);
  ovx::checkFullData2(map.data(), map.data(), static_cast<int>(map.size()));
}

void buffered(Reader& in) {
  uint8_t head[ovx::kBufferedInfoSize];
  for (auto& b : head) b = static_cast<uint8_t>(in.take(1));
  ovx::BufferedCopyInfo info;
  if (!ovx::parseBufferedCopyInfo(head, sizeof(head), &info)) return;
  info.transferSize &= 0xFFFFF;
  info.fullSize &= 0x3FFFF;
  const int capacity = static_cast<int>(in.take(3) % (1 << 18));
  const int64_t fetch = ovx::bufferedFetchSize(info, capacity);
  if (fetch < 0) return;
  if (fetch > static_cast<int64_t>(in.n)) info.transferSize = static_cast<int32_t>(in.n);
  const int fetched = std::min<int>(info.transferSize, static_cast<int>(in.n));
  std::vector<uint8_t> packed(in.p, in.p + fetched);
  // The hash taken in pieces (as a copy is hashed while it lands) is the
  // hash of the whole.
  ovx::DataHasher pieces;
  const size_t cut = static_cast<size_t>(fetched) / 3;
  pieces.update(packed.data(), cut);
  pieces.update(packed.data() + cut, static_cast<size_t>(fetched) - cut);
  if (pieces.value() != ovx::dataHash(packed.data(), static_cast<size_t>(fetched))) abort();
  std::vector<uint8_t> out(static_cast<size_t>(capacity));
  if (!info.compressed) {
    if (fetched > capacity) abort();  // an uncompressed copy lands in place
    return;
  }
  const int n = ovx::expandBufferedCopy(info, packed.data(), fetched, out.data(), capacity);
  if (n != 0 && n != info.fullSize) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  Reader in{data + 1, size - 1};
  if (data[0] & 1)
    buffered(in);
  else
    direct(in);
  return 0;
}
