#include "terminal.h"

#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "ovx/comm.h"
#include "ovx/xembpro.h"
#include "progress.h"
#include "texts.h"
#include "verbs.h"

namespace ovxctl {
namespace {

// Engine commands these verbs send.
constexpr uint16_t kCmdOptionsRead = 11;
constexpr uint16_t kCmdOptionsWrite = 12;
constexpr uint16_t kCmdFreeSizes = 50;
constexpr uint16_t kCmdVersion = 1100;
constexpr uint16_t kAckOk = 2000;
constexpr int kDefaultPort = 4370;
// In milliseconds. It is used when neither --timeout nor the connection text gives a value.
constexpr int kDefaultTimeout = 5000;
// Size of the buffer that carries a command's parameters out and its reply back.
constexpr int kReplyCapacity = 64 * 1024;

struct Named {
  unsigned code;
  const char* name;
};
// Reply codes with a known name; terminalCodeName falls back to the number for others.
constexpr Named kCodes[] = {
    {2000, "CMD_ACK_OK"},         {2001, "CMD_ACK_ERROR"},      {2002, "CMD_ACK_DATA"},
    {2003, "CMD_ACK_RETRY"},      {2004, "CMD_ACK_REPEAT"},     {2005, "CMD_ACK_UNAUTH"},
    {0xFFFF, "CMD_ACK_UNKNOWN"},  {0xFFFE, "CMD_ACK_NO"},       {0xFFFD, "CMD_ACK_ERROR_CMD"},
    {0xFFFC, "CMD_ACK_ERROR_INIT"}, {0xFFFB, "CMD_ACK_ERROR_DATA"},
};

}  // namespace

// Returns "" for a status without a name, which openTerminal tests for before adding it to the
// message.
const char* openStatusName(int status) {
  switch (status) {
    case -1: return "no transport";
    case -2: return "link not opened";
    case -5: return "connect not accepted";
    case -6: return "authentication refused";
    default: return "";
  }
}

namespace {

// The fallback stands in for a missing name alone: "port=" gives "", not the fallback.
std::string valueOf(const std::string& connection, const std::string& name, const std::string& fallback = "") {
  for (const auto& entry : splitText(connection, ',')) {
    const size_t eq = entry.find('=');
    if (eq != std::string::npos && entry.compare(0, eq, name) == 0) return entry.substr(eq + 1);
  }
  return fallback;
}

// 64-bit parsing on every target: a 32-bit strtoul saturates at 2^32 - 1
// and would let a larger value pass the bound.
bool decimal(const std::string& text, unsigned long max, unsigned long* out) {
  // Digits alone are let through because strtoull would also accept blanks and a sign. Ten digits
  // fit easily in 64 bits, so the conversion cannot overflow before the bound is tested.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 10) return false;
  const unsigned long long v = std::strtoull(text.c_str(), nullptr, 10);
  if (v > max) return false;
  *out = static_cast<unsigned long>(v);
  return true;
}

// Realtime events are not shown by these verbs; the engine requires a
// callback, so one that drops them.
void dropEvent(int, int, int, intptr_t) {}

// Owns the engine handle. Pass it by reference or pointer, since a copy would close the same
// handle a second time. The timeout kept here goes with each command.
struct TerminalConnection {
  void* handle = nullptr;
  int timeout = kDefaultTimeout;
  ~TerminalConnection() {
    if (handle) XEMBPRO_CLOSE(handle);
  }
};

// The first of these keys present in the connection text.
std::string firstOf(const std::string& text, std::initializer_list<const char*> names, const std::string& fallback) {
  for (const char* n : names) {
    // A marker value no user is expected to type tells a missing key from an empty one. The order
    // of the names decides, not the order in the text: "Port=1,port=2" gives 2 when "port" is
    // listed first.
    const std::string v = valueOf(text, n, "\x01");
    if (v != "\x01") return v;
  }
  return fallback;
}

// A 32-bit number written as the library reads passwords: "0x" hexadecimal,
// a leading "0" octal, else decimal.
bool password32(const std::string& text, unsigned long* out) {
  // "0x1F" gives 31, "017" gives 15 and "17" gives 17, while "08" is refused as octal. Twelve
  // characters leave room for the largest 32-bit value in octal, a leading 0 and eleven digits.
  if (text.empty() || text.size() > 12) return false;
  int base = 10;
  size_t at = 0;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    at = 2;
  } else if (text.size() > 1 && text[0] == '0') {
    base = 8;
  }
  const char* digits = base == 16 ? "0123456789abcdefABCDEF" : base == 8 ? "01234567" : "0123456789";
  // Checking the digits first means strtoull never stops halfway and no sign or blank gets
  // through.
  if (text.find_first_not_of(digits, at) != std::string::npos) return false;
  const unsigned long long v = std::strtoull(text.c_str() + at, nullptr, base);
  if (v > 0xFFFFFFFFull) return false;
  *out = static_cast<unsigned long>(v);
  return true;
}

}  // namespace

