#include "panel.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <thread>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "ovx/comm.h"
#include "ovx/dorn.h"
#include "ovx/dorn_data.h"
#include "ovx/dorn_rtlog.h"
#include "ovx/dorn_search.h"
#include "progress.h"
#include "secrets.h"
#include "texts.h"

namespace ovxctl {
namespace {

// The panel command that hands out the table-structure text, and the reply
// command of a served request.
constexpr unsigned short kCmdGetTableStruct = 6;
constexpr unsigned short kReplyOk = 200;
constexpr int kStructSize = 4096;
// Applies to readStructure when the connection text has no timeout entry or one that toInt
// rejects. PanelConnection passes its text on without adding this value.
constexpr int kDefaultTimeout = 30000;

// The read loops multiply this by 4 until they reach their limit exactly: 1, 4, 16, 64 MiB for
// tables and one step more, 256 MiB, for files. A start or limit off that series would let a loop
// overshoot its limit.
constexpr int kReadStart = 1 << 20;       // first buffer of table reads and file downloads
constexpr int kReadLimit = 64 << 20;      // largest table read
// Must stay below INT_MAX, since sizes go to the SDK as int.
constexpr int kFileLimit = 256 << 20;     // largest file download or upload
constexpr int kRtlogBuffer = 1 << 20;

// The first entry with exactly this name wins, and case matters. The value is what follows the
// first "=", so it may hold further "=" signs. A missing name and an empty value both give "";
// hasName tells them apart.
std::string valueOf(const std::string& connection, const std::string& name) {
  for (const auto& entry : splitText(connection, ',')) {
    const size_t eq = entry.find('=');
    if (eq != std::string::npos && entry.compare(0, eq, name) == 0) return entry.substr(eq + 1);
  }
  return "";
}

// Comparing the "=" along with the name keeps "portx=1" from passing for "port". An entry with an
// empty value counts as present.
bool hasName(const std::string& connection, const std::string& name) {
  for (const auto& entry : splitText(connection, ','))
    if (entry.compare(0, name.size() + 1, name + "=") == 0) return true;
  return false;
}

// A whole decimal int, else the fallback (also for values out of range, on
// 32- and 64-bit targets alike).
int toInt(const std::string& text, int fallback) {
  if (text.empty()) return fallback;
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  // Trailing text makes the whole value invalid, so "4370x" gives the fallback and not 4370.
  if (*end != '\0' || errno == ERANGE || v < INT_MIN || v > INT_MAX) return fallback;
  return static_cast<int>(v);
}

// "-" stands for standard input, read to its end. A file is read in binary mode, so its bytes
// arrive unchanged.
int readInput(const std::string& source, std::string* out) {
  if (source == "-") {
    std::ostringstream s;
    // With empty input this insertion sets the stream's fail bit, but str() still gives "", so
    // empty input is not an error here.
    s << std::cin.rdbuf();
    *out = s.str();
    return kExitOk;
  }
  std::ifstream in(source, std::ios::binary);
  if (!in) return fail(kExitUsage, "cannot read " + source + ": " + std::strerror(errno));
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return kExitOk;
}

// Reads the source and converts it with rowsText in one step, so callers have the rows text ready
// before they connect.
int rowsFrom(const std::string& source, std::string* rows) {
  std::string input, error;
  if (int rc = readInput(source, &input)) return rc;
  if (!rowsText(input, rows, &error)) return fail(kExitUsage, "rows: " + error);
  return kExitOk;
}

int filterFrom(const std::string& items, std::string* out) {
  std::string error;
  if (!tabbed(items, out, &error)) return fail(kExitUsage, "filter: " + error);
  return kExitOk;
}

// The connection text with `name` set to `value` (any earlier value dropped).
std::string withValue(const std::string& connection, const std::string& name, int value) {
  std::string out;
  for (const auto& entry : splitText(connection, ','))
    if (entry.compare(0, name.size() + 1, name + "=") != 0 && !entry.empty())
      out += (out.empty() ? "" : ",") + entry;
  return out + (out.empty() ? "" : ",") + name + "=" + std::to_string(value);
}

// The connection text's session keys as a settings list for COMMDORN_INIT
// (which takes it over), or null when it has none. The link's own time-out
// stays the session's default.
_strList_* sessionSettings(const std::string& connection) {
  _strList_* list = nullptr;
  for (const char* key : {"senddelay", "freetimeout"}) {
    if (!hasName(connection, key)) continue;
    if (list == nullptr) list = slCreate("=");
    if (list != nullptr) slSetValue(list, key, valueOf(connection, key).c_str());
  }
  return list;
}

// The progress bar over a panel connection's downloads, from construction
// to end() (or destruction).
class DownloadBar {
 public:
  explicit DownloadBar(void* handle) : handle_(handle) {
    progressBegin();
    DornSDKSetDownloadProcessCallBack(handle_, onProgress);
  }
  ~DownloadBar() { end(); }
  DownloadBar(const DownloadBar&) = delete;
  DownloadBar& operator=(const DownloadBar&) = delete;
  void end() {
    if (handle_ == nullptr) return;
    DornSDKSetDownloadProcessCallBack(handle_, nullptr);
    progressEnd();
    handle_ = nullptr;
  }

