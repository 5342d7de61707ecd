// ovxctl device: either kind of device through the unified device API
// (Ovx functions). Calls the unified API offers go through it; users and
// the realtime log, which it leaves to each protocol, are handed to the
// panel or terminal verbs once OvxConnect has told the kind.
#include <climits>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ovx/dorn.h"
#include "ovx/unified.h"
#include "panel.h"
#include "terminal.h"
#include "terminal_api_shared.h"
#include "texts.h"
#include "verbs.h"

namespace ovxctl {
namespace {

struct DeviceHandle {
  void* handle = nullptr;
  int kind = OVX_DEVICE_ANY;
  DeviceHandle() = default;
  DeviceHandle(const DeviceHandle&) = delete;
  DeviceHandle& operator=(const DeviceHandle&) = delete;
  ~DeviceHandle() {
    if (handle) OvxDisconnect(handle);
  }
};

int kindOf(const std::string& name) {
  return name == "panel" ? OVX_DEVICE_PANEL : name == "terminal" ? OVX_DEVICE_TERMINAL : OVX_DEVICE_ANY;
}

const char* kindName(int kind) {
  return kind == OVX_DEVICE_PANEL ? "panel" : kind == OVX_DEVICE_TERMINAL ? "terminal" : "any";
}

// The unified API reads "timeout" from the connection text like the
// panel client: --timeout is added to it.
int openDevice(const Context& ctx, const std::string& kind, DeviceHandle* dev) {
  dev->kind = kindOf(kind);
  const std::string text = connectionWithTimeout(ctx);
  const int asked = dev->kind;
  dev->handle = OvxConnect(&dev->kind, text.c_str());
  if (!dev->handle) {
    // Only the panel protocol was tried: its client's error is the reason
    // (the unified API's rules would read the terminal engine's, none).
    const int e = asked == OVX_DEVICE_PANEL ? DornSDKLastError() : OvxGetLastError(nullptr);
    return failCode("connect", "OvxConnect", e);
  }
  return kExitOk;
}

// A failure of an Ovx call: the protocol client's result, unchanged.
bool failed(int kind, int rc) { return kind == OVX_DEVICE_TERMINAL ? rc != 1 : rc < 0; }

struct DeviceOptions {
  std::string kind = "any";
};

int info(const Context& ctx, const DeviceOptions& o) {
  DeviceHandle dev;
  if (int rc = openDevice(ctx, o.kind, &dev)) return rc;
  Table t{columnsFor(ctx, {"name", "value"}), {}};
  t.rows.push_back({"kind", kindName(dev.kind)});
  const int locks = OvxGetLockCount(dev.handle);
  if (locks < 0) return failApi("device info", "OvxGetLockCount", locks, "");
  t.rows.push_back({"locks", std::to_string(locks)});
  // A panel answers several parameters at once, a terminal one option a call.
  const std::vector<std::string> names =
      dev.kind == OVX_DEVICE_PANEL ? std::vector<std::string>{"SerialNumber,FirmVer,DeviceName"}
                                   : std::vector<std::string>{"~SerialNumber", "~DeviceName", "~Platform"};
  for (const auto& n : names) {
    std::vector<char> buffer(64 * 1024, 0);
    const int rc = OvxGetDeviceParam(dev.handle, buffer.data(), static_cast<int>(buffer.size()) - 1, n.c_str());
    if (failed(dev.kind, rc)) return failApi("device info " + n, "OvxGetDeviceParam", rc, "");
    for (const auto& entry : splitText(cText(buffer.data(), buffer.size()), ',')) {
      const size_t eq = entry.find('=');
      if (eq != std::string::npos) t.rows.push_back({entry.substr(0, eq), entry.substr(eq + 1)});
    }
  }
  printTable(stdout, t, ctx.format);
  return kExitOk;
}

struct DoorOptions {
  std::string kind = "any";
  int lock = 1;
  int state = 5;
};

int doorOpen(const Context& ctx, const DoorOptions& o) {
  DeviceHandle dev;
  if (int rc = openDevice(ctx, o.kind, &dev)) return rc;
  const int rc = OvxSetLockState(dev.handle, o.lock, o.state);
  if (failed(dev.kind, rc)) return failApi("device door open", "OvxSetLockState", rc, "");
  done(ctx, std::string(kindName(dev.kind)) + " lock " + std::to_string(o.lock) + " opened", rc);
  return kExitOk;
}

// The kind of device the connection text names, for the verbs the unified
// API leaves to each protocol.
int deviceKind(const Context& ctx, const std::string& kind, int* out) {
  DeviceHandle dev;
  if (int rc = openDevice(ctx, kind, &dev)) return rc;
  *out = dev.kind;
  return kExitOk;
}

int usersList(const Context& ctx, const DeviceOptions& o) {
  int kind = 0;
  if (int rc = deviceKind(ctx, o.kind, &kind)) return rc;
  // Passwords are never shown: the panel's user fields but its password.
  if (kind == OVX_DEVICE_PANEL) return panelGet(ctx, "user", "Pin,CardNo,Name,Group,StartDate,EndDate,Privilege", "", false);
  return terminalUsersList(ctx);
}

struct FollowOptions {
  std::string kind = "any";
  int maxSeconds = 0;
  int count = 0;
  int interval = 1000;
};

int rtlogFollow(const Context& ctx, const FollowOptions& o) {
  int kind = 0;
  if (int rc = deviceKind(ctx, o.kind, &kind)) return rc;
  if (kind == OVX_DEVICE_PANEL) return panelRtlog(ctx, true, o.interval, o.maxSeconds);
  return terminalRtlogFollow(ctx, o.maxSeconds, o.count);
}

}  // namespace

void addDeviceVerbs(CLI::App* app, Context* ctx, std::function<int()>* run) {
  auto kind = std::make_shared<std::string>("any");
  auto* dev = addVerb(app, "device", "a panel or a terminal through the unified device API");
  dev->require_subcommand(1);
  dev->add_option("--connect", ctx->connect, "connection text (a panel's or a terminal's)")
      ->envname("OVXCTL_DEVICE")
      ->required();
  dev->add_option("--kind", *kind, "any: a panel is tried first, then a terminal")
      ->check(CLI::IsMember({"any", "panel", "terminal"}))
      ->capture_default_str();
  dev->add_option("--timeout", ctx->timeout, "request time-out in ms")->check(CLI::Range(1, 3600000));

  addVerb(dev, "info", "kind, locks, serial number, firmware and name")->callback([=] {
    *run = [=] {
      DeviceOptions o;
      o.kind = *kind;
      return info(*ctx, o);
    };
  });
  auto door = std::make_shared<DoorOptions>();
  auto* doorCmd = addVerb(dev, "door", "door locks");
  doorCmd->require_subcommand(1);
  auto* open = addVerb(doorCmd, "open", "open a lock");
  open->add_option("LOCK", door->lock, "lock number (terminals: 1)")->check(CLI::Range(1, 255))->capture_default_str();
  open->add_option("STATE", door->state, "panels: seconds (255 keeps open); terminals: 1-8 × 30 s")
      ->check(CLI::Range(0, 255))
      ->capture_default_str();
  open->callback([=] {
    *run = [=] {
      DoorOptions o = *door;
      o.kind = *kind;
      return doorOpen(*ctx, o);
    };
  });
  auto* users = addVerb(dev, "users", "users");
  users->require_subcommand(1);
  addVerb(users, "list", "every user (the panel's user table, or the terminal's users)")->callback([=] {
    *run = [=] {
      DeviceOptions o;
      o.kind = *kind;
      return usersList(*ctx, o);
    };
  });
  auto follow = std::make_shared<FollowOptions>();
  auto* rt = addVerb(dev, "rtlog", "realtime events as they come");
  auto* followFlag = rt->add_flag("--follow", "keep reading until Ctrl-C or --max-seconds")->required();
  (void)followFlag;
  rt->add_option("--max-seconds", follow->maxSeconds, "stop after this many seconds")->check(CLI::NonNegativeNumber);
  rt->add_option("--count", follow->count, "terminals: stop after this many events")->check(CLI::Range(0, INT_MAX));
  rt->callback([=] {
    *run = [=] {
      FollowOptions o = *follow;
      o.kind = *kind;
      return rtlogFollow(*ctx, o);
    };
  });
}

}  // namespace ovxctl