namespace {

constexpr int kDefaultBaud = 115200;

// The rates the serial comm library can set: the system's standard ones.
bool standardBaud(unsigned long baud) {
  static const unsigned long kRates[] = {
    50, 75, 110, 134, 150, 200, 300, 600, 1200, 1800, 2400, 4800, 9600, 19200, 38400,
#ifdef B57600
    57600,
#endif
#ifdef B115200
    115200,
#endif
#ifdef B230400
    230400,
#endif
#ifdef B460800
    460800,
#endif
#ifdef B500000
    500000,
#endif
#ifdef B576000
    576000,
#endif
#ifdef B921600
    921600,
#endif
#ifdef B1000000
    1000000,
#endif
#ifdef B1152000
    1152000,
#endif
#ifdef B1500000
    1500000,
#endif
#ifdef B2000000
    2000000,
#endif
#ifdef B2500000
    2500000,
#endif
#ifdef B3000000
    3000000,
#endif
#ifdef B3500000
    3500000,
#endif
#ifdef B4000000
    4000000,
#endif
  };
  return std::find(std::begin(kRates), std::end(kRates), baud) != std::end(kRates);
}

// The device, rate and bus address of a serial text.
int parseSerial(const std::string& text, TerminalLink* link) {
  link->address = firstOf(text, {"port", "Port"}, "");
  if (link->address.empty())
    return fail(kExitUsage, "terminal: the connection text names no port (the serial device, e.g. port=/dev/ttyUSB0)");
  unsigned long baud = 0;
  const std::string rate = valueOf(text, "baudrate", std::to_string(kDefaultBaud));
  if (!decimal(rate, 0xFFFFFFFFul, &baud) || !standardBaud(baud))
    return fail(kExitUsage, "terminal: baudrate " + rate +
                                " is not a rate this system sets (e.g. 9600, 19200, 38400, 57600, 115200)");
  link->baud = static_cast<int>(baud);
  link->port = 0;
  if (link->protocol == "RS485") {
    unsigned long id = 0;
    if (!decimal(valueOf(text, "deviceid", "1"), 255, &id) || id == 0)
      return fail(kExitUsage, "terminal: deviceid (the RS485 bus address) must be a number 1-255");
    link->port = static_cast<uint16_t>(id);
  }
  return kExitOk;
}

}  // namespace

