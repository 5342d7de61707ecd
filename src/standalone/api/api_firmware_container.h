// The update-file container: a text of name=value lines with the payload
// as numbered hexadecimal lines ("Data0=", "Data1=", ...). Parsing works on
// the text in memory and is bounded everywhere: lines are read in pieces
// of at most 3999 characters, the declared length is capped, and no line
// decodes past the declared length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ovx {

constexpr size_t kContainerLinePiece = 3999;          // a 4000-byte line buffer with its zero
constexpr int64_t kContainerMaxPayload = 0x4600000;   // the largest transfer a terminal takes
constexpr size_t kContainerMaxText = 256u << 20;      // container files read whole, at most this
constexpr size_t kUpdateHeaderSize = 200;             // header text of a plain update file, with zero

// What a firmware container gives for a terminal: the payload when it is
// whole, checked and newer than the terminal's firmware.
struct FirmwareImage {
  std::vector<uint8_t> payload;
  std::string version;      // the last version line's value as written
  int64_t length = 0;       // declared payload length (0 when not seen)
  bool usable = false;
};

// `hasOS`: the terminal has an OS (only "XEM200_FirmwareVersion=" lines
// apply); `current`: its normalised firmware version.
FirmwareImage parseFirmwareContainer(const char* text, size_t size, int hasOS,
                                     const char* current);

// A plain update file: its second line, the length line and the checksum
// line joined into the header, and the payload (declared length, zero
// filled where the data lines fall short; the checksum is not checked).
struct UpdateFileImage {
  std::string header;       // at most kUpdateHeaderSize - 1 characters
  std::vector<uint8_t> payload;
  int64_t length = 0;
};
UpdateFileImage parseUpdateFile(const char* text, size_t size);

// Reads a whole file (at most kContainerMaxText bytes) as bytes; false when
// it cannot be opened or read, or is larger.
bool readWholeFile(const char* path, std::vector<char>* out, size_t limit);

}  // namespace ovx
