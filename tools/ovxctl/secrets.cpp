/*
 * Hides secrets in two ways: by the name in front of "=" and by values remembered earlier.
 * noteSecrets fills a process-wide list that scrubbed searches for, so arguments have to be noted
 * before any text that may repeat them is scrubbed.
 */
#include "secrets.h"

#include <strings.h>

#include <vector>

namespace ovxctl {
namespace {

std::vector<std::string>& secretValues() {
  static std::vector<std::string> values;
  return values;
}

bool separator(char c) { return c == ',' || c == '\t' || c == '\r' || c == '\n' || c == ' '; }

}  // namespace

// The whole name has to match, in any case: "ComPwd" does, "passwd2" does not.
bool isSecretName(const std::string& name) {
  for (const char* s : {"passwd", "password", "pwd", "compwd", "commkey", "commpwd"})
    if (strcasecmp(name.c_str(), s) == 0) return true;
  return false;
}

// "port=4370,passwd=12" becomes "port=4370,passwd=***"; the separators are copied as they stand.
std::string masked(const std::string& text) {
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = at;
    while (end < text.size() && !separator(text[end])) ++end;
    const std::string entry = text.substr(at, end - at);
    const size_t eq = entry.find('=');
    if (eq != std::string::npos && isSecretName(entry.substr(0, eq)))
      out += entry.substr(0, eq + 1) + "***";
    else
      out += entry;
    if (end < text.size()) out += text[end];
    at = end + 1;
  }
  return out;
}

void noteSecrets(const std::string& argument) {
  size_t at = 0;
  while (at < argument.size()) {
    size_t end = at;
    while (end < argument.size() && !separator(argument[end])) ++end;
    const std::string entry = argument.substr(at, end - at);
    const size_t eq = entry.find('=');
    if (eq != std::string::npos && isSecretName(entry.substr(0, eq)) && eq + 1 < entry.size())
      secretValues().push_back(entry.substr(eq + 1));
    at = end + 1;
  }
}

std::string scrubbed(const std::string& text) {
  std::string out = masked(text);
  for (const auto& secret : secretValues()) {
    if (secret.size() < 4) continue;  // masked() covers name=value forms; short ones would hit digits
    size_t at = 0;
    // Moving past the inserted stars keeps the search from matching its own replacement again.
    while ((at = out.find(secret, at)) != std::string::npos) {
      out.replace(at, secret.size(), "***");
      at += 3;
    }
  }
  return out;
}

}  // namespace ovxctl
