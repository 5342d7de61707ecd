// The terminal verbs over the terminal API (the exported X_ functions):
// device information, users, options, the clock, the door, enrolment,
// photos and erasing. One function per verb group, one options struct per
// verb; every device exchange is a library call.
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "ovx/terminal_api.h"
#include "terminal.h"
#include "terminal_api_shared.h"
#include "terminal_ids.h"
#include "texts.h"
#include "timetext.h"
#include "verbs.h"

namespace ovxctl {

std::string apiResultName(int result) {
  switch (result) {
    case 1: return "ok";
    case 0: return "nothing there or refused";
    case -1: return "bad or closed handle";
    case -2: return "not acknowledged or transfer failed";
    case 4: return "bad argument";
    case -10: return "user number above 65534";
    case -100: return "not supported";
    default: return "";
  }
}

std::string enrollReasonName(int result) {
  switch (result) {
    case 1: return "storage full";
    case 2: return "no such user";
    case 4: return "bad argument";
    case -1: return "bad or closed handle";
    case -2: return "not acknowledged";
    default: return "";
  }
}

int failApi(const std::string& what, const char* function, int result, const std::string& name) {
  std::string line = what + " failed: " + std::to_string(result);
  if (!name.empty()) line += " " + name;
  line += " (" + std::string(function) + ")";
  return failLine(kExitDevice, line, function, result, name);
}

int failApi(const std::string& what, const char* function, int result) {
  return failApi(what, function, result, apiResultName(result));
}

std::vector<std::string> columnsFor(const Context& ctx, std::vector<std::string> names) {
  if (ctx.format == Format::Human)
    for (auto& n : names)
      for (auto& c : n) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return names;
}

std::string cText(const char* buffer, size_t capacity) { return std::string(buffer, strnlen(buffer, capacity)); }

std::array<char, 5> cardBytes(long long number) {
  std::array<char, 5> card{};
  for (size_t i = 0; i < card.size(); ++i) card[i] = static_cast<char>(static_cast<uint64_t>(number) >> (8 * i) & 0xFF);
  return card;
}

int writeOutput(const std::string& what, const std::string& path, const void* data, size_t n) {
  if (path.empty() && isatty(STDOUT_FILENO)) return fail(kExitUsage, what + ": give -o PATH, or redirect the output");
  std::FILE* out = path.empty() ? stdout : std::fopen(path.c_str(), "wb");
  if (!out) return fail(kExitUsage, "cannot write " + path + ": " + std::strerror(errno));
  const bool ok = std::fwrite(data, 1, n, out) == n;
  if (out != stdout ? std::fclose(out) != 0 || !ok : std::fflush(out) != 0 || !ok)
    return fail(kExitUsage, "cannot write " + (path.empty() ? std::string("the output") : path));
  return kExitOk;
}

int writeDownload(const Context& ctx, const std::string& what, const std::string& path,
                  const std::vector<unsigned char>& buffer, int length) {
  // A length the buffer cannot hold is none: nothing is read past it.
  const size_t n = length > 0 && static_cast<size_t>(length) <= buffer.size() ? static_cast<size_t>(length) : 0;
  if (int rc = writeOutput(what, path, buffer.data(), n)) return rc;
  if (!path.empty()) {
    if (ctx.format == Format::Human)
      std::printf("%zu bytes written to %s\n", n, path.c_str());
    else
      done(ctx, "", static_cast<long long>(n));
  }
  return kExitOk;
}

namespace {

constexpr int kPhotoArea = 184320;  // the names buffer and the largest photo
constexpr int kMaxUsers = 70000;    // bounds the user enumeration
constexpr const char* kUserIdHelp = "user number (1-2147483647), or on terminals of text ids the id (1-24 characters)";


// ---------------------------------------------------------------- info

// Storage counters by the API's item numbers.
struct Counter {
  int item;
  const char* name;
};
constexpr Counter kCounters[] = {
    {2, "users"},
    {1, "administrators"},
    {4, "passwords"},
    {3, "templates"},
    {6, "attendance_logs"},
    {5, "operation_logs"},
    {21, "faces"},
    {7, "user_capacity"},
    {8, "template_capacity"},
    {9, "attendance_capacity"},
    {22, "face_capacity"},
    {10, "users_left"},
    {11, "templates_left"},
    {12, "attendance_left"},
};

int info(const Context& ctx) {
  ApiHandle api;
  if (int rc = openApi(ctx, &api)) return rc;
  Table t{columnsFor(ctx, {"name", "value"}), {}};
  char text[1100] = {};
  int rc = X_GetFirmwareVersion(api.handle, text);
  if (rc != 1) return failApi("info", "X_GetFirmwareVersion", rc);
  t.rows.push_back({"firmware", cText(text, sizeof text)});
  std::memset(text, 0, sizeof text);
  rc = X_GetSerialNumber(api.handle, text);
  if (rc != 1) return failApi("info", "X_GetSerialNumber", rc);
  t.rows.push_back({"serial_number", cText(text, sizeof text)});
  // Not every terminal names its platform: an empty value then.
  std::memset(text, 0, sizeof text);
  rc = X_GetSysOption(api.handle, "~Platform", text);
  if (rc == -1 || rc == -2) return failApi("info", "X_GetSysOption", rc);
  t.rows.push_back({"platform", rc == 1 ? cText(text, sizeof text) : ""});
  int width = 0;
  rc = X_GetPINWidth(api.handle, &width);
  if (rc != 1) return failApi("info", "X_GetPINWidth", rc);
  t.rows.push_back({"pin_width", std::to_string(width)});
  for (const Counter& c : kCounters) {
    int value = 0;
    rc = X_GetDeviceStatus(api.handle, c.item, &value);
    if (rc != 1) return failApi("info " + std::string(c.name), "X_GetDeviceStatus", rc);
    t.rows.push_back({c.name, std::to_string(value)});
  }
  printTable(stdout, t, ctx.format);
  return kExitOk;
}

// ---------------------------------------------------------------- users

// The card as the terminal stores it: five bytes, least significant first.
std::string cardNumber(const char* card) {
  uint64_t v = 0;
  for (int i = 4; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(card[i]);
  return v ? std::to_string(v) : "";
}

// Both forms share the columns; on terminals of text ids "pin2" holds the
// text id.
std::vector<std::string> userColumns(const Context& ctx) {
  return columnsFor(ctx, {"pin", "pin2", "name", "privilege", "enabled", "card", "group", "password"});
}

// The password itself is never shown, only whether the user has one.
std::vector<std::string> userRow(int pin, int pin2, const char* name, int privilege, int enabled, const char* password,
                                 const char* card, int group) {
  return {std::to_string(pin),       std::to_string(pin2), cText(name, 9),  std::to_string(privilege),
          enabled ? "yes" : "no",    cardNumber(card),     std::to_string(group),
          password[0] ? "set" : ""};
}

// A user of the 72-byte records: name 24 bytes, password 8, card a 32-bit
// number.
std::vector<std::string> textUserRow(int pin, const std::string& id, const char* name, int privilege, int enabled,
                                     const char* password, int card, int group) {
  const uint32_t c = static_cast<uint32_t>(card);
  return {std::to_string(pin),    id,        cText(name, 25),       std::to_string(privilege),
          enabled ? "yes" : "no", c ? std::to_string(c) : "", std::to_string(group),
          password[0] ? "set" : ""};
}

int textUsersList(const Context& ctx, ApiHandle& api) {
  Table t{userColumns(ctx), {}};
  const int read = X_ReadUserInfo(api.handle);
  if (read == -1 || read == -2) return failApi("users list", "X_ReadUserInfo", read);
  for (int i = 0; read == 1 && i < kMaxUsers; ++i) {
    int pin = 0, privilege = 0, enabled = 0, card = 0, group = 0, zones[4] = {};
    char id[kMaxUserIdBytes + 1] = {}, name[32] = {}, password[16] = {};
    const int rc = SSR_X_GetUserInfo(api.handle, &pin, id, name, &privilege, &enabled, password, &card, &group, zones);
    if (rc == 0) break;
    if (rc != 1) return failApi("users list", "SSR_X_GetUserInfo", rc);
    t.rows.push_back(textUserRow(pin, cText(id, sizeof id), name, privilege, enabled, password, card, group));
  }
  printTable(stdout, t, ctx.format);
  return kExitOk;
}

}  // namespace

int terminalUsersList(const Context& ctx) {
  ApiHandle api;
  if (int rc = openApi(ctx, &api)) return rc;
  UserIds ids;
  if (int rc = userIds(api.handle, "users list", &ids)) return rc;
  if (ids.text) return textUsersList(ctx, api);
  Table t{userColumns(ctx), {}};
  const int read = X_ReadUserInfo(api.handle);
  if (read == -1 || read == -2) return failApi("users list", "X_ReadUserInfo", read);
  for (int i = 0; read == 1 && i < kMaxUsers; ++i) {
    int pin = 0, privilege = 0, enabled = 0, pin2 = 0, group = 0, zones[4] = {};
    char name[16] = {}, password[16] = {}, card[8] = {};
    const int rc = X_GetUserInfo(api.handle, &pin, name, &privilege, &enabled, password, card, &pin2, &group, zones);
    if (rc == 0) break;
    if (rc != 1) return failApi("users list", "X_GetUserInfo", rc);
    t.rows.push_back(userRow(pin, pin2, name, privilege, enabled, password, card, group));
  }
  printTable(stdout, t, ctx.format);
  return kExitOk;
}

namespace {

struct UserAddOptions {
  std::string id;
  std::string name, password;
  int privilege = 0;
  long long card = 0;
  int group = 1;
  bool disabled = false;
};

constexpr long long kTextCardMax = 0xFFFFFFFFLL;  // the 72-byte record's card is 32 bits

int textUserAdd(const Context& ctx, ApiHandle& api, const UserIds& ids, const UserAddOptions& o) {
  // An id longer than the terminal shows would be listed and logged cut.
  if (ids.width > 0 && o.id.size() > static_cast<size_t>(ids.width))
    return fail(kExitUsage, "users add: this terminal shows user ids of at most " + std::to_string(ids.width) +
                                " characters (X_GetPINWidth); \"" + o.id + "\" has " + std::to_string(o.id.size()));
  if (o.card > kTextCardMax) return fail(kExitUsage, "users add: a card number of this terminal is at most 4294967295");
  const int card = static_cast<int>(static_cast<uint32_t>(o.card));
  const int rc = SSR_X_SetUserInfo(api.handle, o.id.c_str(), o.name.c_str(), o.privilege, o.disabled ? 0 : 1,
                                   o.password.c_str(), &card, o.group, nullptr);
  if (rc != 1) return failApi("users add " + o.id, "SSR_X_SetUserInfo", rc);
  done(ctx, "user " + o.id + " written", rc);
  return kExitOk;
}

int usersAdd(const Context& ctx, const UserAddOptions& o) {
  if (int bad = checkUserId("users add", o.id)) return bad;
  // The wider limits of text-id terminals first; the others once the terminal is known.
  if (o.name.size() > 24) return fail(kExitUsage, "users add: a name has at most 24 bytes (8 on terminals of user numbers)");
  if (o.password.size() > 8)
    return fail(kExitUsage, "users add: a password has at most 8 characters (5 on terminals of user numbers)");
  ApiHandle api;
  if (int rc = openApi(ctx, &api)) return rc;
  UserIds ids;
  if (int rc = userIds(api.handle, "users add", &ids)) return rc;
  if (ids.text) return textUserAdd(ctx, api, ids, o);
  int pin2 = 0;
  if (int bad = userNumber("users add", o.id, &pin2)) return bad;
  if (o.name.size() > 8) return fail(kExitUsage, "users add: a name has at most 8 bytes");
  if (o.password.size() > 5) return fail(kExitUsage, "users add: a password has at most 5 characters");
  const std::array<char, 5> card = cardBytes(o.card);
  const int rc = X_SetUserInfo(api.handle, 0, o.name.c_str(), o.privilege, o.disabled ? 0 : 1, o.password.c_str(),
                               card.data(), pin2, o.group, nullptr);
  if (rc != 1) return failApi("users add " + std::to_string(pin2), "X_SetUserInfo", rc);
  done(ctx, "user " + std::to_string(pin2) + " written", rc);
  return kExitOk;
}

int usersDelete(const Context& ctx, const std::string& id) {
  if (int bad = checkUserId("users delete", id)) return bad;
  ApiHandle api;
  if (int rc = openApi(ctx, &api)) return rc;
  UserIds ids;
  if (int rc = userIds(api.handle, "users delete", &ids)) return rc;
  if (ids.text) {
    const int rc = SSR_X_DelUser(api.handle, id.c_str());
    if (rc != 1) return failApi("users delete " + id, "SSR_X_DelUser", rc);
    done(ctx, "user " + id + " deleted", rc);
    return kExitOk;
  }
  int pin2 = 0;
  if (int bad = userNumber("users delete", id, &pin2)) return bad;
  if (int none = knownUserNumber(api.handle, "users delete " + std::to_string(pin2), pin2)) return none;
  const int rc = X_DelUser(api.handle, pin2);
  if (rc != 1) return failApi("users delete " + std::to_string(pin2), "X_DelUser", rc);
  done(ctx, "user " + std::to_string(pin2) + " deleted", rc);
  return kExitOk;
}

int textUserFind(const Context& ctx, ApiHandle& api, const std::string& id) {
  int pin = 0, privilege = 0, enabled = 0, card = 0, group = 0, zones[4] = {};
  char name[32] = {}, password[16] = {};
  const int rc =
      SSR_X_QueryUserInfo(api.handle, id.c_str(), name, &privilege, &enabled, password, &card, &group, zones, &pin);
  if (rc == 0) return failApi("users find " + id, "SSR_X_QueryUserInfo", rc, "not found");
  if (rc != 1) return failApi("users find " + id, "SSR_X_QueryUserInfo", rc);
  printTable(stdout, Table{userColumns(ctx), {textUserRow(pin, id, name, privilege, enabled, password, card, group)}},
             ctx.format);
  return kExitOk;
}

int usersFind(const Context& ctx, const std::string& id) {
  if (int bad = checkUserId("users find", id)) return bad;
  ApiHandle api;
  if (int rc = openApi(ctx, &api)) return rc;
  UserIds ids;
  if (int rc = userIds(api.handle, "users find", &ids)) return rc;
  if (ids.text) return textUserFind(ctx, api, id);
  int wanted = 0;
  if (int bad = userNumber("users find", id, &wanted)) return bad;
  int pin2 = wanted, privilege = 0, enabled = 0, group = 0, zones[4] = {};
  char name[16] = {}, password[16] = {}, card[8] = {};
  const int rc = X_QueryUserInfo(api.handle, 0, name, &privilege, &enabled, password, card, &pin2, &group, zones);
  if (rc == 0) return failApi("users find " + std::to_string(wanted), "X_QueryUserInfo", rc, "not found");
  if (rc != 1) return failApi("users find " + std::to_string(wanted), "X_QueryUserInfo", rc);
  const int pin = X_GetUserID(api.handle, wanted);
  printTable(stdout, Table{userColumns(ctx), {userRow(pin, pin2, name, privilege, enabled, password, card, group)}},
             ctx.format);
  return kExitOk;
}

// ---------------------------------------------------------------- options

int optionsGet(const Context& ctx, const std::vector<std::string>& names) {
  for (const auto& n : names)
    if (n.empty() || n.find_first_of("=\r\n") != std::string::npos)
      return fail(kExitUsage, "options get: give option names");
  ApiHandle api;
  if (int rc = openApi(ctx, &api)) return rc;
  Table t{columnsFor(ctx, {"name", "value"}), {}};
  for (const auto& n : names) {
    char value[1100] = {};
    const int rc = X_GetSysOption(api.handle, n.c_str(), value);
    if (rc != 1) return failApi("options get " + n, "X_GetSysOption", rc);
    t.rows.push_back({n, cText(value, sizeof value)});
  }
  printTable(stdout, t, ctx.format);
  return kExitOk;
}

int optionsSet(const Context& ctx, const std::vector<std::string>& items) {
  for (const auto& item : items) {
    const size_t eq = item.find('=');
    if (eq == std::string::npos || eq == 0 || item.find_first_of("\r\n") != std::string::npos)
      return fail(kExitUsage, "options set: give NAME=VALUE ...");
  }
  ApiHandle api;
  if (int rc = openApi(ctx, &api)) return rc;
  for (const auto& item : items) {
    const size_t eq = item.find('=');
    const std::string name = item.substr(0, eq), value = item.substr(eq + 1);
    const int rc = X_SetSysOption(api.handle, name.c_str(), value.c_str());
    if (rc != 1) return failApi("options set " + name, "X_SetSysOption", rc);
  }
  done(ctx, std::to_string(items.size()) + (items.size() == 1 ? " option written" : " options written"),
       static_cast<long long>(items.size()));
  return kExitOk;
}

// ---------------------------------------------------------------- clock

int timeGet(const Context& ctx) {
  ApiHandle api;
  if (int rc = openApi(ctx, &api)) return rc;
  DateTime t;
  const int rc = X_GetTime(api.handle, &t.year, &t.month, &t.day, &t.hour, &t.minute, &t.second);
  if (rc != 1) return failApi("time get", "X_GetTime", rc);
  const std::string text = formatDateTime(t);
  if (ctx.format == Format::Human)
    std::printf("%s\n", text.c_str());
  else
    printTable(stdout, Table{{"time"}, {{text}}}, ctx.format);
  return kExitOk;
}

struct TimeSetOptions {
  std::string when;
  bool now = false;
};

int timeSet(const Context& ctx, const TimeSetOptions& o) {
  DateTime t;
  if (o.now == !o.when.empty()) return fail(kExitUsage, "time set: give \"YYYY-MM-DD hh:mm:ss\" or --now");
  if (o.now) {
    t = localNow();
  } else if (!parseDateTime(o.when, false, &t)) {
    return fail(kExitUsage, "time set: \"" + o.when + "\" is not a time (YYYY-MM-DD hh:mm:ss, 2000-2099)");
  }
  ApiHandle api;
  if (int rc = openApi(ctx, &api)) return rc;
  const int rc = X_SetTime(api.handle, t.year, t.month, t.day, t.hour, t.minute, t.second);
  if (rc != 1) return failApi("time set", "X_SetTime", rc);
  done(ctx, "clock set to " + formatDateTime(t), rc);
  return kExitOk;
}

// ---------------------------------------------------------------- door, enrolment

int doorOpen(const Context& ctx, int delay) {
  ApiHandle api;
  if (int rc = openApi(ctx, &api)) return rc;
  const int rc = X_Unlock(api.handle, delay);
  if (rc != 1) return failApi("door open", "X_Unlock", rc);
  done(ctx, "door opened", rc);
  return kExitOk;
}

struct EnrollOptions {
  std::string user;
  int finger = 0;
  int flag = 0;
};

int enroll(const Context& ctx, const EnrollOptions& o) {
  if (int bad = checkUserId("enroll", o.user)) return bad;
  ApiHandle api;
  if (int rc = openApi(ctx, &api)) return rc;
  UserIds ids;
  if (int rc = userIds(api.handle, "enroll", &ids)) return rc;
  std::string shown = o.user;
  int rc = 0;
  const char* function = "X_StartEnroll";
  if (ids.text) {
    // The library sends the text id to TFT terminals only; others get the
    // id's decimal value.
    int number = 0;
    if (!ids.tft && userNumber("enroll", o.user, &number)) return kExitUsage;
    function = "X_StartEnrollEx";
    rc = X_StartEnrollEx(api.handle, o.user.c_str(), o.finger, o.flag);
  } else {
    int user = 0;
    if (int bad = userNumber("enroll", o.user, &user)) return bad;
    shown = std::to_string(user);
    if (int none = knownUserNumber(api.handle, "enroll " + shown + " " + std::to_string(o.finger), user)) return none;
    rc = X_StartEnroll(api.handle, user, o.finger);
  }
  if (rc != 1)
    return failApi("enroll " + shown + " " + std::to_string(o.finger), function, rc, enrollReasonName(rc));
  done(ctx,
       "enrolment of user " + shown + ", finger " + std::to_string(o.finger) +
           " started: the terminal asks for the finger",
       rc);
  return kExitOk;
}

// ---------------------------------------------------------------- photos

struct PhotoRangeOptions {
  std::string since, until;
  int selector = 0;
  bool yes = false;
};

bool photoRange(const std::string& verb, const PhotoRangeOptions& o, DateTime* from, DateTime* to, int* rc) {
  *rc = kExitOk;
  if (!parseDateTime(o.since.empty() ? "2000-01-01" : o.since, false, from)) {
    *rc = fail(kExitUsage, verb + ": --since \"" + o.since + "\" is not a date (YYYY-MM-DD [hh:mm:ss])");
    return false;
  }
  if (!parseDateTime(o.until.empty() ? "2099-12-31" : o.until, true, to)) {
    *rc = fail(kExitUsage, verb + ": --until \"" + o.until + "\" is not a date (YYYY-MM-DD [hh:mm:ss])");
    return false;
  }
  if (formatDateTime(*to) < formatDateTime(*from)) {
    *rc = fail(kExitUsage, verb + ": --until is before --since");
    return false;
  }
  return true;
}

int photosList(const Context& ctx, const PhotoRangeOptions& o) {
  DateTime from, to;
  int bad = 0;
  if (!photoRange("photos list", o, &from, &to, &bad)) return bad;
  ApiHandle api;
  if (int rc = openApi(ctx, &api)) return rc;
  std::vector<char> names(kPhotoArea + 1, 0);
  const int rc = X_GetPhotoNamesByTime(api.handle, from.year, from.month, from.day, from.hour, from.minute,
                                       from.second, to.year, to.month, to.day, to.hour, to.minute, to.second,
                                       o.selector, names.data());
  if (rc != 1) return failApi("photos list", "X_GetPhotoNamesByTime", rc);
  Table t{columnsFor(ctx, {"name"}), {}};
  // Names follow one another, each ended by a tab.
  for (const auto& n : splitText(cText(names.data(), kPhotoArea), '\t'))
    if (!n.empty()) t.rows.push_back({n});
  printTable(stdout, t, ctx.format);
  return kExitOk;
}

struct PhotoGetOptions {
  std::string name, path;
};

int photosGet(const Context& ctx, const PhotoGetOptions& o) {
  if (o.name.empty()) return fail(kExitUsage, "photos get: give a photo name");
  if (o.path.empty() && isatty(STDOUT_FILENO)) return fail(kExitUsage, "photos get: give -o PATH, or redirect the output");
  ApiHandle api;
  if (int rc = openApi(ctx, &api)) return rc;
  std::vector<unsigned char> photo(kPhotoArea, 0);
  int size = kPhotoArea;
  const int rc = X_GetPhotoByName(api.handle, o.name.c_str(), photo.data(), &size);
  if (rc != 1) return failApi("photos get " + o.name, "X_GetPhotoByName", rc);
  return writeDownload(ctx, "photos get", o.path, photo, size);
}

int photosDelete(const Context& ctx, const PhotoRangeOptions& o) {
  DateTime from, to;
  int bad = 0;
  if (!photoRange("photos delete", o, &from, &to, &bad)) return bad;
  if (!o.yes) return fail(kExitUsage, "photos delete: erases the photos of that range on the terminal; give --yes");
  ApiHandle api;
  if (int rc = openApi(ctx, &api)) return rc;
  const int rc = X_ClearPhotoByTime(api.handle, from.year, from.month, from.day, from.hour, from.minute, from.second,
                                    to.year, to.month, to.day, to.hour, to.minute, to.second, o.selector);
  if (rc != 1) return failApi("photos delete", "X_ClearPhotoByTime", rc);
  done(ctx, "photos from " + formatDateTime(from) + " to " + formatDateTime(to) + " deleted", rc);
  return kExitOk;
}

// ---------------------------------------------------------------- erasing

struct ClearOptions {
  std::string what;
  bool yes = false;
};

int clear(const Context& ctx, const ClearOptions& o) {
  const char* described = o.what == "logs" ? "the attendance log" : o.what == "ops" ? "the operation log"
                                                                                     : "every user, template and log";
  if (!o.yes) return fail(kExitUsage, "clear " + o.what + ": erases " + described + " on the terminal; give --yes");
  ApiHandle api;
  if (int rc = openApi(ctx, &api)) return rc;
  const bool all = o.what == "all";
  const int rc = all ? X_ClearData(api.handle) : X_ClearDataEx(api.handle, o.what == "logs" ? 1 : 4);
  if (rc != 1) return failApi("clear " + o.what, all ? "X_ClearData" : "X_ClearDataEx", rc);
  done(ctx, std::string(described) + " erased", rc);
  return kExitOk;
}

void addRangeOptions(CLI::App* cmd, PhotoRangeOptions* o) {
  cmd->add_option("--since", o->since, "from this date or time (YYYY-MM-DD [hh:mm:ss]; default 2000-01-01)");
  cmd->add_option("--until", o->until, "up to this date or time (a date: its whole day; default 2099-12-31)");
  cmd->add_option("--selector", o->selector, "kind of photos (the terminal's numbering)")->capture_default_str();
}

}  // namespace

void addTerminalApiVerbs(CLI::App* term, Context* ctx, std::function<int()>* run) {
  addVerb(term, "info", "firmware, serial number, platform, PIN width and storage counters")->callback([=] {
    *run = [=] { return info(*ctx); };
  });

  addIdsOption(term);
  auto* users = addVerb(term, "users",
                     "the users of the terminal (on terminals of text ids the PIN2 column holds the text id)");
  users->require_subcommand(1);
  addVerb(users, "list", "every user (passwords are shown only as set or not)")->callback([=] {
    *run = [=] { return terminalUsersList(*ctx); };
  });
  auto add = std::make_shared<UserAddOptions>();
  auto* addCmd = addVerb(users, "add", "write a user (a new one, or the one with that user number or id)");
  addCmd->add_option("ID", add->id, kUserIdHelp)->required();
  addCmd->add_option("--name", add->name, "name (at most 8 bytes; 24 with text ids)");
  addCmd->add_option("--privilege", add->privilege, "0 user, 1-3 administrator levels")->check(CLI::Range(0, 3));
  addCmd->add_option("--card", add->card, "card number (text ids: at most 4294967295)")
      ->check(CLI::Range(0LL, (1LL << 40) - 1));
  addCmd->add_option("--password", add->password, "password (at most 5 characters; 8 with text ids; never printed)");
  addCmd->add_option("--group", add->group, "group")->check(CLI::Range(0, 255))->capture_default_str();
  addCmd->add_flag("--disabled", add->disabled, "write the user disabled");
  addCmd->callback([=] { *run = [=] { return usersAdd(*ctx, *add); }; });
  auto id = std::make_shared<std::string>();
  auto* delCmd = addVerb(users, "delete", "delete a user");
  delCmd->add_option("ID", *id, kUserIdHelp)->required();
  delCmd->callback([=] { *run = [=] { return usersDelete(*ctx, *id); }; });
  auto* findCmd = addVerb(users, "find", "one user by user number or id");
  findCmd->add_option("ID", *id, kUserIdHelp)->required();
  findCmd->callback([=] { *run = [=] { return usersFind(*ctx, *id); }; });

  auto* options = addVerb(term, "options", "terminal options through the terminal API");
  options->require_subcommand(1);
  auto names = std::make_shared<std::vector<std::string>>();
  auto* getCmd = addVerb(options, "get", "read options");
  getCmd->add_option("NAMES", *names, "option names")->required();
  getCmd->callback([=] { *run = [=] { return optionsGet(*ctx, *names); }; });
  auto* setCmd = addVerb(options, "set", "write options");
  setCmd->add_option("ITEMS", *names, "NAME=VALUE ...")->required();
  setCmd->callback([=] { *run = [=] { return optionsSet(*ctx, *names); }; });

  auto* clock = addVerb(term, "time", "the terminal's clock");
  clock->require_subcommand(1);
  addVerb(clock, "get", "read the clock")->callback([=] { *run = [=] { return timeGet(*ctx); }; });
  auto ts = std::make_shared<TimeSetOptions>();
  auto* tsCmd = addVerb(clock, "set", "set the clock");
  tsCmd->add_option("TIME", ts->when, "\"YYYY-MM-DD hh:mm:ss\"");
  tsCmd->add_flag("--now", ts->now, "this computer's local time");
  tsCmd->callback([=] { *run = [=] { return timeSet(*ctx, *ts); }; });

  auto* door = addVerb(term, "door", "the door");
  door->require_subcommand(1);
  auto delay = std::make_shared<int>(5);
  auto* open = addVerb(door, "open", "open the lock");
  open->add_option("DELAY", *delay, "how long (the terminal's unit, usually seconds)")
      ->check(CLI::Range(0, 255))
      ->capture_default_str();
  open->callback([=] { *run = [=] { return doorOpen(*ctx, *delay); }; });

  auto en = std::make_shared<EnrollOptions>();
  auto* enrollCmd = addVerb(term, "enroll", "start enrolling a finger of a user on the terminal");
  enrollCmd->add_option("ID", en->user, kUserIdHelp)->required();
  enrollCmd->add_option("FINGER", en->finger, "finger 0-9")->required()->check(CLI::Range(0, 9));
  enrollCmd->add_option("--flag", en->flag, "flag byte sent with a text id (the terminal's meaning)")
      ->check(CLI::Range(0, 255))
      ->capture_default_str();
  enrollCmd->callback([=] { *run = [=] { return enroll(*ctx, *en); }; });

  auto* photos = addVerb(term, "photos", "attendance photos");
  photos->require_subcommand(1);
  auto range = std::make_shared<PhotoRangeOptions>();
  auto* listCmd = addVerb(photos, "list", "names of the photos taken in a range");
  addRangeOptions(listCmd, range.get());
  listCmd->callback([=] { *run = [=] { return photosList(*ctx, *range); }; });
  auto pg = std::make_shared<PhotoGetOptions>();
  auto* pgCmd = addVerb(photos, "get", "download one photo");
  pgCmd->add_option("NAME", pg->name, "photo name")->required();
  pgCmd->add_option("-o,--output", pg->path, "where to write it (default standard output)");
  pgCmd->callback([=] { *run = [=] { return photosGet(*ctx, *pg); }; });
  auto* pdCmd = addVerb(photos, "delete", "erase the photos taken in a range");
  addRangeOptions(pdCmd, range.get());
  pdCmd->add_flag("--yes", range->yes, "really erase them");
  pdCmd->callback([=] { *run = [=] { return photosDelete(*ctx, *range); }; });

  auto cl = std::make_shared<ClearOptions>();
  auto* clearCmd = addVerb(term, "clear", "erase logs or all data on the terminal");
  clearCmd->add_option("WHAT", cl->what, "logs (attendance), ops (operation log) or all")
      ->required()
      ->check(CLI::IsMember({"logs", "ops", "all"}));
  clearCmd->add_flag("--yes", cl->yes, "really erase");
  clearCmd->callback([=] { *run = [=] { return clear(*ctx, *cl); }; });
}

}  // namespace ovxctl
