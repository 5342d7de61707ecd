// Splitting the caller's request texts: lines, tab-separated entries,
// name=value pairs.
#pragma once

#include <string_view>
#include <vector>

namespace ovx {

struct TextEntry {
  std::string_view name;
  std::string_view value;
  bool hasValue = false;
};

// Non-empty tab-separated entries of one line.
std::vector<TextEntry> splitEntries(std::string_view line);
// Non-empty lines (CR, LF or CR LF ended).
std::vector<std::string_view> splitLines(std::string_view text);

}  // namespace ovx
