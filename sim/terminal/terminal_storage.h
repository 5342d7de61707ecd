// The terminal's storage blocks as a backup reads them: the block list
// (command 51) and 64 KiB memory blocks by address (command 111); the
// report data sets (commands 35-37).
#pragma once

#include <cstdint>
#include <map>

#include "terminal_codec.h"

namespace ovx::sim {

struct StorageState {
  term::Bytes blockList;                 // one code per block position
  int blockListCount = -1;               // count byte sent; -1: the list's own
  std::map<uint32_t, term::Bytes> blocks;  // address -> block bytes
  std::map<uint16_t, term::Bytes> reportSets;  // 35 rules, 36 departments, 37 shifts
};

}  // namespace ovx::sim
