// ovxctl: a command-line front end over libovx's exported C functions, for
// access-control panels and attendance terminals.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "app.h"
#include "ovx/log.h"
#include "ovx/version.h"
#include "secrets.h"
#include "verbs.h"

namespace {

using namespace ovxctl;

// The library logs under the tag "OVX" from its first load on, before main()
// runs (it announces its comm modules while it loads). Its log control is
// safe to call before its initialisers have run, so a preinit function sets
// the level and, with OVXCTL_LOG set (to anything but 0; "debug" for every
// line), routes the lines to standard error as "OVX <level>: <line>";
// otherwise the library writes none at all.
// Preinit functions run before getenv() works: read the environment they
// are handed.
const char* envValue(char** envp, const char* name) {
  const size_t n = std::strlen(name);
  for (char** e = envp; e != nullptr && *e != nullptr; ++e)
    if (std::strncmp(*e, name, n) == 0 && (*e)[n] == '=') return *e + n + 1;
  return nullptr;
}

bool libraryLogWanted(const char* value) { return value && *value && std::strcmp(value, "0") != 0; }

const char* levelName(int level) {
  switch (level) {
    case OVX_LOG_DEBUG: return "debug";
    case OVX_LOG_INFO: return "info";
    case OVX_LOG_WARN: return "warning";
    default: return "error";
  }
}

void libraryLine(int level, const char* tag, const char* line, void*) {
  std::fprintf(stderr, "%s %s: %s\n", tag, levelName(level), line);
}

void steerLibraryLog(int, char**, char** envp) {
  const char* keep = envValue(envp, "OVXCTL_LOG");
  if (!libraryLogWanted(keep)) {
    ovx_set_log_level(OVX_LOG_SILENT);
    return;
  }
  ovx_set_log_level(std::strcmp(keep, "debug") == 0 ? OVX_LOG_DEBUG : OVX_LOG_INFO);
  ovx_set_log_callback(libraryLine, nullptr);
}
__attribute__((section(".preinit_array"), used)) void (*const kSteerLibraryLog)(int, char**, char**) = steerLibraryLog;

// The parser reports a verb it does not know as a missing one: the words
// left over after the deepest verb it took name what was typed instead.
// Empty when a verb was simply left out.
std::string unknownVerbLine(const CLI::App& app, const CLI::ParseError& e) {
  if (e.get_name() != "RequiredError" || std::string(e.what()) != "A subcommand is required") return "";
  const CLI::App* at = &app;
  std::string path = "ovxctl";
  for (;;) {
    const auto parsed = at->get_subcommands();
    if (parsed.empty()) break;
    at = parsed.back();
    path += " " + at->get_name();
  }
  for (const auto& word : app.remaining(true))
    if (!word.empty() && word[0] != '-')
      return path + ": unknown verb \"" + word + "\" (see " + path + " --help)";
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) noteSecrets(argv[i]);

  CLI::App app{"ovxctl: access-control panels and attendance terminals from the command line"};
  app.require_subcommand(1);
  app.fallthrough();
  app.set_version_flag("--version", std::string("ovxctl ") + ovx_version(), "the library's version");
  Context ctx;
  bool json = false, csv = false;
  auto* jsonFlag = app.add_flag("--json", json, "output as JSON");
  app.add_flag("--csv", csv, "output as CSV")->excludes(jsonFlag);

  Action run;
  addSearchVerb(&app, &ctx, &run);
  addPanelVerbs(&app, &ctx, &run);
  addTerminalVerbs(&app, &ctx, &run);
  addReportVerb(&app, &ctx, &run);
  addDeviceVerbs(&app, &ctx, &run);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const std::string unknown = unknownVerbLine(app, e);
    std::ostringstream out, err;
    // --json asked for (anywhere): the usage error as a JSON object too.
    bool jsonAsked = false;
    for (int i = 1; i < argc; ++i) jsonAsked = jsonAsked || std::strcmp(argv[i], "--json") == 0;
    if (jsonAsked && e.get_exit_code() != 0) {
      setJsonErrors(true);
      return fail(kExitUsage, unknown.empty() ? e.what() : unknown);
    }
    if (!unknown.empty()) return fail(kExitUsage, unknown);
    const int rc = app.exit(e, out, err);
    std::fputs(out.str().c_str(), stdout);
    if (!err.str().empty()) std::fputs(scrubbed(err.str()).c_str(), errOut());
    return rc == 0 ? kExitOk : kExitUsage;
  }
  ctx.format = json ? Format::Json : csv ? Format::Csv : Format::Human;
  setJsonErrors(json);
  if (!run) return fail(kExitUsage, "nothing to do (see --help)");
  return run();
}