// Network texts with the keys the unified device API reads a terminal's
// text with; serial texts with the keys of the panels' serial texts.
int parseTerminalText(const Context& ctx, TerminalLink* link) {
  const std::string& text = ctx.connect;
  link->protocol = firstOf(text, {"protocol", "Protocol", "prot", "Prot"}, "TCP");
  const bool serial = link->protocol == "RS232" || link->protocol == "RS485";
  if (link->protocol != "TCP" && link->protocol != "UDP" && !serial)
    return fail(kExitUsage, "terminal: protocol must be TCP, UDP, RS232 or RS485");
  unsigned long port = 0, password = 0, timeout = 0;
  if (serial) {
    if (int rc = parseSerial(text, link)) return rc;
  } else {
    link->address = firstOf(text, {"address", "Address", "Addr", "addr", "IPAddress", "ipaddress"}, "");
    if (link->address.empty()) return fail(kExitUsage, "terminal: the connection text names no address");
    if (!decimal(firstOf(text, {"port", "Port"}, std::to_string(kDefaultPort)), 65535, &port))
      return fail(kExitUsage, "terminal: port must be a number up to 65535");
    link->port = static_cast<uint16_t>(port);
  }
  if (!password32(firstOf(text, {"passwd", "password", "PASSWORD"}, "0"), &password))
    return fail(kExitUsage, "terminal: passwd must be a number (decimal, 0x hexadecimal or 0 octal)");  // not echoed
  // Slower lines wait longer, scaled as the library scales its serial
  // time-outs (2 x 115,200,000 / baud ms), never below the network default.
  const int fallback = serial ? std::max(kDefaultTimeout, 2 * (115200000 / link->baud)) : kDefaultTimeout;
  const std::string given = valueOf(text, "timeout", "\x01");
  if (!decimal(given == "\x01" ? std::to_string(fallback) : given, 3600000, &timeout))
    return fail(kExitUsage, "terminal: timeout must be a number of milliseconds");
  link->password = static_cast<int>(static_cast<uint32_t>(password));
  link->timeoutGiven = ctx.timeout > 0 || given != "\x01";
  link->timeout = ctx.timeout > 0 ? ctx.timeout : static_cast<int>(timeout);
  return kExitOk;
}

std::string connectFailure(const char* function, int status) {
  std::string line = "connect failed: " + std::to_string(status);
  if (*openStatusName(status)) line += std::string(" ") + openStatusName(status);
  return line + " (" + function + ")";
}

// The library keeps why a line did not open to its log; what the system
// says about the path, without opening it, names the common causes.
std::string connectFailure(const char* function, int status, const TerminalLink& link) {
  std::string line = connectFailure(function, status);
  if (!link.serial()) return line;
  struct stat st {};
  if (::stat(link.address.c_str(), &st) != 0) return line + ": " + link.address + ": " + std::strerror(errno);
  if (!S_ISCHR(st.st_mode)) return line + ": " + link.address + " is not a serial device";
  if (::access(link.address.c_str(), R_OK | W_OK) != 0) return line + ": " + link.address + ": " + std::strerror(errno);
  return line;
}

