/*
 * Prints results to standard output and errors to a stream of their own. A library failure goes
 * from failCode through failureLine to fail, which scrubs the line before printing it and hands
 * back the exit code for the caller to return.
 */
#include "app.h"

#include <cstdio>

#include "codes.h"
#include "secrets.h"

namespace ovxctl {

int g_errFd = -1;  // set before the library loads (main.cpp)

std::FILE* errOut() {
  // Built once, at the first call, so g_errFd must have its final value by then; if fdopen fails,
  // stderr serves instead.
  static std::FILE* out = [] {
    std::FILE* f = g_errFd >= 0 ? fdopen(g_errFd, "w") : nullptr;
    if (f) setvbuf(f, nullptr, _IOLBF, 0);
    return f;
  }();
  return out ? out : stderr;
}

int fail(int code, const std::string& line) {
  std::fprintf(errOut(), "%s\n", scrubbed(line).c_str());
  return code;
}

int failCode(const std::string& what, const char* function, int code) {
  return fail(kExitDevice, failureLine(what, function, code));
}

void done(const Context& ctx, const std::string& message, long long value) {
  if (ctx.format == Format::Json)
    std::printf("{\"result\": %lld}\n", value);
  else if (ctx.format == Format::Csv)
    std::printf("result\n%lld\n", value);
  else
    std::printf("%s\n", message.c_str());
}

}  // namespace ovxctl
