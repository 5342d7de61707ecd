/*
 * Collects log lines in a vector by registering a static callback as the log sink, with the object
 * itself as the callback's context. One mutex guards the vector, so lines may arrive on another
 * thread while a test reads.
 */
#include "support/log_capture.h"

namespace ovx::test {

LogCapture::LogCapture() { setLogSink(&LogCapture::sink, this); }
LogCapture::~LogCapture() { setLogSink(nullptr, nullptr); }

void LogCapture::sink(LogLevel level, const char* tag, const char* line, void* ctx) {
  auto* self = static_cast<LogCapture*>(ctx);
  std::lock_guard<std::mutex> lock(self->mutex_);
  self->lines_.push_back({level, tag, line});
}

std::vector<LogLine> LogCapture::lines() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Returns a copy, so the caller can walk it while new lines arrive.
  return lines_;
}

std::vector<std::string> LogCapture::matching(const std::string& needle) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> out;
  for (const auto& l : lines_)
    if (l.text.find(needle) != std::string::npos) out.push_back(l.text);
  return out;
}

void LogCapture::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  lines_.clear();
}

}  // namespace ovx::test
