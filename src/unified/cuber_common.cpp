// What both device kinds share: the terminal engine codes reported in the
// panel client's terms, and the lock byte of a panel's door-status word.
#include "unified/cuber.h"

namespace ovx {

// Authentication refused reads as the panel's communication key refused,
// a link that did not open as the panel's module that did not open.
const ErrnoPair errno_map[3] = {{-6, -14}, {-2, -203}, {-8, -307}};

int mapStandaloneError(int code) {
  for (const ErrnoPair& pair : errno_map) {
    if (pair.standalone == code) return pair.unified;
  }
  return code;
}

int SelectLockByte(uint32_t word, int lock) {
  if (lock >= 1 && lock <= 4) return static_cast<int>((word >> (8 * (lock - 1))) & 0xFFu);
  return static_cast<int>(word);
}

}  // namespace ovx
