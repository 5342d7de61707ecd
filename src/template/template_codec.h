// Template formats and the feature set, length-aware internal API. The exported
// functions of include/ovx/template.h are thin wrappers over these; callers
// inside the library (the terminal API) should use these with real sizes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ovx/template.h"

namespace ovx::tpl {

using Features = ::_FEATURES;
using BlockedOrients = ::_BLOCKEDORIENTS;

constexpr int kMaxMinutiae = OVX_FEATURE_MAX_MINUTIAE;
constexpr int kMaxSingular = OVX_FEATURE_MAX_SINGULAR;
constexpr int kFieldStride = OVX_FEATURE_FIELD_STRIDE;
constexpr uint8_t kEmptyCell = 255;

// Largest template any header can declare (format 32, 63 minutiae, 3 singular
// points, 63 rows of 63 cells).
constexpr size_t kMaxTemplateRead = OVX_TEMPLATE_MAX_READ;
// Largest template the writers produce (format 33, 512 minutiae, 7 singular
// points, a 32 x 32 field).
constexpr size_t kMaxTemplateSize = OVX_TEMPLATE_MAX_SIZE;
constexpr size_t kMaxFormat32Size = 1024;
// A compressed field: two size bytes and at most one code per cell.
constexpr size_t kMaxCompressedField = 2 + 32 * 32;
constexpr int kFormat33MaxReadMinutiae = 250;

constexpr uint8_t kVersion32 = 32;
constexpr uint8_t kVersion33 = 33;

// Writes the two header bytes: (version OR 0xCA80) little-endian.
void setFlagAndVersion(uint8_t* out, int version);

// Readers. Each returns the bytes consumed (the old format reports 1), or 0
// when the input is not such a template, is truncated or is inconsistent.
// `consumed` (optional) receives the true byte count for every format.
int readTemplate(const uint8_t* in, size_t len, Features& f, size_t* consumed = nullptr);
int readFormat32(const uint8_t* in, size_t len, Features& f, int mode);
int readFormat33(const uint8_t* in, size_t len, Features& f);
int readOldFormat(const uint8_t* in, size_t len, Features& f, size_t* consumed = nullptr);

// Writers. Return the length written, 0 for an unknown version or when the
// result does not fit `cap`. Out-of-range positions are capped in `f`.
int writeFormat32(int mode, bool withRows, Features& f, uint8_t* out, size_t cap);
int writeFormat33(bool withField, Features& f, uint8_t* out, size_t cap);
int writeTemplate(int version, bool withField, Features& f, uint8_t* out, size_t cap);

// Read then rewrite: format 33 with field / format 32 (mode 1, with rows).
int testTemplate41(const uint8_t* in, size_t len, uint8_t* out, size_t cap);
int testTemplate(const uint8_t* in, size_t len, uint8_t* out, size_t cap);

// Rewrites the template in `buf` (holding `len` bytes of input, `cap` bytes of
// room) as format 33 of at most maxLength bytes. New length, 0 on failure.
int setTemplateLength(uint8_t* buf, size_t len, size_t cap, int maxLength);

// Drops the n minutiae farthest from the print's centre.
int delFeature(Features& f, int n);

// Clamped counts of a caller's feature (never index past the arrays).
int minutiaCount(const Features& f);
int singularCount(const Features& f);

void dumpFeature(const Features& f);
void dumpTemplate(const uint8_t* in, size_t len);

}  // namespace ovx::tpl
