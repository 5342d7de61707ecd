// Container split (unscrambling included) and merge of the pieces.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "template/container.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ovx::tpl;
  std::vector<uint8_t> in(data, data + size);
  constexpr int kOuts = 8;
  // Each output is as large as the whole input, and that size is also the limit passed to the
  // split.
  std::vector<std::vector<uint8_t>> bufs(kOuts, std::vector<uint8_t>(size));
  uint8_t* outs[kOuts];
  for (int i = 0; i < kOuts; ++i) outs[i] = bufs[static_cast<size_t>(i)].data();
  int count = 0, lengths[kOuts] = {};
  const int n = splitContainer({in.data(), in.size()}, outs, kOuts, size, &count, lengths);
  if (n <= 0) return 0;
  std::vector<ContainerRef> refs;
  for (int i = 0; i < n; ++i) {
    // Every reported piece must have a length above zero that fits its buffer.
    if (lengths[i] <= 0 || static_cast<size_t>(lengths[i]) > size) __builtin_trap();
    // The refs point into bufs, which must stay alive and unmoved until the merge is done.
    refs.push_back({outs[i], static_cast<size_t>(lengths[i])});
  }
  std::vector<uint8_t> merged(kMergeArea);
  mergeContainers(refs.data(), n, merged.data(), merged.size());
  return 0;
}