namespace {

int openTerminal(const Context& ctx, TerminalConnection* conn) {
  TerminalLink link;
  if (int rc = parseTerminalText(ctx, &link)) return rc;
  // The serial comm library takes the device as the address, the bus
  // address as the port and the baud rate as the speed.
  const char* library = link.serial() ? "serport.qdl" : link.protocol == "TCP" ? "tcpcomm.qdl" : "netlnk.qdl";
  conn->timeout = link.timeout;
  conn->handle = XEMBPRO_INIT(library, link.address.c_str(), link.port, link.baud, dropEvent, 0, link.password);
  if (!conn->handle) {
    const int status = XEMBPRO_LASTERROR();
    return failLine(kExitDevice, connectFailure("XEMBPRO_INIT", status, link), "XEMBPRO_INIT", status,
                    openStatusName(status));
  }
  return kExitOk;
}

// One command; reply data in *reply (capacity bytes, zero-filled first).
int command(const TerminalConnection& conn, uint16_t cmd, const std::vector<unsigned char>& params,
            std::vector<unsigned char>* reply, uint16_t* code) {
  // One buffer serves both directions: parameters are copied to its start and the reply is written
  // over them. The zero fill gives reply texts an end and lets raw find the last non-zero byte.
  reply->assign(std::max<size_t>(kReplyCapacity, params.size()), 0);
  if (!params.empty()) std::memcpy(reply->data(), params.data(), params.size());
  *code = cmd;
  // code is passed by pointer, holding the command on the way out and the reply code afterwards.
  // Callers judge success by that code and use the result in their messages.
  return XEMBPRO_SENDCMD(conn.handle, code, reply->data(), kReplyCapacity, static_cast<int>(params.size()),
                         conn.timeout);
}

int failReply(const std::string& what, uint16_t code, int result) {
  return failLine(kExitDevice,
                  what + " failed: " + std::to_string(code) + " " + terminalCodeName(code) +
                      " (XEMBPRO_SENDCMD, result " + std::to_string(result) + ")",
                  "XEMBPRO_SENDCMD", code, terminalCodeName(code));
}

// The terminating zero is part of what is sent, so "ab" makes three parameter bytes.
std::vector<unsigned char> textBytes(const std::string& text) {
  std::vector<unsigned char> out(text.begin(), text.end());
  out.push_back(0);
  return out;
}

// strnlen stops at the end of the buffer, so a reply without any NUL is still read within bounds.
std::string replyText(const std::vector<unsigned char>& reply) {
  return std::string(reinterpret_cast<const char*>(reply.data()), strnlen(reinterpret_cast<const char*>(reply.data()), reply.size()));
}

int version(const Context& ctx) {
  TerminalConnection conn;
  if (int rc = openTerminal(ctx, &conn)) return rc;
  std::vector<unsigned char> reply;
  uint16_t code = 0;
  const int rc = command(conn, kCmdVersion, {}, &reply, &code);
  // The reply code decides. It starts out as the command number, which differs from 2000, so a
  // call that leaves it unchanged is reported as a failure as well.
  if (code != kAckOk) return failReply("version", code, rc);
  Table t{{"version"}, {{replyText(reply)}}};
  if (ctx.format == Format::Human)
    std::printf("%s\n", t.rows[0][0].c_str());
  else
    printTable(stdout, t, ctx.format);
  return kExitOk;
}

int optionGet(const Context& ctx, const std::string& name) {
  // An "=" is refused because the value is later cut off by the length of the name plus one.
  if (name.empty() || name.find_first_of("=\r\n") != std::string::npos)
    return fail(kExitUsage, "option get: give an option name");
  TerminalConnection conn;
  if (int rc = openTerminal(ctx, &conn)) return rc;
  std::vector<unsigned char> reply;
  uint16_t code = 0;
  const int rc = command(conn, kCmdOptionsRead, textBytes(name), &reply, &code);
  if (code != kAckOk) return failReply("option get " + name, code, rc);
  const std::string text = replyText(reply);
  // The value starts after the name and "=".
  const std::string value = text.size() > name.size() ? text.substr(name.size() + 1) : "";
  printTable(stdout, Table{{ctx.format == Format::Human ? "NAME" : "name", ctx.format == Format::Human ? "VALUE" : "value"},
                           {{name, value}}},
             ctx.format);
  return kExitOk;
}

int optionSet(const Context& ctx, const std::string& item) {
  const size_t eq = item.find('=');
  // A name is required but a value is not, so "NAME=" passes and sends an empty value.
  if (eq == std::string::npos || eq == 0 || item.find_first_of("\r\n") != std::string::npos)
    return fail(kExitUsage, "option set: give NAME=VALUE");
  TerminalConnection conn;
  if (int rc = openTerminal(ctx, &conn)) return rc;
  std::vector<unsigned char> reply;
  uint16_t code = 0;
  const int rc = command(conn, kCmdOptionsWrite, textBytes(item), &reply, &code);
  // The message repeats the part before "=" alone, which keeps the value out of the error output.
  if (code != kAckOk) return failReply("option set " + item.substr(0, eq), code, rc);
  done(ctx, "ok", rc);
  return kExitOk;
}

int freeSizes(const Context& ctx) {
  TerminalConnection conn;
  if (int rc = openTerminal(ctx, &conn)) return rc;
  std::vector<unsigned char> reply;
  uint16_t code = 0;
  const int rc = command(conn, kCmdFreeSizes, {}, &reply, &code);
  if (code != kAckOk) return failReply("free-sizes", code, rc);
  // Fifty little-endian 32-bit storage counters.
  Table t;
  t.columns = ctx.format == Format::Human ? std::vector<std::string>{"WORD", "VALUE"}
                                         : std::vector<std::string>{"word", "value"};
  // Reads 200 bytes of the much larger zero-filled buffer, so no length check is needed, and
  // counters the reply does not reach show as 0.
  for (size_t i = 0; i < 50; ++i) {
    const unsigned char* p = reply.data() + 4 * i;
    // The lowest byte comes first: 01 02 00 00 gives 1 + 2 * 256 = 513. The casts keep the shift
    // by 24 out of a signed int's sign bit.
    const uint32_t v = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                       static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    t.rows.push_back({std::to_string(i), std::to_string(v)});
  }
  printTable(stdout, t, ctx.format);
  return kExitOk;
}

// Blanks and colons may stand anywhere, so "01 0a:FF" gives three bytes. An empty text is valid
// and adds none. Bytes are appended to *out, which is why callers pass an empty vector.
bool parseHex(const std::string& text, std::vector<unsigned char>* out) {
  std::string digits;
  for (char c : text)
    if (c != ' ' && c != ':') digits += c;
  if (digits.size() % 2 || digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
  // The digits have been checked by now, so stoul has no reason to throw.
  for (size_t i = 0; i < digits.size(); i += 2)
    out->push_back(static_cast<unsigned char>(std::stoul(digits.substr(i, 2), nullptr, 16)));
  return true;
}

int raw(const Context& ctx, unsigned cmd, const std::string& hex, int replyBytes) {
  std::vector<unsigned char> params;
  if (!parseHex(hex, &params)) return fail(kExitUsage, "raw: HEX must be pairs of hex digits");
  if (params.size() > static_cast<size_t>(kReplyCapacity) - 8) return fail(kExitUsage, "raw: parameters too long");
  TerminalConnection conn;
  if (int rc = openTerminal(ctx, &conn)) return rc;
  std::vector<unsigned char> reply;
  uint16_t code = 0;
  const int rc = command(conn, static_cast<uint16_t>(cmd), params, &reply, &code);
  // The engine does not report the reply's length: show the bytes asked
  // for, or up to the last non-zero byte.
  size_t n = replyBytes >= 0 ? static_cast<size_t>(replyBytes) : reply.size();
  if (replyBytes < 0)
    while (n > 0 && reply[n - 1] == 0) --n;
  const std::string data = hexText(reply.data(), std::min(n, reply.size()));
  Table t{{"code", "name", "result", "data"}, {{std::to_string(code), terminalCodeName(code), std::to_string(rc), data}}};
  if (ctx.format == Format::Human)
    std::printf("reply %u %s, result %d\n%s\n", code, terminalCodeName(code).c_str(), rc, data.c_str());
  else
    printTable(stdout, t, ctx.format);
  return code == kAckOk ? kExitOk : kExitDevice;
}

int bulkRead(const Context& ctx, unsigned cmd, const std::string& hex, const std::string& path, int capacity,
             int blockSize) {
  std::vector<unsigned char> params;
  if (!parseHex(hex, &params)) return fail(kExitUsage, "read: HEX must be pairs of hex digits");
  if (path.empty() && isatty(STDOUT_FILENO)) return fail(kExitUsage, "read: give -o PATH, or redirect the output");
  if (params.size() > static_cast<size_t>(capacity)) return fail(kExitUsage, "read: parameters longer than the capacity");
  TerminalConnection conn;
  if (int rc = openTerminal(ctx, &conn)) return rc;
  std::vector<unsigned char> buffer(static_cast<size_t>(capacity), 0);
  if (!params.empty()) std::memcpy(buffer.data(), params.data(), params.size());
  progressBegin();
  XEMBPRO_SetDownloadProcessCallBack(conn.handle, onProgress);
  uint16_t code = static_cast<uint16_t>(cmd);
  const int rc = XEMBPRO_READDATA(conn.handle, &code, buffer.data(), capacity, static_cast<int>(params.size()),
                                  blockSize, conn.timeout);
  XEMBPRO_SetDownloadProcessCallBack(conn.handle, nullptr);
  progressEnd();
  if (rc < 0 || (rc == 0 && code != kAckOk))
    return fail(kExitDevice, "read " + std::to_string(cmd) + " failed: " + std::to_string(rc) + " (XEMBPRO_READDATA, reply " +
                                 std::to_string(code) + " " + terminalCodeName(code) + ")");
  const size_t n = std::min<size_t>(static_cast<size_t>(rc), buffer.size());
  std::FILE* out = path.empty() ? stdout : std::fopen(path.c_str(), "wb");
  if (!out) return fail(kExitUsage, "cannot write " + path + ": " + std::strerror(errno));
  const bool ok = std::fwrite(buffer.data(), 1, n, out) == n;
  if (out != stdout ? std::fclose(out) != 0 || !ok : std::fflush(out) != 0 || !ok)
    return fail(kExitUsage, "cannot write " + (path.empty() ? std::string("the output") : path));
  if (!path.empty()) {
    if (ctx.format == Format::Human)
      std::printf("%zu bytes written to %s\n", n, path.c_str());
    else
      done(ctx, "", static_cast<long long>(n));
  }
  return kExitOk;
}

}  // namespace

std::string hexText(const unsigned char* data, size_t n) {
  std::string out;
  char two[3];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(two, sizeof two, "%02x", data[i]);
    out += two;
  }
  return out;
}

