// A per-process scratch folder for the attendance fuzz targets: made with
// mkdtemp on first use, removed with its files at exit. Also keeps the
// library's log quiet, and makes UBSan findings fatal.
#pragma once

#include <cstdint>
#include <string>

namespace ovx::fuzz {

// The folder, ending with '/'.
const std::string& scratchDir();
// Replaces the file `name` in the folder by `n` bytes of `data`; its path.
std::string putFile(const std::string& name, const uint8_t* data, size_t n);

}  // namespace ovx::fuzz
