#include "app.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "codes.h"
#include "secrets.h"

namespace ovxctl {

std::FILE* errOut() { return stderr; }

namespace {
bool g_jsonErrors = false;
}

void setJsonErrors(bool on) { g_jsonErrors = on; }

int fail(int code, const std::string& line) {
  if (g_jsonErrors) {
    const nlohmann::ordered_json e = {{"error", scrubbed(line)}};
    std::fprintf(errOut(), "%s\n", e.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace).c_str());
  } else {
    std::fprintf(errOut(), "%s\n", scrubbed(line).c_str());
  }
  return code;
}

int failLine(int exit, const std::string& line, const char* function, int result, const std::string& name) {
  if (!g_jsonErrors) return fail(exit, line);
  const nlohmann::ordered_json e = {{"error", scrubbed(line)}, {"function", function}, {"code", result}, {"name", scrubbed(name)}};
  std::fprintf(errOut(), "%s\n", e.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace).c_str());
  return exit;
}

int failCode(const std::string& what, const char* function, int code) {
  return failLine(kExitDevice, failureLine(what, function, code), function, code, panelCodeName(code));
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