 private:
  void* handle_;
};

// Set in the signal handler and polled by panelRtlog. Nothing here sets it back to false, so a
// stop request lasts for the rest of the process.
std::atomic<bool> g_stop{false};
void onSignal(int) { g_stop.store(true); }

// Once this has run, SIGINT and SIGTERM no longer end the process by themselves; a loop has to
// look at g_stop. The flags stay zero, so SA_RESTART is not asked for and a blocking system call
// can return early with EINTR.
void catchStop() {
  struct sigaction sa {};
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

}  // namespace

std::string connectionWithTimeout(const Context& ctx) {
  std::string text = ctx.connect;
  if (ctx.timeout > 0) text = withValue(text, "timeout", ctx.timeout);
  if (ctx.sendDelay >= 0) text = withValue(text, "senddelay", ctx.sendDelay);
  return text;
}

// handle_ stays null when open fails or was never called, and then there is nothing to disconnect.
PanelConnection::~PanelConnection() {
  if (handle_) DornSDKDisconnect(handle_);
}

// Open an object once: the new handle simply replaces handle_, and the destructor disconnects just
// the last one.
int PanelConnection::open(const Context& ctx) {
  const std::string text = connectionWithTimeout(ctx);
  // Checked here so that a text without a protocol is reported as a usage error, not as a failed
  // connect.
  if (!hasName(text, "protocol"))
    return fail(kExitUsage, "the connection text names no protocol (e.g. protocol=TCP,address=192.168.1.201,port=4370)");
  handle_ = DornSDKConnect(text.c_str());
  if (!handle_) return failCode("connect", "DornSDKConnect", DornSDKLastError());
  return kExitOk;
}

int readStructure(const Context& ctx, std::string* text) {
  const std::string conn = connectionWithTimeout(ctx);
  const std::string protocol = valueOf(conn, "protocol");
  if (protocol.empty())
    return fail(kExitUsage, "the connection text names no protocol (e.g. protocol=TCP,address=192.168.1.201,port=4370)");
  ST_COMM_MODULE* module = find_comm_module_by_proto(protocol.c_str());
  if (!module || !module->library)
    return fail(kExitUsage, "the table structure is read over a registered link (TCP, UDP); not over " + protocol);
  const std::string address = hasName(conn, "address") ? valueOf(conn, "address") : valueOf(conn, "Address");
  const std::string password = valueOf(conn, "passwd");
  void* session = COMMDORN_INIT(module->library, address.c_str(), toInt(valueOf(conn, "port"), 0),
                                toInt(valueOf(conn, "speed"), 0), 0, sessionSettings(conn),
                                password.empty() ? nullptr : password.c_str());
  if (!session) return failCode("connect", "COMMDORN_INIT", COMMDORN_LASTERROR());
  std::vector<unsigned char> buffer(kStructSize + 1, 0);
  unsigned short command = kCmdGetTableStruct;
  int length = kStructSize;
  const int rc = COMMDORN_READCMDDATA(session, &command, buffer.data(), &length, 0,
                                      toInt(valueOf(conn, "timeout"), kDefaultTimeout));
  COMMDORN_CLOSE(session);
  if (rc < 0) return failCode("table structure", "COMMDORN_READCMDDATA", rc);
  if (command != kReplyOk) return failCode("table structure", "COMMDORN_READCMDDATA", -107);
  if (length < 0 || length > kStructSize) length = 0;
  text->assign(reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(length));
  text->resize(std::strlen(text->c_str()));
  return kExitOk;
}

// The formats differ in shape as well as in syntax: JSON nests fields inside tables, CSV has a
// line for each field, and the human form has a line for each table.
int panelInfo(const Context& ctx) {
  std::string text;
  if (int rc = readStructure(ctx, &text)) return rc;
  const Structure s = parseStructure(text);
  if (ctx.format == Format::Json) {
    nlohmann::ordered_json j;
    // Set to an array explicitly, so that a structure without tables prints [] and not null. The
    // fields below get the same treatment.
    j["tables"] = nlohmann::ordered_json::array();
    for (const auto& t : s.tables) {
      nlohmann::ordered_json jt;
      jt["name"] = t.name;
      // JSON carries numbers, with 0 for a text that is not a whole int. The other two formats
      // print the number's text as it was parsed.
      jt["number"] = toInt(t.number, 0);
      jt["fields"] = nlohmann::ordered_json::array();
      for (const auto& f : t.fields)
        jt["fields"].push_back({{"name", f.name}, {"type", f.type}, {"number", toInt(f.number, 0)}});
      j["tables"].push_back(jt);
    }
    j["fileopt"] = s.fileOptions;
    j["rtlog_kind"] = s.rtlogKind;
    // Kind 0 gives an empty name here, while the human form below prints whatever rtlogKindName
    // returns for it.
    j["rtlog_table"] = s.rtlogKind ? rtlogKindName(s.rtlogKind) : "";
    // The replace handler matters: without it dump() throws on bytes that are not valid UTF-8.
    std::printf("%s\n", j.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace).c_str());
    return kExitOk;
  }
  Table t;
  if (ctx.format == Format::Csv) {
    t.columns = {"table", "number", "field", "type", "field_number"};
    // A table without fields gets no CSV line, since the table's name is repeated on its field
    // lines.
    for (const auto& d : s.tables)
      for (const auto& f : d.fields) t.rows.push_back({d.name, d.number, f.name, f.type, f.number});
    printTable(stdout, t, ctx.format);
    return kExitOk;
  }
  t.columns = {"TABLE", "NUMBER", "FIELDS"};
  for (const auto& d : s.tables) {
    std::string fields;
    for (const auto& f : d.fields) fields += (fields.empty() ? "" : " ") + f.name + ":" + f.type;
    t.rows.push_back({d.name, d.number, fields});
  }
  printTable(stdout, t, ctx.format);
  std::printf("\noptions in reads (fileopt): %s\n", s.fileOptions ? "yes" : "no");
  std::printf("realtime log: %s (kind %d)\n", rtlogKindName(s.rtlogKind), s.rtlogKind);
  return kExitOk;
}

int panelGet(const Context& ctx, const std::string& table, const std::string& fields,
             const std::string& filter, bool newOnly) {
  std::string fieldText = "*", filterText, error;
  if (!fields.empty() && !tabbed(fields, &fieldText, &error)) return fail(kExitUsage, "fields: " + error);
  if (int rc = filterFrom(filter, &filterText)) return rc;
  PanelConnection conn;
  if (int rc = conn.open(ctx)) return rc;
  // A NewRecord read is acknowledged by the library, so it is not repeated
  // with a larger buffer: it gets the largest one at once.
  std::vector<char> buffer;
  int size = newOnly ? kReadLimit : kReadStart;
  int rc = 0;
  DownloadBar bar(conn.handle());
  for (;;) {
    buffer.assign(static_cast<size_t>(size), 0);
    rc = DornSDKGetDeviceData(conn.handle(), buffer.data(), size, table.c_str(), fieldText.c_str(),
                              filterText.c_str(), newOnly ? "NewRecord" : "");
    if ((rc != -112 && rc != -3) || size >= kReadLimit) break;
    size *= 4;
  }
  bar.end();
  if (rc < 0) return failCode("get " + table, "DornSDKGetDeviceData", rc);
  printTable(stdout, answerTable(std::string(buffer.data())), ctx.format);
  return kExitOk;
}

// The call's own result is the count, so 0 is a valid answer and just negative values are errors.
int panelCount(const Context& ctx, const std::string& table, const std::string& filter) {
  std::string filterText;
  if (int rc = filterFrom(filter, &filterText)) return rc;
  PanelConnection conn;
  if (int rc = conn.open(ctx)) return rc;
  const int rc = DornSDKGetDeviceDataCount(conn.handle(), table.c_str(), filterText.c_str());
  if (rc < 0) return failCode("count " + table, "DornSDKGetDeviceDataCount", rc);
  done(ctx, std::to_string(rc), rc);
  return kExitOk;
}

int panelSet(const Context& ctx, const std::string& table, const std::string& rowsSource) {
  std::string rows;
  if (int rc = rowsFrom(rowsSource, &rows)) return rc;
  PanelConnection conn;
  if (int rc = conn.open(ctx)) return rc;
  const int rc = DornSDKSetDeviceData(conn.handle(), table.c_str(), rows.c_str());
  if (rc < 0) return failCode("set " + table, "DornSDKSetDeviceData", rc);
  // Counts the lines that were sent, not rows confirmed by the panel; the call's result goes to
  // done separately.
  const size_t n = splitLines(rows).size();
  done(ctx, "wrote " + std::to_string(n) + (n == 1 ? " row to " : " rows to ") + table, rc);
  return kExitOk;
}

// rowsSource comes before filter, and filter before all. The flag is looked at only when both
// texts are empty, so --all together with a filter still sends the filter.
int panelDelete(const Context& ctx, const std::string& table, const std::string& rowsSource,
                const std::string& filter, bool all) {
  std::string rows;
  if (!rowsSource.empty()) {
    if (int rc = rowsFrom(rowsSource, &rows)) return rc;
  } else if (!filter.empty()) {
    // A filter goes to the SDK through the same argument as rows, in the form tabbed gives it.
    if (int rc = filterFrom(filter, &rows)) return rc;
  } else if (!all) {
    // Deleting everything has to be asked for by name; with none of the three given, the verb
    // stops before it connects.
    return fail(kExitUsage, "delete " + table + ": give --rows, --filter, or --all to delete every row");
  }
  PanelConnection conn;
  if (int rc = conn.open(ctx)) return rc;
  const int rc = DornSDKDeleteDeviceData(conn.handle(), table.c_str(), rows.c_str());
  if (rc < 0) return failCode("delete " + table, "DornSDKDeleteDeviceData", rc);
  done(ctx, rows.empty() ? "deleted every row of " + table : "deleted the matching rows of " + table, rc);
  return kExitOk;
}

int panelParamGet(const Context& ctx, const std::string& names) {
  PanelConnection conn;
  if (int rc = conn.open(ctx)) return rc;
  // The room grows with the length of the request, plus one byte that is kept back for the
  // terminator.
  std::vector<char> buffer(static_cast<size_t>(kReadStart) + names.size() + 1, 0);
  const int size = static_cast<int>(buffer.size()) - 1;
  const int rc = DornSDKGetDeviceParam(conn.handle(), buffer.data(), size, names.c_str());
  if (rc < 0) return failCode("param get", "DornSDKGetDeviceParam", rc);
  // The result is used as the answer's length. Clamping it to size puts the terminator in the
  // reserved last byte at the latest: with size 100 and a result of 120 it lands at index 100.
  buffer[static_cast<size_t>(rc < size ? rc : size)] = 0;
  Table t = pairsTable(buffer.data(), ',', "NAME", "VALUE");
  // The communication password is not shown even when a panel hands it out.
  for (auto& row : t.rows)
    if (isSecretName(row[0]) && !row[1].empty()) row[1] = "***";
  // JSON uses the column names as object keys, so scripts get lower-case names while people see
  // capitals.
  if (ctx.format != Format::Human) {
    t.columns = {"name", "value"};
  }
  printTable(stdout, t, ctx.format);
  return kExitOk;
}

// The list goes to the SDK as typed, without passing through tabbed, so tabs and line ends are
// refused before connecting.
int panelParamSet(const Context& ctx, const std::string& items) {
  if (items.find_first_of("\t\r\n") != std::string::npos)
    return fail(kExitUsage, "param set: the list holds a tab or line end");
  PanelConnection conn;
  if (int rc = conn.open(ctx)) return rc;
  const int rc = DornSDKSetDeviceParam(conn.handle(), items.c_str());
  if (rc < 0) return failCode("param set", "DornSDKSetDeviceParam", rc);
  done(ctx, "ok", rc);
  return kExitOk;
}

// v must hold at least five values; they are read by index with no size check. They map in order
// to the arguments that panelDoorOpen fills with operation, door, lock, seconds and 0.
int panelControl(const Context& ctx, const std::vector<int>& v, const std::string& options) {
  PanelConnection conn;
  if (int rc = conn.open(ctx)) return rc;
  const int rc = DornSDKControlDevice(conn.handle(), v[0], v[1], v[2], v[3], v[4], options.c_str());
  if (rc < 0) return failCode("control", "DornSDKControlDevice", rc);
  done(ctx, "ok", rc);
  return kExitOk;
}

int panelDoorOpen(const Context& ctx, int door, int seconds) {
  PanelConnection conn;
  if (int rc = conn.open(ctx)) return rc;
  // Operation 1 drives an output: the door, its lock (1), the seconds.
  const int rc = DornSDKControlDevice(conn.handle(), 1, door, 1, seconds, 0, "");
  if (rc < 0) return failCode("door open", "DornSDKControlDevice", rc);
  // 255 and 0 are worded as states, other values as durations: door 2 with 5 seconds gives "door 2
  // opened for 5 s".
  std::string what = seconds == 255 ? "kept open" : seconds == 0 ? "closed" : "opened for " + std::to_string(seconds) + " s";
  done(ctx, "door " + std::to_string(door) + " " + what, rc);
  return kExitOk;
}

// Without follow this prints one batch and returns, and the interval and time limit have no
// effect. With follow it polls until a signal, the time limit or an SDK error ends it.
int panelRtlog(const Context& ctx, bool follow, int intervalMs, int maxSeconds) {
  std::string structure;
  if (int rc = readStructure(ctx, &structure)) return rc;
  // The kind selects both the columns and the way rtlogTable reads each batch, so it has to be
  // known before the first read.
  const int kind = parseStructure(structure).rtlogKind;
  PanelConnection conn;
  if (int rc = conn.open(ctx)) return rc;
  // Installed after connecting, so Ctrl-C during the structure read or the connect still ends the
  // process in the default way.
  if (follow) catchStop();
  std::vector<char> buffer(static_cast<size_t>(kRtlogBuffer), 0);
  const auto start = std::chrono::steady_clock::now();
  // With no limit the deadline equals the start, so each test of it below first checks maxSeconds
  // > 0.
  const auto deadline = start + std::chrono::seconds(maxSeconds > 0 ? maxSeconds : 0);
  std::vector<size_t> widths;
  // Later batches are unknown when the header is printed, so the widths are fixed now: at least 19
  // for "time" and 8 for the rest, or the header's own length if greater. A longer cell pushes its
  // line to the right and is not cut.
  for (const auto& c : rtlogColumns(kind)) widths.push_back(std::max<size_t>(c == "time" ? 19 : 8, c.size()));
  // Printed once for the whole run. A single batch goes through printTable, which writes its own
  // header.
  if (follow) printHeader(stdout, rtlogColumns(kind), ctx.format, widths);
  std::fflush(stdout);
  for (;;) {
    const int rc = DornSDKGetRTLog(conn.handle(), buffer.data(), kRtlogBuffer);
    if (rc < 0) return failCode("rtlog", "DornSDKGetRTLog", rc);
    const Table t = rtlogTable(buffer.data(), kind);
    if (!follow) {
      printTable(stdout, t, ctx.format);
      return kExitOk;
    }
    printRows(stdout, t, ctx.format, widths);
    // Sleep in short steps so Ctrl-C and the time limit end the wait promptly.
    const auto wake = std::chrono::steady_clock::now() + std::chrono::milliseconds(intervalMs);
    // The next poll is timed from the end of this batch's printing, so the time spent reading and
    // printing adds to the interval.
    while (!g_stop.load() && std::chrono::steady_clock::now() < wake &&
           (maxSeconds <= 0 || std::chrono::steady_clock::now() < deadline))
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Tested after a batch has been printed, so even a very short limit shows one. Stopping by
    // signal or limit counts as success.
    if (g_stop.load() || (maxSeconds > 0 && std::chrono::steady_clock::now() >= deadline)) return kExitOk;
  }
}

int panelFileGet(const Context& ctx, const std::string& name, const std::string& path) {
  if (path.empty() && isatty(STDOUT_FILENO))
    return fail(kExitUsage, "file get: give -o PATH, or redirect the output");
  PanelConnection conn;
  if (int rc = conn.open(ctx)) return rc;
  std::vector<char> buffer;
  int size = kReadStart, length = 0, rc = 0;
  DownloadBar bar(conn.handle());
  for (;;) {
    buffer.assign(static_cast<size_t>(size), 0);
    length = size;
    rc = DornSDKGetDeviceFileData(conn.handle(), buffer.data(), &length, name.c_str(), "");
    if (rc != -3 || size >= kFileLimit) break;
    size *= 4;
  }
  bar.end();
  if (rc < 0) return failCode("file get " + name, "DornSDKGetDeviceFileData", rc);
  if (length < 0 || length > size) length = 0;
  std::FILE* out = path.empty() ? stdout : std::fopen(path.c_str(), "wb");
  if (!out) return fail(kExitUsage, "cannot write " + path + ": " + std::strerror(errno));
  const bool ok = std::fwrite(buffer.data(), 1, static_cast<size_t>(length), out) == static_cast<size_t>(length);
  if (out != stdout ? std::fclose(out) != 0 || !ok : std::fflush(out) != 0 || !ok)
    return fail(kExitUsage, "cannot write " + (path.empty() ? std::string("the output") : path));
  if (!path.empty()) {
    if (ctx.format == Format::Human)
      std::printf("%s: %d bytes written to %s\n", name.c_str(), length, path.c_str());
    else
      done(ctx, "", length);
  }
  return kExitOk;
}

int panelFilePut(const Context& ctx, const std::string& name, const std::string& path) {
  std::string data;
  if (int rc = readInput(path, &data)) return rc;
  // Staying within this limit also makes the cast of the size to int below exact.
  if (data.size() > static_cast<size_t>(kFileLimit))
    return fail(kExitUsage, "file put: " + path + " is larger than 256 MiB");
  PanelConnection conn;
  if (int rc = conn.open(ctx)) return rc;
  const int rc = DornSDKSetDeviceFileData(conn.handle(), name.c_str(), data.data(), static_cast<int>(data.size()));
  if (rc < 0) return failCode("file put " + name, "DornSDKSetDeviceFileData", rc);
  done(ctx, name + ": " + std::to_string(data.size()) + " bytes sent", static_cast<long long>(data.size()));
  return kExitOk;
}

int panelAppid(const Context& ctx, const std::string& id) {
  PanelConnection conn;
  if (int rc = conn.open(ctx)) return rc;
  const int rc = DornSDKSetAppid(conn.handle(), id.c_str());
  if (rc < 0) return failCode("appid", "DornSDKSetAppid", rc);
  done(ctx, "ok", rc);
  return kExitOk;
}

}  // namespace ovxctl
