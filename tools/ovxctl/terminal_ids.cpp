#include "terminal_ids.h"

#include <climits>
#include <cstdlib>

#include "app.h"
#include "ovx/terminal_api.h"
#include "terminal_api_shared.h"

namespace ovxctl {
namespace {

// --ids as given: "automatic", "number" or "text" (set once while the
// command line is parsed).
std::string g_ids = "automatic";

bool decimalNumber(const std::string& text, int* out) {
  if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  const long long v = std::strtoll(text.c_str(), nullptr, 10);
  if (v < 1 || v > INT_MAX) return false;
  *out = static_cast<int>(v);
  return true;
}

}  // namespace

void addIdsOption(CLI::App* term) {
  term->add_option("--ids", g_ids,
                   "how users are named: automatic (text ids where the platform says TFT, else user numbers), "
                   "number or text; text ids fill the pin2, user and operator columns (strings in JSON, as every "
                   "value)")
      ->check(CLI::IsMember({"automatic", "number", "text"}))
      ->capture_default_str();
}

int userIds(void* handle, const std::string& what, UserIds* out) {
  int tft = 0;
  const int rc = X_IsTFTMachine(handle, &tft);
  if (rc != 1) return failApi(what, "X_IsTFTMachine", rc);
  out->tft = tft != 0;
  out->text = g_ids == "automatic" ? out->tft : g_ids == "text";
  // The library takes user numbers for internal numbers until it knows the
  // terminal's PIN width (a delete would reach another user), and the
  // text-id enumerations give back as many characters of an id as it says,
  // none before it is asked.
  const int w = X_GetPINWidth(handle, &out->width);
  if (w != 1) return failApi(what, "X_GetPINWidth", w);
  return kExitOk;
}

int checkUserId(const std::string& what, const std::string& id) {
  if (id.empty() || id.size() > kMaxUserIdBytes)
    return fail(kExitUsage, what + ": a user id has 1-24 characters (this one has " + std::to_string(id.size()) +
                                " bytes)");
  int number = 0;
  if (g_ids == "number" && !decimalNumber(id, &number))
    return fail(kExitUsage, what + ": \"" + id + "\" is not a user number (1-2147483647)");
  return kExitOk;
}

int userNumber(const std::string& what, const std::string& id, int* number) {
  if (decimalNumber(id, number)) return kExitOk;
  return fail(kExitUsage, what + ": \"" + id +
                              "\" is not a user number (1-2147483647): this terminal keeps user numbers "
                              "(--ids text for text ids)");
}

int knownUserNumber(void* handle, const std::string& what, int number) {
  int pin2 = number, privilege = 0, enabled = 0, group = 0, zones[4] = {};
  char name[16] = {}, password[16] = {}, card[8] = {};
  const int rc = X_QueryUserInfo(handle, 0, name, &privilege, &enabled, password, card, &pin2, &group, zones);
  if (rc == 0) return failApi(what, "X_QueryUserInfo", rc, "no such user");
  if (rc != 1) return failApi(what, "X_QueryUserInfo", rc);
  return kExitOk;
}

}  // namespace ovxctl
