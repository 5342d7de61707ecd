// The panel verbs: one connection per run through the exported DornSDK and
// COMMDORN_ functions of libovx.
#pragma once

#include <string>
#include <vector>

#include "app.h"

namespace ovxctl {

// Connection texts with the tool's --timeout and --send-delay folded in.
std::string connectionWithTimeout(const Context& ctx);

// An open panel connection (DornSDKConnect), closed on destruction.
class PanelConnection {
 public:
  PanelConnection() = default;
  ~PanelConnection();
  PanelConnection(const PanelConnection&) = delete;
  PanelConnection& operator=(const PanelConnection&) = delete;
  // 0, or the failure already reported on stderr (exit code).
  int open(const Context& ctx);
  void* handle() const { return handle_; }

 private:
  void* handle_ = nullptr;
};

// Reads the table-structure text over a session of its own. 0, or an exit
// code after reporting.
int readStructure(const Context& ctx, std::string* text);

int panelInfo(const Context& ctx);
int panelGet(const Context& ctx, const std::string& table, const std::string& fields,
             const std::string& filter, bool newOnly);
int panelCount(const Context& ctx, const std::string& table, const std::string& filter);
int panelSet(const Context& ctx, const std::string& table, const std::string& rowsSource);
int panelDelete(const Context& ctx, const std::string& table, const std::string& rowsSource,
                const std::string& filter, bool all);
int panelParamGet(const Context& ctx, const std::string& names);
int panelParamSet(const Context& ctx, const std::string& items);
int panelControl(const Context& ctx, const std::vector<int>& values, const std::string& options);
int panelDoorOpen(const Context& ctx, int door, int seconds);
int panelRtlog(const Context& ctx, bool follow, int intervalMs, int maxSeconds);
int panelFileGet(const Context& ctx, const std::string& name, const std::string& path);
int panelFilePut(const Context& ctx, const std::string& name, const std::string& path);
int panelAppid(const Context& ctx, const std::string& id);
// Panels and terminals answering a broadcast (kind "all", "panel" or
// "terminal"), search.cpp.
int search(const Context& ctx, const std::string& address, const std::string& link, const std::string& kind);

}  // namespace ovxctl
