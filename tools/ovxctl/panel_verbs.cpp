// The command line of the panel verbs: one options struct per verb, handed
// to the verb's function in panel.cpp.
#include <memory>
#include <string>
#include <vector>

#include "panel.h"
#include "verbs.h"

namespace ovxctl {
namespace {

struct GetOptions {
  std::string table, fields, filter;
  bool newOnly = false;
};
struct CountOptions {
  std::string table, filter;
};
struct SetOptions {
  std::string table, rows;
};
struct DeleteOptions {
  std::string table, rows, filter;
  bool all = false;
};
struct ControlOptions {
  std::vector<int> values = std::vector<int>(5, 0);
  std::string options;
};
struct DoorOpenOptions {
  int door = 1, seconds = 5;
};
struct RtlogOptions {
  bool follow = false;
  int intervalMs = 1000, maxSeconds = 0;
};
struct FileOptions {
  std::string name, path;
};

void addTableVerbs(CLI::App* panel, Context* ctx, Action* run) {
  auto g = std::make_shared<GetOptions>();
  auto* get = addVerb(panel, "get", "read the rows of a table");
  get->add_option("TABLE", g->table, "table name")->required();
  get->add_option("--fields", g->fields, "fields to read, F1,F2,.. (default all)");
  get->add_option("--filter", g->filter, "only rows with NAME=VALUE,..");
  get->add_flag("--new", g->newOnly, "only rows not handed over before");
  get->callback([=] { *run = [=] { return panelGet(*ctx, g->table, g->fields, g->filter, g->newOnly); }; });

  auto c = std::make_shared<CountOptions>();
  auto* count = addVerb(panel, "count", "count the rows of a table");
  count->add_option("TABLE", c->table, "table name")->required();
  count->add_option("--filter", c->filter, "only rows with NAME=VALUE,..");
  count->callback([=] { *run = [=] { return panelCount(*ctx, c->table, c->filter); }; });

  auto s = std::make_shared<SetOptions>();
  auto* set = addVerb(panel, "set", "write rows (insert or replace)");
  set->add_option("TABLE", s->table, "table name")->required();
  set->add_option("--rows", s->rows, "file of rows, - for standard input (JSON array, name=value lines or CSV)")
      ->required();
  set->callback([=] { *run = [=] { return panelSet(*ctx, s->table, s->rows); }; });

  auto d = std::make_shared<DeleteOptions>();
  auto* del = addVerb(panel, "delete", "delete rows");
  del->add_option("TABLE", d->table, "table name")->required();
  auto* delRows = del->add_option("--rows", d->rows, "file of rows to match, - for standard input");
  auto* delFilter = del->add_option("--filter", d->filter, "rows with NAME=VALUE,..")->excludes(delRows);
  del->add_flag("--all", d->all, "every row of the table")->excludes(delRows)->excludes(delFilter);
  del->callback([=] { *run = [=] { return panelDelete(*ctx, d->table, d->rows, d->filter, d->all); }; });
}

void addParamVerbs(CLI::App* panel, Context* ctx, Action* run) {
  auto* param = addVerb(panel, "param", "device parameters");
  param->require_subcommand(1);
  auto names = std::make_shared<std::string>();
  auto* get = addVerb(param, "get", "read parameters");
  get->add_option("NAMES", *names, "NAME,.. (all when left out)");
  get->callback([=] { *run = [=] { return panelParamGet(*ctx, *names); }; });
  auto items = std::make_shared<std::string>();
  auto* set = addVerb(param, "set", "write parameters");
  set->add_option("ITEMS", *items, "NAME=VALUE,..")->required();
  set->callback([=] { *run = [=] { return panelParamSet(*ctx, *items); }; });
}

void addControlVerbs(CLI::App* panel, Context* ctx, Action* run) {
  auto c = std::make_shared<ControlOptions>();
  auto* control =
      addVerb(panel, "control", "a control command (operation 1: output P1 door, P2 1 lock / 2 aux, P3 seconds)");
  const char* names[] = {"OP", "P1", "P2", "P3", "P4"};
  for (size_t i = 0; i < 5; ++i)
    control->add_option(names[i], c->values[i], "0-255")->required()->check(CLI::Range(0, 255));
  control->add_option("OPTIONS", c->options, "options text");
  control->callback([=] { *run = [=] { return panelControl(*ctx, c->values, c->options); }; });

  auto o = std::make_shared<DoorOpenOptions>();
  auto* door = addVerb(panel, "door", "doors");
  door->require_subcommand(1);
  auto* open = addVerb(door, "open", "open a door's lock");
  open->add_option("N", o->door, "door number")->required()->check(CLI::Range(1, 255));
  open->add_option("SECONDS", o->seconds, "seconds open (0 closes, 255 keeps open)")
      ->check(CLI::Range(0, 255))
      ->capture_default_str();
  open->callback([=] { *run = [=] { return panelDoorOpen(*ctx, o->door, o->seconds); }; });

  auto r = std::make_shared<RtlogOptions>();
  auto* rtlog = addVerb(panel, "rtlog", "the realtime event log");
  rtlog->add_flag("--follow", r->follow, "keep reading until Ctrl-C or --max-seconds");
  rtlog->add_option("--interval", r->intervalMs, "ms between reads when following")
      ->check(CLI::Range(10, 3600000))
      ->capture_default_str();
  rtlog->add_option("--max-seconds", r->maxSeconds, "stop following after this many seconds")
      ->check(CLI::NonNegativeNumber);
  rtlog->callback([=] { *run = [=] { return panelRtlog(*ctx, r->follow, r->intervalMs, r->maxSeconds); }; });
}

void addFileVerbs(CLI::App* panel, Context* ctx, Action* run) {
  auto* file = addVerb(panel, "file", "files on the panel");
  file->require_subcommand(1);
  auto g = std::make_shared<FileOptions>();
  auto* get = addVerb(file, "get", "download a file");
  get->add_option("NAME", g->name, "file name on the panel")->required();
  get->add_option("-o,--output", g->path, "where to write it (default standard output)");
  get->callback([=] { *run = [=] { return panelFileGet(*ctx, g->name, g->path); }; });
  auto p = std::make_shared<FileOptions>();
  auto* put = addVerb(file, "put", "upload a file");
  put->add_option("NAME", p->name, "file name on the panel")->required();
  put->add_option("PATH", p->path, "local file, - for standard input")->required();
  put->callback([=] { *run = [=] { return panelFilePut(*ctx, p->name, p->path); }; });

  auto appid = std::make_shared<std::string>();
  auto* cmd = addVerb(panel, "appid", "send an application identifier (1-10 characters)");
  cmd->add_option("ID", *appid, "identifier")->required();
  cmd->callback([=] { *run = [=] { return panelAppid(*ctx, *appid); }; });
}

}  // namespace

void addPanelVerbs(CLI::App* app, Context* ctx, Action* run) {
  auto* panel = addVerb(app, "panel", "an access-control panel");
  panel->require_subcommand(1);
  panel->add_option("--connect", ctx->connect,
                    "connection text, e.g. protocol=TCP,address=192.168.1.201,port=4370,passwd=...")
      ->envname("OVXCTL_CONNECT")
      ->required();
  panel->add_option("--timeout", ctx->timeout, "request time-out in ms (the connection text's \"timeout\")")
      ->check(CLI::Range(1, 3600000));
  panel->add_option("--send-delay", ctx->sendDelay,
                    "ms the library pauses after each send before reading the reply, 0-5000 (the connection text's "
                    "\"senddelay\"; 50 by default). 0 makes large reads many times faster; slow panels may need the "
                    "gap")
      ->check(CLI::Range(0, 5000));

  addVerb(panel, "info", "tables, fields and realtime-log kind of the panel")->callback([=] {
    *run = [=] { return panelInfo(*ctx); };
  });
  addTableVerbs(panel, ctx, run);
  addParamVerbs(panel, ctx, run);
  addControlVerbs(panel, ctx, run);
  addFileVerbs(panel, ctx, run);
}

}  // namespace ovxctl
