// Fingerprint templates and faces over the terminal API: listed, downloaded
// to files, uploaded from files and deleted.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "ovx/terminal_api.h"
#include "progress.h"
#include "terminal.h"
#include "terminal_api_shared.h"
#include "terminal_ids.h"
#include "verbs.h"

namespace ovxctl {
namespace {

constexpr int kTemplateArea = 32768;  // the largest template
constexpr int kFaceArea = 131072;     // the largest face
constexpr int kFingers = 10;
constexpr int kMaxUsers = 70000;

// A file's bytes, zero-padded: templates carry no length of their own
// beside their header, so a short or damaged file cannot be read past.
bool readFile(const std::string& path, size_t max, std::vector<unsigned char>* out, size_t* size, std::string* error) {
  std::FILE* in = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
  if (!in) {
    *error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  out->assign(max + 1, 0);
  *size = std::fread(out->data(), 1, out->size(), in);
  if (in != stdin) std::fclose(in);
  if (*size == 0 || *size > max) {
    *error = path + ": " + (*size == 0 ? std::string("empty") : "larger than " + std::to_string(max) + " bytes");
    return false;
  }
  out->resize(max + kTemplateArea, 0);
  return true;
}

// ---------------------------------------------------------------- templates

// The users' ids first: a user-table download forgets a held template set.
int textTemplateUsers(void* handle, std::vector<std::string>* users) {
  const int read = X_ReadUserInfo(handle);
  if (read == -1 || read == -2) return failApi("templates list", "X_ReadUserInfo", read);
  for (int i = 0; read == 1 && i < kMaxUsers; ++i) {
    int pin = 0, privilege = 0, enabled = 0, card = 0, group = 0, zones[4] = {};
    char id[kMaxUserIdBytes + 1] = {}, name[32] = {}, password[16] = {};
    if (SSR_X_GetUserInfo(handle, &pin, id, name, &privilege, &enabled, password, &card, &group, zones) != 1) break;
    users->push_back(cText(id, sizeof id));
  }
  return kExitOk;
}

int numberTemplateUsers(void* handle, std::vector<std::string>* users) {
  const int read = X_ReadUserInfo(handle);
  if (read == -1 || read == -2) return failApi("templates list", "X_ReadUserInfo", read);
  for (int i = 0; read == 1 && i < kMaxUsers; ++i) {
    int pin = 0, privilege = 0, enabled = 0, pin2 = 0, group = 0, zones[4] = {};
    char name[16] = {}, password[16] = {}, card[8] = {};
    const int rc = X_GetUserInfo(handle, &pin, name, &privilege, &enabled, password, card, &pin2, &group, zones);
    if (rc != 1) break;
    users->push_back(std::to_string(pin2 ? pin2 : pin));
  }
  return kExitOk;
}

int templatesList(const Context& ctx) {
  ApiHandle api;
  if (int rc = openApi(ctx, &api)) return rc;
  UserIds ids;
  if (int rc = userIds(api.handle, "templates list", &ids)) return rc;
  if (!ids.text) {
    int width = 0;
    X_GetPINWidth(api.handle, &width);
  }
  std::vector<std::string> users;
  if (int rc = ids.text ? textTemplateUsers(api.handle, &users) : numberTemplateUsers(api.handle, &users)) return rc;
  progressBegin();
  X_SetDownloadProcessCallBack(api.handle, onProgress);
  const int rc = X_ReadTempData(api.handle);
  progressEnd();
  if (rc != 1 && rc != 0) return failApi("templates list", "X_ReadTempData", rc);
  Table t{columnsFor(ctx, {"user", "finger", "bytes"}), {}};
  std::vector<unsigned char> buffer(kTemplateArea, 0);
  for (size_t u = 0; rc == 1 && u < users.size(); ++u)
    for (int finger = 0; finger < kFingers; ++finger) {
      int length = kTemplateArea;
      const int got = ids.text ? SSR_X_QueryUserTemp(api.handle, users[u].c_str(), finger, buffer.data(), &length)
                               : X_QueryUserTemp(api.handle, std::stoi(users[u]), finger, buffer.data(), &length);
      if (got != 1) continue;
      t.rows.push_back({users[u], std::to_string(finger), std::to_string(length)});
    }
  printTable(stdout, t, ctx.format);
  return kExitOk;
}

struct TemplateOptions {
  std::string user;
  int finger = 0;
  std::string path;
};

std::string templateName(const std::string& user, const TemplateOptions& o) {
  return user + " " + std::to_string(o.finger);
}

// Connects and finds how the terminal names users; *number is the user
// number on terminals of user numbers. Returns an exit code.
int openForTemplate(const Context& ctx, const std::string& what, const TemplateOptions& o, ApiHandle* api,
                    UserIds* ids, int* number) {
  if (int bad = checkUserId(what, o.user)) return bad;
  if (int rc = openApi(ctx, api)) return rc;
  if (int rc = userIds(api->handle, what, ids)) return rc;
  if (ids->text) return kExitOk;
  if (int bad = userNumber(what, o.user, number)) return bad;
  return knownUserNumber(api->handle, what + " " + templateName(std::to_string(*number), o), *number);
}

int templatesGet(const Context& ctx, const TemplateOptions& o) {
  if (o.path.empty() && isatty(STDOUT_FILENO)) return fail(kExitUsage, "templates get: give -o PATH, or redirect the output");
  ApiHandle api;
  UserIds ids;
  int user = 0;
  if (int rc = openForTemplate(ctx, "templates get", o, &api, &ids, &user)) return rc;
  const std::string name = templateName(ids.text ? o.user : std::to_string(user), o);
  const char* function = ids.text ? "SSR_X_GetUserTmp" : "X_GetUserTmp";
  std::vector<unsigned char> buffer(kTemplateArea, 0);
  int length = kTemplateArea;
  const int rc = ids.text ? SSR_X_GetUserTmp(api.handle, o.user.c_str(), o.finger, buffer.data(), &length)
                          : X_GetUserTmp(api.handle, user, o.finger, buffer.data(), &length);
  if (rc == 0) return failApi("templates get " + name, function, rc, "no such template");
  if (rc != 1) return failApi("templates get " + name, function, rc);
  return writeDownload(ctx, "templates get", o.path, buffer, length);
}

std::string uploadRefusal(int rc) {
  switch (rc) {
    case 0: return "no such user";
    case -3: return "template not readable";
    case -4: return "storage full";
    case -5: return "bad argument";
    default: return apiResultName(rc);
  }
}

int templatesPut(const Context& ctx, const TemplateOptions& o) {
  std::vector<unsigned char> data;
  size_t size = 0;
  std::string error;
  if (!readFile(o.path, kTemplateArea, &data, &size, &error)) return fail(kExitUsage, "templates put: " + error);
  ApiHandle api;
  UserIds ids;
  int user = 0;
  if (int rc = openForTemplate(ctx, "templates put", o, &api, &ids, &user)) return rc;
  const std::string name = templateName(ids.text ? o.user : std::to_string(user), o);
  const int rc = ids.text ? SSR_X_SetUserTmp(api.handle, o.user.c_str(), o.finger, data.data())
                          : X_SetUserTmp(api.handle, user, o.finger, data.data());
  if (rc != 1)
    return failApi("templates put " + name, ids.text ? "SSR_X_SetUserTmp" : "X_SetUserTmp", rc, uploadRefusal(rc));
  done(ctx, "template " + name + " written (" + std::to_string(size) + " bytes read)", rc);
  return kExitOk;
}

int templatesDelete(const Context& ctx, const TemplateOptions& o) {
  ApiHandle api;
  UserIds ids;
  int user = 0;
  if (int rc = openForTemplate(ctx, "templates delete", o, &api, &ids, &user)) return rc;
  const std::string name = templateName(ids.text ? o.user : std::to_string(user), o);
  const char* function = ids.text ? "SSR_X_DelUserTmp" : "X_DelUserTmp";
  const int rc = ids.text ? SSR_X_DelUserTmp(api.handle, o.user.c_str(), o.finger)
                          : X_DelUserTmp(api.handle, user, o.finger);
  if (rc == 0) return failApi("templates delete " + name, function, rc, "no such template");
  if (rc != 1) return failApi("templates delete " + name, function, rc);
  done(ctx, "template " + name + " deleted", rc);
  return kExitOk;
}

// ---------------------------------------------------------------- faces

struct FaceOptions {
  std::string user;
  int index = 0;
  int maxIndex = 15;
  std::string path;
};

std::string faceName(const FaceOptions& o) { return o.user + " " + std::to_string(o.index); }

bool badUserId(const std::string& id) { return id.empty() || id.size() > kMaxUserIdBytes; }

int facesList(const Context& ctx, const FaceOptions& o) {
  if (badUserId(o.user)) return fail(kExitUsage, "faces list: a user id has 1-24 characters");
  ApiHandle api;
  if (int rc = openApi(ctx, &api)) return rc;
  Table t{columnsFor(ctx, {"user", "index", "bytes"}), {}};
  std::vector<unsigned char> buffer(kFaceArea, 0);
  for (int i = 0; i <= o.maxIndex; ++i) {
    int length = kFaceArea;
    const int rc = X_GetUserFace(api.handle, o.user.c_str(), i, buffer.data(), &length);
    if (rc == 0) continue;
    if (rc != 1) return failApi("faces list " + o.user, "X_GetUserFace", rc);
    t.rows.push_back({o.user, std::to_string(i), std::to_string(length)});
  }
  printTable(stdout, t, ctx.format);
  return kExitOk;
}

int facesGet(const Context& ctx, const FaceOptions& o) {
  if (badUserId(o.user)) return fail(kExitUsage, "faces get: a user id has 1-24 characters");
  if (o.path.empty() && isatty(STDOUT_FILENO)) return fail(kExitUsage, "faces get: give -o PATH, or redirect the output");
  ApiHandle api;
  if (int rc = openApi(ctx, &api)) return rc;
  std::vector<unsigned char> buffer(kFaceArea, 0);
  int length = kFaceArea;
  const int rc = X_GetUserFace(api.handle, o.user.c_str(), o.index, buffer.data(), &length);
  if (rc == 0) return failApi("faces get " + faceName(o), "X_GetUserFace", rc, "no such face");
  if (rc != 1) return failApi("faces get " + faceName(o), "X_GetUserFace", rc);
  return writeDownload(ctx, "faces get", o.path, buffer, length);
}

int facesPut(const Context& ctx, const FaceOptions& o) {
  if (badUserId(o.user)) return fail(kExitUsage, "faces put: a user id has 1-24 characters");
  std::vector<unsigned char> data;
  size_t size = 0;
  std::string error;
  if (!readFile(o.path, kFaceArea, &data, &size, &error)) return fail(kExitUsage, "faces put: " + error);
  ApiHandle api;
  if (int rc = openApi(ctx, &api)) return rc;
  const int rc = X_SetUserFace(api.handle, o.user.c_str(), o.index, data.data(), static_cast<int>(size));
  if (rc != 1) return failApi("faces put " + faceName(o), "X_SetUserFace", rc, uploadRefusal(rc));
  done(ctx, "face " + faceName(o) + " written (" + std::to_string(size) + " bytes)", rc);
  return kExitOk;
}

void addTemplateArgs(CLI::App* cmd, TemplateOptions* o) {
  cmd->add_option("USER", o->user,
                  "user number (1-2147483647), or on terminals of text ids the id (1-24 characters)")
      ->required();
  cmd->add_option("FINGER", o->finger, "finger 0-9")->required()->check(CLI::Range(0, 9));
}

void addFaceArgs(CLI::App* cmd, FaceOptions* o) {
  cmd->add_option("USER", o->user, "user id")->required();
  cmd->add_option("INDEX", o->index, "face index (the terminal's numbering)")->required()->check(CLI::Range(0, 255));
}

}  // namespace

void addTerminalTemplateVerbs(CLI::App* term, Context* ctx, std::function<int()>* run) {
  auto* templates = addVerb(term, "templates", "fingerprint templates");
  templates->require_subcommand(1);
  addVerb(templates, "list", "every user's templates (user, finger, bytes; the user's text id on terminals of text ids)")->callback([=] {
    *run = [=] { return templatesList(*ctx); };
  });
  auto tg = std::make_shared<TemplateOptions>();
  auto* getCmd = addVerb(templates, "get", "download one template");
  addTemplateArgs(getCmd, tg.get());
  getCmd->add_option("-o,--output", tg->path, "where to write it (default standard output)");
  getCmd->callback([=] { *run = [=] { return templatesGet(*ctx, *tg); }; });
  auto tp = std::make_shared<TemplateOptions>();
  auto* putCmd = addVerb(templates, "put", "upload one template from a file");
  addTemplateArgs(putCmd, tp.get());
  putCmd->add_option("FILE", tp->path, "template file, - for standard input")->required();
  putCmd->callback([=] { *run = [=] { return templatesPut(*ctx, *tp); }; });
  auto td = std::make_shared<TemplateOptions>();
  auto* delCmd = addVerb(templates, "delete", "delete one finger's template");
  addTemplateArgs(delCmd, td.get());
  delCmd->callback([=] { *run = [=] { return templatesDelete(*ctx, *td); }; });

  auto* faces = addVerb(term, "faces", "faces of users (by user id)");
  faces->require_subcommand(1);
  auto fl = std::make_shared<FaceOptions>();
  auto* flCmd = addVerb(faces, "list", "the faces one user has (index, bytes)");
  flCmd->add_option("USER", fl->user, "user id")->required();
  flCmd->add_option("--max-index", fl->maxIndex, "highest face index asked for")
      ->check(CLI::Range(0, 255))
      ->capture_default_str();
  flCmd->callback([=] { *run = [=] { return facesList(*ctx, *fl); }; });
  auto fg = std::make_shared<FaceOptions>();
  auto* fgCmd = addVerb(faces, "get", "download one face");
  addFaceArgs(fgCmd, fg.get());
  fgCmd->add_option("-o,--output", fg->path, "where to write it (default standard output)");
  fgCmd->callback([=] { *run = [=] { return facesGet(*ctx, *fg); }; });
  auto fp = std::make_shared<FaceOptions>();
  auto* fpCmd = addVerb(faces, "put", "upload one face from a file");
  addFaceArgs(fpCmd, fp.get());
  fpCmd->add_option("FILE", fp->path, "face file, - for standard input")->required();
  fpCmd->callback([=] { *run = [=] { return facesPut(*ctx, *fp); }; });
}

}  // namespace ovxctl
