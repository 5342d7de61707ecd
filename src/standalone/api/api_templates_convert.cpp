// Template measuring, size limiting, format conversion, merge and split for
// callers, over the bounded converters.
#include <cstring>
#include <vector>

#include "ovx/template.h"
#include "ovx/terminal_api.h"
#include "runtime/log.h"
#include "standalone/api/api_results.h"
#include "template/template_codec.h"

namespace {

constexpr int kConvertedMinimum = 50;  // a conversion must give more bytes than this
constexpr int kShrinkLow = 101;
constexpr int kShrinkHigh = 2047;

template <typename F>
int guarded(F&& body) noexcept {
  try {
    return body();
  } catch (...) {
    OVX_LOGE("template conversion: unexpected failure\n");
    return ovx::kApiBadArgument;
  }
}

}  // namespace

extern "C" {

OVX_API int X_FPTempLength(const unsigned char* tmp, int* length) {
  return guarded([&] {
    if (tmp == nullptr || length == nullptr) return ovx::kApiBadArgument;
    ovx::tpl::Features scratch;
    const int n = ovx::tpl::readTemplate(tmp, ovx::tpl::kMaxTemplateRead, scratch);
    if (n <= 0) return ovx::kApiBadArgument;
    *length = n;
    return ovx::kApiOk;
  });
}

OVX_API int X_SetFPTempLength(unsigned char* tmp, int newLength) {
  return guarded([&] {
    return SetRidgelTemplateLen(tmp, newLength) > 0 ? ovx::kApiOk : ovx::kApiBadArgument;
  });
}

OVX_API int X_FPTempConvert(const unsigned char* tmp, unsigned char* out, int* length) {
  return guarded([&] {
    if (tmp == nullptr || out == nullptr || length == nullptr) return ovx::kApiBadArgument;
    std::vector<uint8_t> work(ovx::tpl::kMaxFormat32Size);
    const int n = ovx::tpl::testTemplate(tmp, ovx::tpl::kMaxTemplateRead, work.data(), work.size());
    if (n <= kConvertedMinimum || static_cast<size_t>(n) > work.size()) return ovx::kApiBadArgument;
    std::memcpy(out, work.data(), static_cast<size_t>(n));
    *length = n;
    return ovx::kApiOk;
  });
}

OVX_API int X_FPTempConvertNew(const unsigned char* tmp, unsigned char* out, int* length) {
  return guarded([&] {
    if (tmp == nullptr || out == nullptr || length == nullptr) return ovx::kApiBadArgument;
    std::vector<uint8_t> work(ovx::tpl::kMaxTemplateSize);
    int n = ovx::tpl::testTemplate41(tmp, ovx::tpl::kMaxTemplateRead, work.data(), work.size());
    if (n <= kConvertedMinimum || static_cast<size_t>(n) > work.size()) return ovx::kApiBadArgument;
    const int wanted = *length;
    if (wanted >= kShrinkLow && wanted <= kShrinkHigh && wanted < n) {
      n = ovx::tpl::setTemplateLength(work.data(), static_cast<size_t>(n), work.size(), wanted);
      if (n <= 0 || n > wanted) return ovx::kApiBadArgument;
    }
    std::memcpy(out, work.data(), static_cast<size_t>(n));
    *length = n;
    return ovx::kApiOk;
  });
}

OVX_API int X_MergeTemplate(unsigned char** templates, int count, unsigned char* out) {
  return guarded([&] { return RIDGEL_MERGE_TEMPLATE(templates, count, out); });
}

OVX_API int X_SplitTemplate(unsigned char* data, unsigned char** templates, int* count,
                            int* sizes) {
  return guarded([&] { return RIDGEL_SPLIT_TEMPLATE(data, templates, count, sizes); });
}

}  // extern "C"
