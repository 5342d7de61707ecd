// Merge and split of multi-template containers.
#include <cstring>
#include <vector>

#include "template/container.h"

namespace ovx::tpl {
namespace {

constexpr size_t kCountAt = 10, kKindAt = 20, kKindLen = 4;
constexpr size_t kSubHeader = 5;  // index at 2, 12-bit big-endian length at 3-4
constexpr int kMaxSubTemplates = 255;

// The high four bits of the length are the low half of byte 3; the upper half is ignored. Bytes
// 0x12 0x34 give 0x234, or 564, with the 5-byte sub-header included.
size_t subLength(const uint8_t* sub) { return static_cast<size_t>(((sub[3] & 0x0F) << 8) | sub[4]); }

// A plain container whose header and sub-templates lie within its length.
// Fills the sub-template offsets and lengths.
struct Layout {
  size_t length = 0;
  int count = 0;
  size_t offset[kMaxSubTemplates];
  size_t size[kMaxSubTemplates];
};

// Needs the plain form. It walks the sub-templates from the end of the header; bytes left after
// the last one are accepted. On false, `out` may be partly filled.
bool readLayout(const uint8_t* c, size_t cap, Layout& out) {
  if (!hasContainerMagic(c, cap)) return false;
  out.length = containerLength(c, cap);
  // The count is one byte, so it cannot exceed the 255 entries of the arrays.
  out.count = c[kCountAt];
  if (out.length < kContainerHeader || out.length > cap) return false;
  size_t at = kContainerHeader;
  for (int i = 0; i < out.count; ++i) {
    // `at` starts no higher than the length and each accepted size fits in what is left, so this
    // unsigned subtraction cannot wrap.
    if (out.length - at < kSubHeader) return false;
    const size_t n = subLength(c + at);
    if (n < kSubHeader || n > out.length - at) return false;
    out.offset[i] = at;
    out.size[i] = n;
    at += n;
  }
  return true;
}

// `kind` must not point into `h`, which is cleared before the kind bytes are copied. A length of
// 300 is stored as 1, 44.
void writeHeader(uint8_t* h, const uint8_t* kind, size_t length, int count) {
  std::memset(h, 0, kContainerHeader);
  std::memcpy(h, "TLKV58", 6);
  h[8] = static_cast<uint8_t>(length >> 8);
  h[9] = static_cast<uint8_t>(length & 0xFF);
  h[kCountAt] = static_cast<uint8_t>(count);
  h[16] = 0xC5;
  h[18] = 0xC5;
  std::memcpy(h + kKindAt, kind, kKindLen);
}

void rescramble(const ContainerRef* in, int count) {
  for (int i = 0; i < count; ++i)
    if (in[i].data) encodeContainer(in[i].data, in[i].cap);
}

// Expects decoded inputs and builds the result in `work`, so a failure part-way leaves the
// caller's output untouched. The first container sets the kind, and one that differs fails the
// whole merge.
int mergeSeveral(const ContainerRef* in, int count, std::vector<uint8_t>& work) {
  Layout layout;
  const uint8_t* kind = in[0].data + kKindAt;
  size_t total = kContainerHeader;
  int subs = 0;
  work.assign(kMergeArea, 0);
  for (int k = 0; k < count; ++k) {
    if (!readLayout(in[k].data, in[k].cap, layout)) return 0;
    if (std::memcmp(in[k].data + kKindAt, kind, kKindLen) != 0) return 0;
    for (int i = 0; i < layout.count; ++i) {
      if (subs >= kMaxSubTemplates || layout.size[i] > kMergeArea - total) return 0;
      std::memcpy(work.data() + total, in[k].data + layout.offset[i], layout.size[i]);
      // Indexes run on across the inputs: containers of two and three sub-templates come out
      // numbered 0 to 4.
      work[total + 2] = static_cast<uint8_t>(subs++);
      total += layout.size[i];
    }
  }
  writeHeader(work.data(), kind, total, subs);
  return static_cast<int>(total);
}

}  // namespace

int mergeContainers(const ContainerRef* in, int count, uint8_t* out, size_t outCap) {
  if (in == nullptr || out == nullptr || count <= 0) return 0;
  // Every entry is checked before any is decoded, so a bad argument returns with the inputs
  // unchanged.
  for (int i = 0; i < count; ++i)
    if (in[i].data == nullptr || in[i].cap < kContainerHeader) return 0;
  for (int i = 0; i < count; ++i) decodeContainer(in[i].data, in[i].cap);
  for (int i = 0; i < count; ++i) {
    if (!hasContainerMagic(in[i].data, in[i].cap)) {
      rescramble(in, count);
      return 0;
    }
  }
  // A single input needs no rebuilding. It is scrambled again first, so the copy is already in the
  // form handed out; its length can still be read because bytes 8 and 9 are the same in both
  // forms.
  if (count == 1) {
    rescramble(in, count);
    const size_t len = containerLength(in[0].data, in[0].cap);
    if (len < kContainerHeader || len > in[0].cap || len > outCap) return 0;
    std::memcpy(out, in[0].data, len);
    return static_cast<int>(len);
  }
  std::vector<uint8_t> work;
  const int total = mergeSeveral(in, count, work);
  if (total == 0 || static_cast<size_t>(total) > outCap) {
    rescramble(in, count);
    return 0;
  }
  std::memcpy(out, work.data(), static_cast<size_t>(total));
  encodeContainer(out, outCap);  // refuses results over the scrambler's limit: left plain
  rescramble(in, count);
  return total;
}

int splitContainer(ContainerRef in, uint8_t* const* outs, int maxOuts, size_t outCap,
                   int* outCount, int* outLengths) {
  if (in.data == nullptr || outs == nullptr || in.cap < kContainerHeader) return 0;
  decodeContainer(in.data, in.cap);
  Layout layout;
  if (!readLayout(in.data, in.cap, layout) || layout.count == 0) {
    encodeContainer(in.data, in.cap);
    return 0;
  }
  // Work on a plain copy; the caller's container goes back to its scrambled form.
  std::vector<uint8_t> plain(in.data, in.data + layout.length);
  encodeContainer(in.data, in.cap);
  // The input has been scrambled again by now, so a lone sub-template is passed on by copying the
  // whole container as it stands.
  if (layout.count == 1) {
    if (maxOuts < 1 || outs[0] == nullptr || layout.length > outCap) return 0;
    std::memcpy(outs[0], in.data, layout.length);
    if (outLengths) outLengths[0] = static_cast<int>(layout.length);
    if (outCount) *outCount = 1;
    return 1;
  }
  if (layout.count > maxOuts) return 0;
  // All outputs are checked before the first is written, so a short or null one does not leave a
  // partial set.
  for (int i = 0; i < layout.count; ++i)
    if (outs[i] == nullptr || layout.size[i] + kContainerHeader > outCap) return 0;
  const uint8_t* kind = plain.data() + kKindAt;
  for (int i = 0; i < layout.count; ++i) {
    const size_t n = layout.size[i];
    uint8_t* o = outs[i];
    writeHeader(o, kind, n + kContainerHeader, 1);
    std::memcpy(o + kContainerHeader, plain.data() + layout.offset[i], n);
    // Each output holds one sub-template, so its index starts over at 0.
    o[kContainerHeader + 2] = 0;
    // A sub-template under 26 bytes makes a container shorter than 50, which encodeContainer
    // leaves plain.
    encodeContainer(o, n + kContainerHeader);
    if (outLengths) outLengths[i] = static_cast<int>(n + kContainerHeader);
  }
  if (outCount) *outCount = layout.count;
  return layout.count;
}

}  // namespace ovx::tpl
