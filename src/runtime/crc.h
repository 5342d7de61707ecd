// Table-driven CRCs shared by the frame layers: CRC-16/ARC (Dorn frame,
// Bluetooth module) and the IEEE 802.3 CRC-32 (Dorn transfers).
#pragma once

#include <cstddef>
#include <cstdint>

namespace ovx {

// CRC-16/ARC: reflected polynomial 0xA001, initial value 0, no final XOR.
std::uint16_t crc16Byte(std::uint16_t crc, std::uint8_t byte);
// Continues a CRC-16 from `crc` over `len` bytes (null data with len 0 is fine).
std::uint16_t crc16i(std::uint16_t crc, const void* data, std::size_t len);
inline std::uint16_t crc16(const void* data, std::size_t len) { return crc16i(0, data, len); }

// IEEE 802.3 CRC-32 (reflected 0xEDB88320, init 0xFFFFFFFF, final complement);
// an empty run gives 0.
std::uint32_t crc32(const void* data, std::size_t len);
// Incremental form: crc32Update(crc32Update(0, a), b) == crc32(a ++ b).
std::uint32_t crc32Update(std::uint32_t crc, const void* data, std::size_t len);

}  // namespace ovx
