// ovxctl: a command-line front end over libovx's exported C functions, for
// access-control panels and attendance terminals.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>

#include "app.h"
#include "ovx/log.h"
#include "ovx/version.h"
#include "panel.h"
#include "secrets.h"
#include "terminal.h"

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

// Parent options (--json, --connect, ...) may also follow the verbs.
CLI::App* verb(CLI::App* parent, const char* name, const char* help) {
  CLI::App* sub = parent->add_subcommand(name, help);
  sub->fallthrough();
  return sub;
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

  std::function<int()> run;

  // search
  std::string address, link = "UDP", kind = "all";
  auto* searchCmd = verb(&app, "search", "find panels and terminals by a broadcast on the local network");
  searchCmd->add_option("--address", address, "broadcast address of the panels' network, e.g. 192.168.1.255")
      ->required();
  searchCmd->add_option("--link", link, "communication type (Eth and Ethernet load the comm library libdnudpcomm.so)")->check(CLI::IsMember({"UDP", "Eth", "Ethernet"}))
      ->capture_default_str();
  searchCmd->add_option("--kind", kind, "what to look for")
      ->check(CLI::IsMember({"all", "panel", "terminal"}))
      ->capture_default_str();
  searchCmd->callback([&] { run = [&] { return search(ctx, address, link, kind); }; });

  // panel
  auto* panel = verb(&app, "panel", "an access-control panel");
  panel->require_subcommand(1);
  panel->add_option("--connect", ctx.connect,
                    "connection text, e.g. protocol=TCP,address=192.168.1.201,port=4370,passwd=...")
      ->envname("OVXCTL_CONNECT")
      ->required();
  panel->add_option("--timeout", ctx.timeout, "request time-out in ms (the connection text's \"timeout\")")
      ->check(CLI::Range(1, 3600000));
  panel->add_option("--send-delay", ctx.sendDelay,
                    "ms the library pauses after each send before reading the reply, 0-5000 (the connection text's \"senddelay\"; 50 by default). 0 makes large reads many times faster; slow panels may need the gap")
      ->check(CLI::Range(0, 5000));

  verb(panel, "info", "tables, fields and realtime-log kind of the panel")->callback([&] {
    run = [&] { return panelInfo(ctx); };
  });

  std::string table, fields, filter, rowsSource;
  bool newOnly = false, all = false;
  auto* get = verb(panel, "get", "read the rows of a table");
  get->add_option("TABLE", table, "table name")->required();
  get->add_option("--fields", fields, "fields to read, F1,F2,.. (default all)");
  get->add_option("--filter", filter, "only rows with NAME=VALUE,..");
  get->add_flag("--new", newOnly, "only rows not handed over before");
  get->callback([&] { run = [&] { return panelGet(ctx, table, fields, filter, newOnly); }; });

  auto* count = verb(panel, "count", "count the rows of a table");
  count->add_option("TABLE", table, "table name")->required();
  count->add_option("--filter", filter, "only rows with NAME=VALUE,..");
  count->callback([&] { run = [&] { return panelCount(ctx, table, filter); }; });

  auto* set = verb(panel, "set", "write rows (insert or replace)");
  set->add_option("TABLE", table, "table name")->required();
  set->add_option("--rows", rowsSource, "file of rows, - for standard input (JSON array, name=value lines or CSV)")
      ->required();
  set->callback([&] { run = [&] { return panelSet(ctx, table, rowsSource); }; });

  auto* del = verb(panel, "delete", "delete rows");
  del->add_option("TABLE", table, "table name")->required();
  auto* delRows = del->add_option("--rows", rowsSource, "file of rows to match, - for standard input");
  auto* delFilter = del->add_option("--filter", filter, "rows with NAME=VALUE,..")->excludes(delRows);
  del->add_flag("--all", all, "every row of the table")->excludes(delRows)->excludes(delFilter);
  del->callback([&] { run = [&] { return panelDelete(ctx, table, rowsSource, filter, all); }; });

  std::string names, items;
  auto* param = verb(panel, "param", "device parameters");
  param->require_subcommand(1);
  auto* paramGet = verb(param, "get", "read parameters");
  paramGet->add_option("NAMES", names, "NAME,.. (all when left out)");
  paramGet->callback([&] { run = [&] { return panelParamGet(ctx, names); }; });
  auto* paramSet = verb(param, "set", "write parameters");
  paramSet->add_option("ITEMS", items, "NAME=VALUE,..")->required();
  paramSet->callback([&] { run = [&] { return panelParamSet(ctx, items); }; });

  std::vector<int> controlValues(5, 0);
  std::string controlOptions;
  auto* control = verb(panel, "control", "a control command (operation 1: output P1 door, P2 1 lock / 2 aux, P3 seconds)");
  const char* controlNames[] = {"OP", "P1", "P2", "P3", "P4"};
  for (int i = 0; i < 5; ++i)
    control->add_option(controlNames[i], controlValues[static_cast<size_t>(i)], "0-255")
        ->required()
        ->check(CLI::Range(0, 255));
  control->add_option("OPTIONS", controlOptions, "options text");
  control->callback([&] { run = [&] { return panelControl(ctx, controlValues, controlOptions); }; });

  int doorNumber = 1, doorSeconds = 5;
  auto* door = verb(panel, "door", "doors");
  door->require_subcommand(1);
  auto* doorOpen = verb(door, "open", "open a door's lock");
  doorOpen->add_option("N", doorNumber, "door number")->required()->check(CLI::Range(1, 255));
  doorOpen->add_option("SECONDS", doorSeconds, "seconds open (0 closes, 255 keeps open)")
      ->check(CLI::Range(0, 255))
      ->capture_default_str();
  doorOpen->callback([&] { run = [&] { return panelDoorOpen(ctx, doorNumber, doorSeconds); }; });

  bool follow = false;
  int interval = 1000, maxSeconds = 0;
  auto* rtlog = verb(panel, "rtlog", "the realtime event log");
  rtlog->add_flag("--follow", follow, "keep reading until Ctrl-C or --max-seconds");
  rtlog->add_option("--interval", interval, "ms between reads when following")
      ->check(CLI::Range(10, 3600000))
      ->capture_default_str();
  rtlog->add_option("--max-seconds", maxSeconds, "stop following after this many seconds")
      ->check(CLI::NonNegativeNumber);
  rtlog->callback([&] { run = [&] { return panelRtlog(ctx, follow, interval, maxSeconds); }; });

  std::string fileName, filePath;
  auto* file = verb(panel, "file", "files on the panel");
  file->require_subcommand(1);
  auto* fileGet = verb(file, "get", "download a file");
  fileGet->add_option("NAME", fileName, "file name on the panel")->required();
  fileGet->add_option("-o,--output", filePath, "where to write it (default standard output)");
  fileGet->callback([&] { run = [&] { return panelFileGet(ctx, fileName, filePath); }; });
  auto* filePut = verb(file, "put", "upload a file");
  filePut->add_option("NAME", fileName, "file name on the panel")->required();
  filePut->add_option("PATH", filePath, "local file, - for standard input")->required();
  filePut->callback([&] { run = [&] { return panelFilePut(ctx, fileName, filePath); }; });

  std::string appid;
  auto* appidCmd = verb(panel, "appid", "send an application identifier (1-10 characters)");
  appidCmd->add_option("ID", appid, "identifier")->required();
  appidCmd->callback([&] { run = [&] { return panelAppid(ctx, appid); }; });

  addTerminalVerbs(&app, &ctx, &run);
  addReportVerb(&app, &ctx, &run);
  addDeviceVerbs(&app, &ctx, &run);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    std::ostringstream out, err;
    // --json asked for (anywhere): the usage error as a JSON object too.
    bool jsonAsked = false;
    for (int i = 1; i < argc; ++i) jsonAsked = jsonAsked || std::strcmp(argv[i], "--json") == 0;
    if (jsonAsked && e.get_exit_code() != 0) {
      setJsonErrors(true);
      return fail(kExitUsage, e.what());
    }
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
