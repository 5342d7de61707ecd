// Headless Chromium for tests that open a page as a person would: find the
// browser, run it bounded in time, take the rendered DOM and a screenshot.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ovx::test {

// The browser: $OVX_CHROMIUM, else chromium or chromium-browser on PATH.
std::optional<std::string> findChromium();

struct RunResult {
  bool finished = false;  // exited by itself within the time
  int status = -1;        // waitpid status
  std::string out;        // standard output
};

// Runs args[0] with args, standard error to /dev/null, killed (with its
// process group) when it runs past timeoutMs.
RunResult runBounded(const std::vector<std::string>& args, int timeoutMs);

struct RenderedPage {
  bool domFinished = false, shotFinished = false;
  std::string dom;         // the DOM after rendering (--dump-dom)
  std::string screenshot;  // the PNG bytes, empty when none was written
};

// Opens the local page `page` in headless Chromium twice: once for the DOM,
// once for a screenshot written to `png` (window width x height). A fresh
// profile beside the screenshot each time, removed after; nothing but the
// page is fetched.
RenderedPage renderPage(const std::string& browser, const std::string& page,
                        const std::string& png, int width = 1200, int height = 700,
                        int timeoutMs = 60000);

}  // namespace ovx::test