std::string terminalCodeName(unsigned code) {
  for (const Named& n : kCodes)
    if (n.code == code) return n.name;
  return std::to_string(code);
}

void addTerminalVerbs(CLI::App* app, Context* ctx, std::function<int()>* run) {
  auto* term = addVerb(app, "terminal", "an attendance terminal");
  term->require_subcommand(1);
  term->add_option("--connect", ctx->connect,
                   "connection text: protocol=TCP|UDP,address=HOST[,port=4370], or "
                   "protocol=RS232,port=DEVICE[,baudrate=115200], or "
                   "protocol=RS485,port=DEVICE[,baudrate=115200][,deviceid=1]; "
                   "also [,passwd=KEY][,timeout=MS]")
      ->envname("OVXCTL_TERMINAL")
      ->required();
  term->add_option("--timeout", ctx->timeout, "command time-out in ms")->check(CLI::Range(1, 3600000));

  addTerminalApiVerbs(term, ctx, run);
  addTerminalLogVerbs(term, ctx, run);
  addTerminalTemplateVerbs(term, ctx, run);
  addTerminalFileVerbs(term, ctx, run);

  // Engine-level commands.
  addVerb(term, "version", "firmware version text")->callback([=] { *run = [=] { return version(*ctx); }; });

  auto* option = addVerb(term, "option", "terminal options");
  option->require_subcommand(1);
  auto name = std::make_shared<std::string>();
  auto* get = addVerb(option, "get", "read an option");
  get->add_option("NAME", *name, "option name")->required();
  get->callback([=] { *run = [=] { return optionGet(*ctx, *name); }; });
  auto* set = addVerb(option, "set", "write an option");
  set->add_option("ITEM", *name, "NAME=VALUE")->required();
  set->callback([=] { *run = [=] { return optionSet(*ctx, *name); }; });

  addVerb(term, "free-sizes", "the storage counters (50 words)")->callback([=] {
    *run = [=] { return freeSizes(*ctx); };
  });

  auto cmd = std::make_shared<unsigned>(0);
  auto hex = std::make_shared<std::string>();
  auto replyBytes = std::make_shared<int>(-1);
  auto* rawCmd = addVerb(term, "raw", "one command with hex parameters; prints the reply code and data");
  rawCmd->add_option("CMD", *cmd, "command code")->required()->check(CLI::Range(0, 65535));
  rawCmd->add_option("HEX", *hex, "parameter bytes in hex");
  rawCmd->add_option("--reply-bytes", *replyBytes, "reply bytes to show (default: up to the last non-zero byte)")
      ->check(CLI::Range(0, kReplyCapacity));
  rawCmd->callback([=] { *run = [=] { return raw(*ctx, *cmd, *hex, *replyBytes); }; });

  auto path = std::make_shared<std::string>();
  auto capacity = std::make_shared<int>(16 << 20);
  auto blockSize = std::make_shared<int>(0);
  auto* readCmd = addVerb(term, "read", "a bulk read (e.g. 13 attendance log): the data set's bytes");
  readCmd->add_option("CMD", *cmd, "command code")->required()->check(CLI::Range(0, 65535));
  readCmd->add_option("HEX", *hex, "parameter bytes in hex");
  readCmd->add_option("-o,--output", *path, "where to write it (default standard output)");
  readCmd->add_option("--capacity", *capacity, "largest data set accepted, in bytes")
      ->check(CLI::Range(1024, 256 << 20))
      ->capture_default_str();
  readCmd->add_option("--block", *blockSize, "block size of buffered reads (0: the engine's)")
      ->check(CLI::Range(0, 1 << 20));
  readCmd->callback([=] { *run = [=] { return bulkRead(*ctx, *cmd, *hex, *path, *capacity, *blockSize); }; });
}

}  // namespace ovxctl
