// Whole-terminal files over the terminal API: backup and restore of its
// storage, firmware updates, and the attendance report written as HTML
// from the terminal's logs, users, departments, shifts and rules.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ovx/terminal_api.h"
#include "progress.h"
#include "terminal.h"
#include "terminal_api_shared.h"
#include "timetext.h"
#include "verbs.h"

namespace ovxctl {
namespace {

// ---------------------------------------------------------------- backup, restore, firmware

struct FileOptions {
  std::string path;
  bool yes = false;
};

int backup(const Context& ctx, const FileOptions& o) {
  // The image holds users and their passwords: readable by its owner only.
  const int fd = ::open(o.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return fail(kExitUsage, "cannot write " + o.path + ": " + std::strerror(errno));
  ApiHandle api;
  int rc = openApi(ctx, &api);
  if (rc == kExitOk) {
    progressBegin();
    X_SetDownloadProcessCallBack(api.handle, onProgress);
    const int result = X_BackupData(api.handle, fd);
    progressEnd();
    rc = result == 1 ? kExitOk : failApi("backup", "X_BackupData", result);
  }
  const bool closed = ::close(fd) == 0;
  if (rc != kExitOk || !closed) {
    ::unlink(o.path.c_str());
    return rc != kExitOk ? rc : fail(kExitUsage, "cannot write " + o.path);
  }
  struct stat st {};
  ::stat(o.path.c_str(), &st);
  if (ctx.format == Format::Human)
    std::printf("backup of %lld bytes written to %s\n", static_cast<long long>(st.st_size), o.path.c_str());
  else
    done(ctx, "", static_cast<long long>(st.st_size));
  return kExitOk;
}

int restore(const Context& ctx, const FileOptions& o) {
  if (!o.yes) return fail(kExitUsage, "restore: replaces all of the terminal's data with " + o.path + "; give --yes");
  const int fd = ::open(o.path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(kExitUsage, "cannot read " + o.path + ": " + std::strerror(errno));
  ApiHandle api;
  int rc = openApi(ctx, &api);
  if (rc == kExitOk) {
    const int result = X_RestoreData(api.handle, fd);
    rc = result == 1 ? kExitOk : failApi("restore", "X_RestoreData", result);
  }
  ::close(fd);
  if (rc == kExitOk) done(ctx, "terminal restored from " + o.path, 1);
  return rc;
}

int firmware(const Context& ctx, const FileOptions& o) {
  if (::access(o.path.c_str(), R_OK) != 0) return fail(kExitUsage, "cannot read " + o.path + ": " + std::strerror(errno));
  if (!o.yes) return fail(kExitUsage, "firmware: replaces the terminal's firmware with " + o.path + "; give --yes");
  ApiHandle api;
  if (int rc = openApi(ctx, &api)) return rc;
  const int rc = X_UpdateFirmware(api.handle, o.path.c_str());
  if (rc == 4)
    return failApi("firmware " + o.path, "X_UpdateFirmware", rc,
                   "refused: not for this terminal, not newer, short or a wrong checksum");
  if (rc != 1) return failApi("firmware " + o.path, "X_UpdateFirmware", rc);
  done(ctx, "firmware " + o.path + " sent", rc);
  return kExitOk;
}

// ---------------------------------------------------------------- batch

constexpr size_t kTemplateArea = 32768;  // the largest template

// One change of a batch file: a user written or deleted, or a template of
// one of a user's fingers added or deleted.
struct BatchUser {
  bool remove = false;
  int pin2 = 0, privilege = 0, group = 1;
  bool enabled = true;
  std::string name, password;
  long long card = 0;
  int finger = -1;  // 0-9: a template entry
  std::vector<unsigned char> tmpl;  // its bytes, zero-padded (templates carry no length)
};

// A template file's bytes, followed by a template area of zeros so that a
// damaged one cannot be read past.
bool readTemplateFile(const std::string& path, std::vector<unsigned char>* out, std::string* error) {
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (!in) {
    *error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  out->assign(kTemplateArea + 1, 0);
  const size_t n = std::fread(out->data(), 1, out->size(), in);
  std::fclose(in);
  if (n == 0 || n > kTemplateArea) {
    *error = path + (n == 0 ? std::string(" is empty") : " is larger than " + std::to_string(kTemplateArea) + " bytes");
    return false;
  }
  out->resize(n + kTemplateArea, 0);
  return true;
}

// A JSON array of changes: {"pin2": 42, "name": "Ann", "card": 10203099,
// "privilege": 0, "password": "123", "group": 1, "enabled": true}, or
// {"pin2": 43, "delete": true}; templates {"pin2": 42, "finger": 3,
// "template": "FILE"} (a file as "templates get" writes it), or
// {"pin2": 42, "finger": 3, "delete": true}.
bool parseBatch(const std::string& text, std::vector<BatchUser>* out, std::string* error) {
  const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_array()) {
    *error = "a JSON array of users";
    return false;
  }
  size_t n = 0;
  for (const auto& e : j) {
    ++n;
    const std::string at = "entry " + std::to_string(n) + ": ";
    if (!e.is_object() || !e.contains("pin2") || !e["pin2"].is_number_integer()) {
      *error = at + "an object with a numeric \"pin2\"";
      return false;
    }
    BatchUser u;
    const long long pin2 = e["pin2"].get<long long>();
    if (pin2 < 1 || pin2 > INT32_MAX) {
      *error = at + "pin2 out of range";
      return false;
    }
    u.pin2 = static_cast<int>(pin2);
    u.remove = e.value("delete", false);
    if (e.contains("finger") || e.contains("template")) {
      for (const auto& item : e.items())
        if (item.key() != "pin2" && item.key() != "finger" && item.key() != "template" && item.key() != "delete") {
          *error = at + "a template entry has pin2, finger and template (or delete) only";
          return false;
        }
      const nlohmann::json& finger = e.contains("finger") ? e["finger"] : nlohmann::json();
      if (!finger.is_number_integer() || finger.get<long long>() < 0 || finger.get<long long>() > 9) {
        *error = at + "a template entry needs a finger 0-9";
        return false;
      }
      u.finger = finger.get<int>();
      if (!u.remove) {
        if (!e.contains("template") || !e["template"].is_string() || e["template"].get<std::string>().empty()) {
          *error = at + "a template entry names its template file (or has \"delete\": true)";
          return false;
        }
        std::string why;
        if (!readTemplateFile(e["template"].get<std::string>(), &u.tmpl, &why)) {
          *error = at + why;
          return false;
        }
      }
      out->push_back(std::move(u));
      continue;
    }
    u.name = e.value("name", "");
    u.password = e.value("password", "");
    u.privilege = e.value("privilege", 0);
    u.group = e.value("group", 1);
    u.enabled = e.value("enabled", true);
    u.card = e.value("card", 0LL);
    if (u.name.size() > 8 || u.password.size() > 5 || u.privilege < 0 || u.privilege > 3 || u.group < 0 ||
        u.group > 255 || u.card < 0 || u.card >= (1LL << 40)) {
      *error = at + "name at most 8 bytes, password 5, privilege 0-3, group 0-255, card below 2^40";
      return false;
    }
    out->push_back(std::move(u));
  }
  return true;
}

struct BatchOptions {
  std::string path;
  bool overwrite = false;
};

int batch(const Context& ctx, const BatchOptions& o) {
  std::string text;
  {
    std::FILE* in = o.path == "-" ? stdin : std::fopen(o.path.c_str(), "rb");
    if (!in) return fail(kExitUsage, "cannot read " + o.path + ": " + std::strerror(errno));
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0 && text.size() < (64u << 20)) text.append(buf, n);
    if (in != stdin) std::fclose(in);
  }
  std::vector<BatchUser> users;
  std::string error;
  if (!parseBatch(text, &users, &error)) return fail(kExitUsage, "batch: " + o.path + ": " + error);
  ApiHandle api;
  if (int rc = openApi(ctx, &api)) return rc;
  int width = 0;
  X_GetPINWidth(api.handle, &width);
  int rc = X_BeginBatchUpdate(api.handle, o.overwrite ? 1 : 0);
  if (rc != 1) return failApi("batch", "X_BeginBatchUpdate", rc);
  for (const BatchUser& u : users) {
    const char* function = nullptr;
    if (u.finger >= 0) {
      function = u.remove ? "X_DelUserTmp" : "X_SetUserTmp";
      rc = u.remove ? X_DelUserTmp(api.handle, u.pin2, u.finger) : X_SetUserTmp(api.handle, u.pin2, u.finger, u.tmpl.data());
    } else {
      const std::array<char, 5> card = cardBytes(u.card);
      function = u.remove ? "X_DelUser" : "X_SetUserInfo";
      rc = u.remove ? X_DelUser(api.handle, u.pin2)
                    : X_SetUserInfo(api.handle, 0, u.name.c_str(), u.privilege, u.enabled ? 1 : 0,
                                    u.password.c_str(), card.data(), u.pin2, u.group, nullptr);
    }
    if (rc != 1) {
      X_CancelBatchUpdate(api.handle);
      const std::string what = "batch " + std::string(u.finger >= 0 ? "template " : "user ") + std::to_string(u.pin2) +
                               (u.finger >= 0 ? " " + std::to_string(u.finger) : "");
      return failApi(what, function, rc, rc == -3 ? "template not readable" : apiResultName(rc));
    }
  }
  rc = X_BatchUpdate(api.handle);
  // The update leaves the terminal disabled (it takes no punches): enabled
  // again whatever came of it.
  const int enabled = X_EnableDevice(api.handle);
  if (rc != 1) return failApi("batch", "X_BatchUpdate", rc);
  if (enabled != 1) return failApi("batch sent; enabling the terminal again", "X_EnableDevice", enabled);
  done(ctx, std::to_string(users.size()) + " changes sent in one batch", static_cast<long long>(users.size()));
  return kExitOk;
}

// ---------------------------------------------------------------- report

struct ReportOptions {
  std::string from, to, type, path, title, user;
};

// A scratch directory for the data files the report is made from, removed
// with what it holds.
struct ScratchDir {
  std::string path;
  std::vector<std::string> files;
  bool make() {
    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/ovxctl-report.XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back(0);
    if (!::mkdtemp(buf.data())) return false;
    path = buf.data();
    return true;
  }
  std::string file(const std::string& name) {
    files.push_back(path + "/" + name);
    return files.back();
  }
  ~ScratchDir() {
    if (path.empty()) return;
    for (const auto& f : files) ::unlink(f.c_str());
    ::rmdir(path.c_str());  // fails (and is left) if the report engine wrote more there
  }
};

// Saves a held set; a set the terminal does not have becomes an empty file.
int saveSet(void* handle, const std::string& path, int type, const char* what) {
  const int rc = X_SSR_SaveDate(handle, path.c_str(), type);
  if (rc == 1) return kExitOk;
  if (rc != 0) return failApi(std::string("report: saving the ") + what, "X_SSR_SaveDate", rc);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f) std::fclose(f);
  return kExitOk;
}

int report(const Context& ctx, const ReportOptions& o) {
  DateTime from, to;
  if (!parseDateTime(o.from, false, &from))
    return fail(kExitUsage, "report: --from \"" + o.from + "\" is not a date (YYYY-MM-DD, 2000-2099)");
  if (!parseDateTime(o.to, true, &to))
    return fail(kExitUsage, "report: --to \"" + o.to + "\" is not a date (YYYY-MM-DD, 2000-2099)");
  if (formatDateTime(to) < formatDateTime(from)) return fail(kExitUsage, "report: --to is before --from");
  if (o.user.size() > 24) return fail(kExitUsage, "report: a user id has at most 24 characters");
  // The report engine does not tell a page it could not write from one it
  // wrote: the path is tried first, and a page made here for nothing goes.
  const bool existed = ::access(o.path.c_str(), F_OK) == 0;
  const int page = ::open(o.path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (page < 0) return fail(kExitUsage, "cannot write " + o.path + ": " + std::strerror(errno));
  ::close(page);
  struct NewPage {
    const std::string& path;
    bool remove;
    ~NewPage() {
      if (remove) ::unlink(path.c_str());
    }
  } made{o.path, !existed};
  const int type = o.type == "punches" ? 1 : o.type == "abnormity" ? 2 : 3;
  // The calculation behind the abnormity and statistics reports takes the
  // period's end as the start of its last day and adds that day itself;
  // the punch sheet lists the days up to the end as given.
  if (type != 1) to.hour = to.minute = to.second = 0;
  ScratchDir dir;
  if (!dir.make()) return fail(kExitUsage, std::string("report: no scratch directory: ") + std::strerror(errno));
  const std::string logs = dir.file("att.dat"), users = dir.file("user.dat"), rules = dir.file("rules.dat"),
                    depts = dir.file("dept.dat"), shifts = dir.file("class.dat");
  ApiHandle api;
  if (int rc = openApi(ctx, &api)) return rc;
  int width = 0;
  X_GetPINWidth(api.handle, &width);
  progressBegin();
  X_SetDownloadProcessCallBack(api.handle, onProgress);
  int rc = X_ReadLog(api.handle, 1);
  progressEnd();
  if (rc != 1 && rc != 0) return failApi("report: the attendance log", "X_ReadLog", rc);
  if (int e = saveSet(api.handle, logs, 1, "attendance log")) return e;
  rc = X_ReadUserInfo(api.handle);
  if (rc != 1 && rc != 0) return failApi("report: the users", "X_ReadUserInfo", rc);
  if (int e = saveSet(api.handle, users, 2, "users")) return e;
  // Rules, departments and shifts: terminals without them refuse (0).
  struct Set {
    int (*read)(void*);
    const char* function;
    const std::string& path;
    int type;
    const char* what;
  } sets[] = {{X_SSR_ReadAttRule, "X_SSR_ReadAttRule", rules, 3, "rules"},
              {X_SSR_ReadDPT, "X_SSR_ReadDPT", depts, 4, "departments"},
              {X_SSR_ReadTurn, "X_SSR_ReadTurn", shifts, 5, "shifts"}};
  for (const Set& s : sets) {
    rc = s.read(api.handle);
    if (rc != 1 && rc != 0) return failApi(std::string("report: the ") + s.what, s.function, rc);
    if (int e = saveSet(api.handle, s.path, rc == 1 ? s.type : 0, s.what)) return e;
  }
  const std::string title =
      o.title.empty() ? o.type + " " + formatDateTime(from).substr(0, 10) + " - " + formatDateTime(to).substr(0, 10)
                      : o.title;
  rc = X_SSR_OutPutHtml(api.handle, o.user.c_str(), logs.c_str(), users.c_str(), depts.c_str(), shifts.c_str(),
                        from.year, from.month, from.day, from.hour, from.minute, from.second, to.year, to.month,
                        to.day, to.hour, to.minute, to.second, o.path.c_str(), (dir.path + "/").c_str(),
                        rules.c_str(), type, title.c_str());
  if (rc == 0) return failApi("report", "X_SSR_OutPutHtml", rc, "store busy, no users, or no such user");
  if (rc != 1) return failApi("report", "X_SSR_OutPutHtml", rc);
  made.remove = false;
  if (ctx.format == Format::Human)
    std::printf("%s report written to %s\n", o.type.c_str(), o.path.c_str());
  else
    printTable(stdout, Table{{"type", "path"}, {{o.type, o.path}}}, ctx.format);
  return kExitOk;
}

}  // namespace

void addBatchVerb(CLI::App* term, Context* ctx, std::function<int()>* run);

void addTerminalFileVerbs(CLI::App* term, Context* ctx, std::function<int()>* run) {
  auto bo = std::make_shared<FileOptions>();
  auto* backupCmd = addVerb(term, "backup", "save the terminal's storage to a file (readable by you only)");
  backupCmd->add_option("FILE", bo->path, "image file to write")->required();
  backupCmd->callback([=] { *run = [=] { return backup(*ctx, *bo); }; });
  auto ro = std::make_shared<FileOptions>();
  auto* restoreCmd = addVerb(term, "restore", "replace all of the terminal's data with a backup image");
  restoreCmd->add_option("FILE", ro->path, "image file")->required();
  restoreCmd->add_flag("--yes", ro->yes, "really replace the terminal's data");
  restoreCmd->callback([=] { *run = [=] { return restore(*ctx, *ro); }; });
  auto fo = std::make_shared<FileOptions>();
  auto* fwCmd = addVerb(term, "firmware", "update the terminal's firmware from a firmware file");
  fwCmd->add_option("FILE", fo->path, "firmware file")->required();
  fwCmd->add_flag("--yes", fo->yes, "really replace the firmware");
  fwCmd->callback([=] { *run = [=] { return firmware(*ctx, *fo); }; });
  addBatchVerb(term, ctx, run);
}

void addBatchVerb(CLI::App* term, Context* ctx, std::function<int()>* run) {
  auto o = std::make_shared<BatchOptions>();
  auto* cmd = addVerb(term, "batch",
                   "write and delete users and templates in one transfer (needs firmware of Ver 5.11 or later, "
                   "which the library reads on serial links only)");
  cmd->add_option("FILE", o->path,
                  "JSON array: {\"pin2\": 42, \"name\": .., \"card\": .., \"privilege\": .., \"password\": .., "
                  "\"group\": .., \"enabled\": ..}, {\"pin2\": 43, \"delete\": true}, "
                  "{\"pin2\": 42, \"finger\": 3, \"template\": \"FILE\"} or {\"pin2\": 42, \"finger\": 3, "
                  "\"delete\": true}; - for standard input")
      ->required();
  cmd->add_flag("--overwrite", o->overwrite, "template adds replace existing ones");
  cmd->callback([=] { *run = [=] { return batch(*ctx, *o); }; });
}

void addReportVerb(CLI::App* app, Context* ctx, std::function<int()>* run) {
  auto o = std::make_shared<ReportOptions>();
  auto* cmd = addVerb(app, "report", "an attendance report of a terminal, written as HTML");
  cmd->add_option("--connect", ctx->connect, "the terminal's connection text (as for ovxctl terminal)")
      ->envname("OVXCTL_TERMINAL")
      ->required();
  cmd->add_option("--timeout", ctx->timeout, "command time-out in ms")->check(CLI::Range(1, 3600000));
  cmd->add_option("--from", o->from, "first day, YYYY-MM-DD")->required();
  cmd->add_option("--to", o->to, "last day, YYYY-MM-DD")->required();
  cmd->add_option("--type", o->type, "abnormity, statistics or punches")
      ->required()
      ->check(CLI::IsMember({"abnormity", "statistics", "punches"}));
  cmd->add_option("-o,--output", o->path, "the HTML file to write")->required();
  cmd->add_option("--title", o->title, "title of the report (default: type and days)");
  cmd->add_option("--user", o->user, "one user's report (text id); default every user");
  cmd->callback([=] { *run = [=] { return report(*ctx, *o); }; });
}

}  // namespace ovxctl
