// The Bluetooth bridge: the only way the native side reaches the radio. A
// Java object opens the BLE link; the module writes frame slices to it and
// reads bytes back through the bridge bound here. Until one is bound, writes
// and reads report a lost link, so the module fails cleanly with -308.
#pragma once

#include <cstdint>

namespace ovx {

// Bridge result meaning the Bluetooth connection is gone.
constexpr int kBtBridgeLinkLost = -2;

// What a bridge provides. write/read return a byte count (> 0), 0 or a
// negative value for "nothing this time", or kBtBridgeLinkLost. The JNI
// bridge calls the Java manager object; tests bind a fake.
class BtBridge {
 public:
  virtual ~BtBridge() = default;
  // Writes `count` bytes (one BLE write).
  virtual int write(const uint8_t* data, int count) = 0;
  // Reads at most `size` bytes into `data`.
  virtual int read(uint8_t* data, int size) = 0;
  // Link set-up, release, clearing and polling; the Java manager does this
  // itself, so the defaults do nothing and return 0.
  virtual int init(const char* /*address*/) { return 0; }
  virtual int release() { return 0; }
  virtual int clear() { return 0; }
  // > 0 when data is waiting to be read.
  virtual int select() { return 0; }
};

// Installs `bridge` for the whole process (null unbinds). The caller keeps
// it alive while bound; binding happens while a library loads, before any
// module traffic.
void bindBtBridge(BtBridge* bridge);
BtBridge* boundBtBridge();

// Internal twins of the bridge exports. A bridge that claims more bytes than
// asked for is cut to the request, so callers never index past their data.
int btWrite(const uint8_t* data, int count);
int btRead(uint8_t* data, int size);
int btInit(const char* address);
int btFree();
int btClear();
int btSelect();
// Drops what is waiting: up to 30 rounds of at most 2048 bytes while
// btSelect() reports data.
void clearBtData();

}  // namespace ovx
