// The exported template functions: thin, non-throwing wrappers that bound the
// length-less C signatures by the formats' own maxima (see ovx/template.h).
#include <new>
#include <vector>

#include "ovx/template.h"
#include "template/container.h"
#include "template/orient_codec.h"
#include "template/template_codec.h"

using namespace ovx::tpl;

namespace {

// Exceptions must not cross the C boundary, so whatever f throws becomes onError. The result type
// is taken from f itself, which is why callers wrapping a void function return a dummy 0 from
// their lambda.
template <typename F>
auto guarded(F&& f, decltype(f()) onError) noexcept -> decltype(f()) {
  try {
    return f();
  } catch (...) {
    return onError;
  }
}

// A container's extent as its own header states it, within what merge and
// split support; 0 when it states none.
size_t statedContainerSize(const uint8_t* c) {
  const size_t len = containerLength(c, 10);
  // Both bounds are inclusive, and a length outside them becomes 0 instead of being clamped.
  return len >= kContainerHeader && len <= kMergeArea ? len : 0;
}

}  // namespace

extern "C" {

// Nonzero means success but is not always a length: the old format reports 1.
int RidgelTemplateToFeature41(const unsigned char* tpl, _FEATURES* feature) {
  if (tpl == nullptr || feature == nullptr) return 0;
  return readTemplate(tpl, kMaxTemplateRead, *feature);
}

// Goes straight to the format 32 reader, without the header dispatch of RidgelTemplateToFeature41.
int RidgelTemplateToFeature(const unsigned char* tpl, _FEATURES* feature, int mode) {
  if (tpl == nullptr || feature == nullptr) return 0;
  return readFormat32(tpl, kMaxTemplateRead, *feature, mode);
}

int OldRidgelTemplateToFeature(const unsigned char* tpl, _FEATURES* feature) {
  if (tpl == nullptr || feature == nullptr) return 0;
  return readOldFormat(tpl, kMaxTemplateRead, *feature);
}

// Accepts version 32 only; version 33 has to go through RidgelFeatureToTemplate41. The caller must
// provide kMaxFormat32Size bytes at out, and feature is not const because the writer may cap its
// positions.
int RidgelFeatureToTemplate(int mode, int withRows, int version, _FEATURES* feature,
                            unsigned char* out) {
  if (version != kVersion32 || feature == nullptr) return 0;
  return writeFormat32(mode, withRows != 0, *feature, out, kMaxFormat32Size);
}

// The flag selects the orientation field for version 33 and the rows for version 32. The caller
// must provide room for kMaxTemplateSize bytes, since that is the only bound the writer gets.
int RidgelFeatureToTemplate41(int withField, int version, _FEATURES* feature, unsigned char* out) {
  if (feature == nullptr) return 0;
  return guarded([&] { return writeTemplate(version, withField != 0, *feature, out, kMaxTemplateSize); },
                 0);
}

int RidgelTemplateLength(const unsigned char* tpl) {
  if (tpl == nullptr) return 0;
  _FEATURES scratch;
  return readTemplate(tpl, kMaxTemplateRead, scratch);
}

// Rewrites in place, so the result may use no more than maxLength bytes: a limit of 400 gives a
// cap of 400, and a huge one stops at kMaxTemplateSize. Values of zero or less are refused before
// the cast, which would turn a negative into a very large size.
int SetRidgelTemplateLen(unsigned char* tpl, int maxLength) {
  if (tpl == nullptr || maxLength <= 0) return 0;
  const size_t cap = static_cast<size_t>(maxLength) < kMaxTemplateSize
                         ? static_cast<size_t>(maxLength) : kMaxTemplateSize;
  return guarded([&] { return setTemplateLength(tpl, kMaxTemplateRead, cap, maxLength); }, 0);
}

int TestTemplate41(const unsigned char* tpl, unsigned char* out) {
  if (tpl == nullptr || out == nullptr) return 0;
  return guarded([&] { return testTemplate41(tpl, kMaxTemplateRead, out, kMaxTemplateSize); }, 0);
}

int TestTemplate(const unsigned char* tpl, unsigned char* out) {
  if (tpl == nullptr || out == nullptr) return 0;
  return testTemplate(tpl, kMaxTemplateRead, out, kMaxFormat32Size);
}

int DelFeature(_FEATURES* feature, int n) {
  if (feature == nullptr) return 0;
  return delFeature(*feature, n);
}

// Returns the position after the written bytes, so a result equal to out means nothing was
// encoded. The caller needs 2 + 32 * 32 = 1026 bytes of room.
unsigned char* CompressBO(const _BLOCKEDORIENTS* field, unsigned char* out) {
  if (field == nullptr || out == nullptr) return out;
  return out + guarded([&] { return compressBO(*field, out, kMaxCompressedField); }, size_t{0});
}

// Returning in unchanged signals failure; an invalid and a truncated field look the same here
// because no status is requested.
const unsigned char* DecompressBO(const unsigned char* in, _BLOCKEDORIENTS* field) {
  if (in == nullptr || field == nullptr) return in;
  return in + decompressBO(in, kMaxCompressedField, *field);
}

// The exported order is length, then values; the internal function takes them the other way round.
int CompressBOLine(int previous, int length, const unsigned char* values, unsigned char* out) {
  return guarded([&] { return compressBOLine(previous, values, length, out); }, 0);
}

int ReversFeature(_FEATURES*) { return 1; }

void DumpFeature(const _FEATURES* feature) {
  if (feature == nullptr) return;
  guarded([&] { dumpFeature(*feature); return 0; }, 0);
}

void DumpTemplate(const unsigned char* tpl) {
  if (tpl == nullptr) return;
  guarded([&] { dumpTemplate(tpl, kMaxTemplateRead); return 0; }, 0);
}

int RIDGEL_MERGE_TEMPLATE(unsigned char** containers, int count, unsigned char* out) {
  if (containers == nullptr || out == nullptr || count <= 0) return 0;
  return guarded(
      [&] {
        // The vector is built inside the guard so that a failed allocation returns 0. A single
        // null container fails the whole merge.
        std::vector<ContainerRef> refs(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
          if (containers[i] == nullptr) return 0;
          // A container that states no usable size is still passed on, with size 0.
          refs[static_cast<size_t>(i)] = {containers[i], statedContainerSize(containers[i])};
        }
        return mergeContainers(refs.data(), count, out, kMergeArea);
      },
      0);
}

// Only container and outs are checked here; outCount and outLengths are handed on as given, null
// included.
int RIDGEL_SPLIT_TEMPLATE(unsigned char* container, unsigned char** outs, int* outCount,
                          int* outLengths) {
  if (container == nullptr || outs == nullptr) return 0;
  const size_t size = statedContainerSize(container);
  return guarded(
      [&] {
        return splitContainer({container, size}, outs, 255, size, outCount, outLengths);
      },
      0);
}

}  // extern "C"
