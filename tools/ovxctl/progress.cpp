#include "progress.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>

#include "app.h"

namespace ovxctl {
namespace {

struct Progress {
  std::atomic<long long> total{0};
  std::chrono::steady_clock::time_point start;
  bool enabled = false;
  bool shown = false;
};
Progress g_progress;

}  // namespace

void progressBegin() {
  g_progress.total.store(0);
  g_progress.enabled = isatty(fileno(errOut())) != 0;
  g_progress.shown = false;
  g_progress.start = std::chrono::steady_clock::now();
}

void onProgress(int phase, int value) {
  if (phase == 0) {
    g_progress.total.store(value);
    return;
  }
  const long long total = g_progress.total.load();
  if (!g_progress.enabled || total <= 0 || value < 0) return;
  if (std::chrono::steady_clock::now() - g_progress.start < std::chrono::seconds(1)) return;
  const int width = 30;
  const long long done = std::min<long long>(value, total);
  const int filled = static_cast<int>(done * width / total);
  std::fprintf(errOut(), "\rreading [%s%s] %3lld%%  %lld / %lld bytes", std::string(filled, '#').c_str(),
               std::string(width - filled, '.').c_str(), done * 100 / total, done, total);
  std::fflush(errOut());
  g_progress.shown = true;
}

void progressEnd() {
  if (g_progress.shown) std::fprintf(errOut(), "\n");
  g_progress.shown = false;
  g_progress.enabled = false;
}

}  // namespace ovxctl
