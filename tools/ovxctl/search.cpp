// ovxctl search: one broadcast for the panels (DornSDKSearchDevice), one for
// the terminals (X_SearchDevice), listed together with their kind.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ovx/dorn_search.h"
#include "ovx/terminal_api.h"
#include "panel.h"
#include "texts.h"
#include "verbs.h"

namespace ovxctl {
namespace {

constexpr size_t kAnswerCapacity = 64 * 1024;

// The answer text of a search function: `rc` answers, `length` bytes.
std::string answerText(std::vector<char>& buffer, int rc, int length) {
  if (rc <= 0 || length < 0 || static_cast<size_t>(length) >= buffer.size()) return "";
  buffer[static_cast<size_t>(length)] = 0;
  return std::string(buffer.data());
}

}  // namespace

int search(const Context& ctx, const std::string& address, const std::string& link, const std::string& kind) {
  Table panels, terminals;
  if (kind != "terminal") {
    std::vector<char> buffer(kAnswerCapacity, 0);
    int length = static_cast<int>(buffer.size()) - 1;
    const int rc = DornSDKSearchDevice(link.c_str(), address.c_str(), buffer.data(), &length);
    if (rc < 0 && rc != -2) return failCode("search", "DornSDKSearchDevice", rc);
    panels = searchTable(answerText(buffer, rc, length));
  }
  if (kind != "panel") {
    std::vector<char> buffer(kAnswerCapacity, 0);
    int length = static_cast<int>(buffer.size()) - 1;
    // The number of terminals that answered within 3 s (0: none, or a link
    // kind that does not search).
    const int rc = X_SearchDevice(link.c_str(), address.c_str(), buffer.data(), &length);
    terminals = searchTable(terminalSearchText(answerText(buffer, rc, length)));
  }
  // One kind asked for: its own columns, as it answered.
  const Table t = kind == "panel" ? panels : kind == "terminal" ? terminals : mergeSearchTables(panels, terminals);
  if (t.rows.empty() && ctx.format == Format::Human) {
    const char* what = kind == "panel" ? "panels" : kind == "terminal" ? "terminals" : "panels or terminals";
    std::fprintf(errOut(), "no %s answered on %s\n", what, address.c_str());
  }
  printTable(stdout, t, ctx.format);
  return kExitOk;
}

namespace {
struct SearchOptions {
  std::string address, link = "UDP", kind = "all";
};
}  // namespace

void addSearchVerb(CLI::App* app, Context* ctx, Action* run) {
  auto o = std::make_shared<SearchOptions>();
  auto* cmd = addVerb(app, "search", "find panels and terminals by a broadcast on the local network");
  cmd->add_option("--address", o->address, "broadcast address of the panels' network, e.g. 192.168.1.255")
      ->required();
  cmd->add_option("--link", o->link, "communication type (Eth and Ethernet load the comm library libdnudpcomm.so)")
      ->check(CLI::IsMember({"UDP", "Eth", "Ethernet"}))
      ->capture_default_str();
  cmd->add_option("--kind", o->kind, "what to look for")
      ->check(CLI::IsMember({"all", "panel", "terminal"}))
      ->capture_default_str();
  cmd->callback([=] { *run = [=] { return search(*ctx, o->address, o->link, o->kind); }; });
}

}  // namespace ovxctl
