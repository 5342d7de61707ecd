// Captures the logger's formatted lines for the lifetime of the object.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "runtime/log.h"

namespace ovx::test {

struct LogLine {
  LogLevel level;
  std::string tag;
  std::string text;
};

class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<LogLine> lines() const;
  // Lines whose text contains `needle`.
  std::vector<std::string> matching(const std::string& needle) const;
  bool contains(const std::string& needle) const { return !matching(needle).empty(); }
  void clear();

 private:
  static void sink(LogLevel level, const char* tag, const char* line, void* ctx);
  mutable std::mutex mutex_;
  std::vector<LogLine> lines_;
};

}  // namespace ovx::test
