/*
 * Cuts request text into string_view pieces that point into the caller's memory and copy nothing,
 * so that text must outlive the returned vectors.
 */
#include "dorn/dorn_request_text.h"

namespace ovx {

std::vector<TextEntry> splitEntries(std::string_view line) {
  std::vector<TextEntry> out;
  size_t at = 0;
  while (at <= line.size()) {
    size_t next = line.find('\t', at);
    if (next == std::string_view::npos) next = line.size();
    const std::string_view raw = line.substr(at, next - at);
    if (!raw.empty()) {
      // Only the first '=' separates: "a=b=c" gives name "a" and value "b=c".
      const size_t eq = raw.find('=');
      if (eq == std::string_view::npos)
        out.push_back(TextEntry{raw, {}, false});
      else
        out.push_back(TextEntry{raw.substr(0, eq), raw.substr(eq + 1), true});
    }
    // After the last entry this makes `at` size + 1, which ends the loop.
    at = next + 1;
  }
  return out;
}

std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> out;
  size_t at = 0;
  while (at < text.size()) {
    size_t next = text.find_first_of("\r\n", at);
    if (next == std::string_view::npos) next = text.size();
    if (next > at) out.push_back(text.substr(at, next - at));
    // For CR LF the LF then starts an empty piece, which the check above drops.
    at = next + 1;
  }
  return out;
}

}  // namespace ovx
