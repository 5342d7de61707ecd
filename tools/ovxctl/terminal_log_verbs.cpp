// The terminal's logs over the terminal API: the attendance and operation
// logs downloaded and enumerated, and the realtime events as they come.
#include <csignal>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ovx/terminal_api.h"
#include "progress.h"
#include "terminal.h"
#include "terminal_api_shared.h"
#include "terminal_ids.h"
#include "timetext.h"
#include "verbs.h"

namespace ovxctl {
namespace {

constexpr long kMaxRecords = 50L * 1000 * 1000;  // bounds an enumeration
constexpr int kAllEvents = 0x7FFF;
constexpr size_t kMaxQueuedEvents = 10000;
constexpr size_t kMaxEventBytes = 4096;

struct LogsOptions {
  std::string since, until;
  bool ops = false;
};

bool inRange(const std::string& time, const std::string& from, const std::string& to) {
  return (from.empty() || time >= from) && (to.empty() || time <= to);
}

// A download into the handle with the progress bar armed.
int download(void* handle, int (*read)(void*, const LogsOptions&, const DateTime&), const LogsOptions& o,
             const DateTime& from) {
  progressBegin();
  X_SetDownloadProcessCallBack(handle, onProgress);
  const int rc = read(handle, o, from);
  progressEnd();
  return rc;
}

// The attendance log: downloaded whole, or from --since on (the terminal
// then sends only the newer records).
int readAttLog(void* handle, const LogsOptions& o, const DateTime& from, const char** function) {
  *function = o.since.empty() ? "X_ReadLog" : "X_ReadLastestLog";
  return download(handle,
                  [](void* h, const LogsOptions& opt, const DateTime& f) {
                    return opt.since.empty() ? X_ReadLog(h, 0)
                                             : X_ReadLastestLog(h, 1, f.year, f.month, f.day, f.hour, f.minute,
                                                                f.second, 0);
                  },
                  o, from);
}

int readOpLog(void* handle, const LogsOptions& o, const DateTime& from) {
  return download(handle, [](void* h, const LogsOptions&, const DateTime&) { return X_ReadOpLog(h, 0); }, o, from);
}

int numberLogs(const Context& ctx, void* handle, const LogsOptions& o, const DateTime& from,
               const std::string& fromText, const std::string& toText, Table* t) {
  if (!o.ops) {
    const char* function = "";
    const int rc = readAttLog(handle, o, from, &function);
    if (rc != 1 && rc != 0) return failApi("logs", function, rc);
    t->columns = columnsFor(ctx, {"user", "time", "verify", "state"});
    for (long i = 0; rc == 1 && i < kMaxRecords; ++i) {
      int user = 0;
      char a = 0, b = 0;
      DateTime w;
      const int got = X_GetLog(handle, &user, &a, &b, &w.year, &w.month, &w.day, &w.hour, &w.minute, &w.second);
      if (got == 0) break;
      if (got != 1) return failApi("logs", "X_GetLog", got);
      const std::string time = formatDateTime(w);
      if (!inRange(time, fromText, toText)) continue;
      t->rows.push_back({std::to_string(user), time, std::to_string(static_cast<unsigned char>(a)),
                         std::to_string(static_cast<unsigned char>(b))});
    }
    return kExitOk;
  }
  const int rc = readOpLog(handle, o, from);
  if (rc != 1 && rc != 0) return failApi("logs --ops", "X_ReadOpLog", rc);
  t->columns = columnsFor(ctx, {"operator", "time", "operation", "p1", "p2", "p3", "p4"});
  for (long i = 0; rc == 1 && i < kMaxRecords; ++i) {
    int op = 0, operation = 0, params[4] = {};
    DateTime w;
    const int got = X_GetOpLog(handle, &op, &operation, params, &w.year, &w.month, &w.day, &w.hour, &w.minute, &w.second);
    if (got == 0) break;
    if (got != 1) return failApi("logs --ops", "X_GetOpLog", got);
    const std::string time = formatDateTime(w);
    if (!inRange(time, fromText, toText)) continue;
    t->rows.push_back({std::to_string(op), time, std::to_string(operation), std::to_string(params[0]),
                       std::to_string(params[1]), std::to_string(params[2]), std::to_string(params[3])});
  }
  return kExitOk;
}

// The text-id operation records carry their time as "MM-DD-YYYY hh:mm":
// shown as "YYYY-MM-DD hh:mm" (no seconds), or as sent when it is not that.
std::string opTime(const char* text) {
  int month = 0, day = 0, year = 0, hour = 0, minute = 0;
  char rest = 0;
  if (std::sscanf(text, "%2d-%2d-%4d %2d:%2d%c", &month, &day, &year, &hour, &minute, &rest) != 5) return text;
  char out[40];
  std::snprintf(out, sizeof out, "%04d-%02d-%02d %02d:%02d", year, month, day, hour, minute);
  return out;
}

// A record of minutes is in a range of seconds when its minute meets it.
bool minuteInRange(const std::string& minute, const std::string& from, const std::string& to) {
  return (from.empty() || minute >= from.substr(0, 16)) && (to.empty() || minute <= to.substr(0, 16));
}

int textLogs(const Context& ctx, void* handle, const LogsOptions& o, const DateTime& from,
             const std::string& fromText, const std::string& toText, Table* t) {
  if (!o.ops) {
    const char* function = "";
    const int rc = readAttLog(handle, o, from, &function);
    if (rc != 1 && rc != 0) return failApi("logs", function, rc);
    t->columns = columnsFor(ctx, {"user", "time", "verify", "state", "work_code"});
    for (long i = 0; rc == 1 && i < kMaxRecords; ++i) {
      // The id comes without a terminating zero: a fresh zeroed buffer each time.
      char id[kMaxUserIdBytes + 1] = {};
      char a = 0, b = 0;
      int workCode = 0;
      DateTime w;
      const int got = X_SSR_GetLog(handle, id, &a, &b, &w.year, &w.month, &w.day, &w.hour, &w.minute, &w.second,
                                   &workCode);
      if (got == 0) break;
      if (got != 1) return failApi("logs", "X_SSR_GetLog", got);
      const std::string time = formatDateTime(w);
      if (!inRange(time, fromText, toText)) continue;
      t->rows.push_back({cText(id, kMaxUserIdBytes), time, std::to_string(static_cast<unsigned char>(a)),
                         std::to_string(static_cast<unsigned char>(b)),
                         std::to_string(static_cast<uint32_t>(workCode))});
    }
    return kExitOk;
  }
  const int rc = readOpLog(handle, o, from);
  if (rc != 1 && rc != 0) return failApi("logs --ops", "X_ReadOpLog", rc);
  t->columns = columnsFor(ctx, {"operator", "time", "operation", "p1", "p2", "p3", "user"});
  for (long i = 0; rc == 1 && i < kMaxRecords; ++i) {
    // Both ids come as whole 24-byte fields: zero-ended here.
    char op[kMaxUserIdBytes + 1] = {}, user[kMaxUserIdBytes + 1] = {}, when[32] = {};
    int operation = 0, params[3] = {};
    const int got = X_SSR_GetOpLog(handle, op, user, &operation, when, params);
    if (got == 0) break;
    if (got != 1) return failApi("logs --ops", "X_SSR_GetOpLog", got);
    const std::string time = opTime(cText(when, sizeof when - 1).c_str());
    if (!minuteInRange(time, fromText, toText)) continue;
    t->rows.push_back({cText(op, kMaxUserIdBytes), time, std::to_string(operation), std::to_string(params[0]),
                       std::to_string(params[1]), std::to_string(params[2]), cText(user, kMaxUserIdBytes)});
  }
  return kExitOk;
}

int logs(const Context& ctx, const LogsOptions& o) {
  DateTime from, to;
  if (!o.since.empty() && !parseDateTime(o.since, false, &from))
    return fail(kExitUsage, "logs: --since \"" + o.since + "\" is not a date (YYYY-MM-DD [hh:mm:ss], 2000-2099)");
  if (!o.until.empty() && !parseDateTime(o.until, true, &to))
    return fail(kExitUsage, "logs: --until \"" + o.until + "\" is not a date (YYYY-MM-DD [hh:mm:ss], 2000-2099)");
  const std::string fromText = o.since.empty() ? "" : formatDateTime(from);
  const std::string toText = o.until.empty() ? "" : formatDateTime(to);
  if (!fromText.empty() && !toText.empty() && toText < fromText) return fail(kExitUsage, "logs: --until is before --since");
  ApiHandle api;
  if (int rc = openApi(ctx, &api)) return rc;
  UserIds ids;
  if (int rc = userIds(api.handle, o.ops ? "logs --ops" : "logs", &ids)) return rc;
  Table t;
  if (ids.text) {
    if (int rc = textLogs(ctx, api.handle, o, from, fromText, toText, &t)) return rc;
  } else {
    // Records name users by their user numbers once the terminal's PIN
    // width is known.
    int width = 0;
    X_GetPINWidth(api.handle, &width);
    if (int rc = numberLogs(ctx, api.handle, o, from, fromText, toText, &t)) return rc;
  }
  printTable(stdout, t, ctx.format);
  return kExitOk;
}

// ---------------------------------------------------------------- realtime

struct RtlogOptions {
  bool follow = false;
  int interval = 500;  // ms between the requests that carry events in
  int maxSeconds = 0;  // 0: until Ctrl-C
  int count = 0;       // 0: no limit
};

struct Event {
  std::string time;
  int code = 0;
  std::vector<unsigned char> data;
};

// Events arrive on the connection's worker thread and are printed by the
// main one.
struct EventQueue {
  std::mutex mu;
  std::condition_variable ready;
  std::deque<Event> events;
  size_t dropped = 0;
};
EventQueue g_events;
volatile std::sig_atomic_t g_stop = 0;

void onEvent(int, int code, int length, intptr_t data) {
  Event e;
  e.time = formatDateTime(localNow());
  e.code = code;
  if (data != 0 && length > 0) {
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    e.data.assign(p, p + std::min<size_t>(static_cast<size_t>(length), kMaxEventBytes));
  }
  std::lock_guard<std::mutex> lock(g_events.mu);
  if (g_events.events.size() >= kMaxQueuedEvents) {
    ++g_events.dropped;
    return;
  }
  g_events.events.push_back(std::move(e));
  g_events.ready.notify_one();
}

// The printable runs of an event's bytes (user ids, names), space-separated.
std::string textOf(const std::vector<unsigned char>& data) {
  std::string out, run;
  for (unsigned char c : data) {
    if (c >= 0x20 && c < 0x7F) {
      run += static_cast<char>(c);
      continue;
    }
    if (run.size() >= 3) out += (out.empty() ? "" : " ") + run;
    run.clear();
  }
  if (run.size() >= 3) out += (out.empty() ? "" : " ") + run;
  return out;
}

std::vector<std::string> eventRow(const Event& e) {
  return {e.time, std::to_string(e.code), std::to_string(e.data.size()), hexText(e.data.data(), e.data.size()), textOf(e.data)};
}

// The realtime records the terminal holds (links that keep them).
int rtlogHeld(const Context& ctx, ApiHandle& api) {
  const int rc = X_ReadRTLog(api.handle);
  if (rc == -100)
    return failApi("rtlog (this link keeps no realtime records: use --follow)", "X_ReadRTLog", rc);
  if (rc != 1) return failApi("rtlog", "X_ReadRTLog", rc);
  int tft = 0;
  X_IsTFTMachine(api.handle, &tft);
  Table t{columnsFor(ctx, {"time", "event", "length", "data", "text"}), {}};
  for (long i = 0; i < kMaxRecords; ++i) {
    unsigned char data[64] = {};
    Event e;
    e.time = formatDateTime(localNow());
    if (X_GetRTLog(api.handle, &e.code, data) != 1) break;
    e.data.assign(data, data + (tft ? 36 : 18));
    t.rows.push_back(eventRow(e));
  }
  printTable(stdout, t, ctx.format);
  return kExitOk;
}

int rtlog(const Context& ctx, const RtlogOptions& o) {
  ApiHandle api;
  if (!o.follow) {
    if (int rc = openApi(ctx, &api)) return rc;
    return rtlogHeld(ctx, api);
  }
  if (int rc = openApi(ctx, &api, onEvent, 0)) return rc;
  const int reg = X_RegEvent(api.handle, kAllEvents);
  if (reg != 1) return failApi("rtlog --follow", "X_RegEvent", reg);
  std::signal(SIGINT, [](int) { g_stop = 1; });
  std::signal(SIGTERM, [](int) { g_stop = 1; });

  const std::vector<std::string> columns = columnsFor(ctx, {"time", "event", "length", "data", "text"});
  // Widths fixed up front: lines are printed as events come. The data
  // column fits the 32 bytes of an attendance event in hex.
  const std::vector<size_t> widths = {19, 5, 6, 64, 0};
  printHeader(stdout, columns, ctx.format, widths);
  std::fflush(stdout);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(o.maxSeconds);
  int shown = 0;
  auto nextPoll = std::chrono::steady_clock::now();
  while (!g_stop && (o.count == 0 || shown < o.count)) {
    const auto now = std::chrono::steady_clock::now();
    if (o.maxSeconds > 0 && now >= deadline) break;
    // The library reads what the terminal sends only while a request is
    // out: a state query every interval brings the events in with it.
    if (now >= nextPoll) {
      int state = 0;
      const int rc = X_QueryState(api.handle, &state);
      if (rc != 1) return failApi("rtlog --follow", "X_QueryState", rc);
      nextPoll = now + std::chrono::milliseconds(o.interval);
    }
    Table batch{columns, {}};
    {
      std::unique_lock<std::mutex> lock(g_events.mu);
      // Short waits: Ctrl-C and the deadline are seen in time.
      g_events.ready.wait_for(lock, std::min<std::chrono::steady_clock::duration>(
                                        std::chrono::milliseconds(200), nextPoll - std::chrono::steady_clock::now()),
                              [] { return !g_events.events.empty(); });
      while (!g_events.events.empty() && (o.count == 0 || shown < o.count)) {
        batch.rows.push_back(eventRow(g_events.events.front()));
        g_events.events.pop_front();
        ++shown;
      }
    }
    if (!batch.rows.empty()) printRows(stdout, batch, ctx.format, widths);
  }
  size_t dropped = 0;
  {
    std::lock_guard<std::mutex> lock(g_events.mu);
    dropped = g_events.dropped;
  }
  if (dropped) fail(kExitOk, "rtlog: " + std::to_string(dropped) + " events dropped (printing fell behind)");
  return kExitOk;
}

}  // namespace

int terminalRtlogFollow(const Context& ctx, int maxSeconds, int count) {
  RtlogOptions o;
  o.follow = true;
  o.maxSeconds = maxSeconds;
  o.count = count;
  return rtlog(ctx, o);
}

void addTerminalLogVerbs(CLI::App* term, Context* ctx, std::function<int()>* run) {
  auto lo = std::make_shared<LogsOptions>();
  auto* logsCmd = addVerb(term, "logs",
                       "the attendance log (or with --ops the operation log); with text ids the user and operator "
                       "columns hold them, attendance records add work_code, operation records come to the minute "
                       "with the user they concern");
  logsCmd->add_option("--since", lo->since, "from this date or time (YYYY-MM-DD [hh:mm:ss])");
  logsCmd->add_option("--until", lo->until, "up to this date or time (a date: its whole day)");
  logsCmd->add_flag("--ops", lo->ops, "the operation log");
  logsCmd->callback([=] { *run = [=] { return logs(*ctx, *lo); }; });

  auto ro = std::make_shared<RtlogOptions>();
  auto* rtCmd = addVerb(term, "rtlog", "realtime events: those the terminal holds, or with --follow as they come");
  rtCmd->add_flag("--follow", ro->follow, "show events as they come, until Ctrl-C, --max-seconds or --count");
  rtCmd->add_option("--max-seconds", ro->maxSeconds, "stop following after this many seconds")
      ->check(CLI::Range(0, 365 * 24 * 3600));
  rtCmd->add_option("--interval", ro->interval, "ms between the requests that bring events in when following")
      ->check(CLI::Range(50, 60000))
      ->capture_default_str();
  rtCmd->add_option("--count", ro->count, "stop following after this many events")->check(CLI::Range(0, INT32_MAX));
  rtCmd->callback([=] { *run = [=] { return rtlog(*ctx, *ro); }; });
}

}  // namespace ovxctl
