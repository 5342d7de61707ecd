// The terminal's storage blocks as a backup reads them: the block list
// (command 51) and 64 KiB memory blocks by address (command 111).
#pragma once

#include <cstdint>
#include <map>

#include "terminal_codec.h"

namespace ovx::sim {

struct StorageState {
  term::Bytes blockList;                 // one code per block position
  std::map<uint32_t, term::Bytes> blocks;  // address -> block bytes
};

}  // namespace ovx::sim
