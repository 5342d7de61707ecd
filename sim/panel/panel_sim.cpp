/*
 * Implements the public face of the panel simulator: thin methods that act on one shared Impl,
 * which the frame handling of the links works on too. Data, behaviour and recording calls hold
 * Impl's mutex while they touch that state, whereas the link calls go straight to PanelNet without
 * it. A data file passes through two stages: its text is parsed into a DataFile with no panel
 * state involved, then applied under the lock, schema before rows because a row can only be parsed
 * against its table's definition. Helpers that take an Impl& expect the caller to hold the mutex
 * already.
 */
#include "panel_sim.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <strings.h>

#include "panel_net.h"
#include "panel_state.h"

namespace ovx::sim {

// PanelNet keeps a reference to this Impl, so Impl must stay at one address for as long as its net
// exists.
PanelSim::Impl::Impl() : net(std::make_unique<PanelNet>(*this)) {}
// Defined here because destroying the unique_ptr needs the complete PanelNet type from
// panel_net.h.
PanelSim::Impl::~Impl() = default;

PanelSim::PanelSim() : impl_(std::make_unique<Impl>()) {}

// The links are stopped while impl_ is still whole, since PanelNet works on it by reference.
PanelSim::~PanelSim() { stop(); }

namespace {

// Removes the '\r' that getline leaves from CRLF files. Trailing tabs stay, as a tab separates
// fields.
std::string trimEnd(std::string s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// Keeps empty fields: "a\t\tb" gives "a", "" and "b", and an empty string gives one empty field.
std::vector<std::string> splitTabs(const std::string& s) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : s) {
    if (c == '\t') {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  out.push_back(cur);
  return out;
}

// 64-bit on every target: with a 32-bit long, 0xFFFFFFFF bounds and
// strtol's saturation would refuse or clip valid 32-bit unsigned values.
bool parseNumber(const std::string& s, long long lo, long long hi, long long* out) {
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(s.c_str(), &end, 10);
  // An empty string needs its own test: strtoll stops at once on the terminator, so *end is 0 as
  // if all had been read. Trailing text as in "12x" fails on *end. On failure *out keeps its
  // value.
  if (s.empty() || *end != 0 || errno == ERANGE || v < lo || v > hi) return false;
  *out = v;
  return true;
}

// An event line: tab-separated name=value, names as in RealtimeEvent; the
// time as "YYYY-MM-DD hh:mm:ss" or as a device-time number.
bool parseEventLine(const std::string& line, RealtimeEvent* e, std::string* error) {
  // Fields may come in any order, and a repeated name overwrites the earlier value. On failure *e
  // may be partly filled, so the caller must discard it.
  for (const std::string& entry : splitTabs(line)) {
    if (entry.empty()) continue;
    const size_t eq = entry.find('=');
    if (eq == std::string::npos) {
      *error = "bad event entry '" + entry + "'";
      return false;
    }
    // Split at the first '=', so the value may itself contain more of them.
    const std::string name = entry.substr(0, eq), value = entry.substr(eq + 1);
    long long v = 0;
    bool good = true;
    // When parsing fails v is still 0 and gets stored, which does no harm because good then ends
    // the whole line with an error.
    auto byte = [&](uint8_t* at) { good = parseNumber(value, 0, 255, &v); *at = static_cast<uint8_t>(v); };
    if (name == "number") {
      good = parseNumber(value, 0, 0xFFFFFFFFLL, &v);
      e->number = static_cast<uint32_t>(v);
    } else if (name == "number2") {
      good = parseNumber(value, 0, 0xFFFFFFFFLL, &v);
      e->number2 = static_cast<uint32_t>(v);
    } else if (name == "text") {
      e->text = value;
    } else if (name == "verified") {
      byte(&e->verified);
    } else if (name == "door") {
      byte(&e->door);
    } else if (name == "event") {
      byte(&e->event);
    } else if (name == "inout") {
      byte(&e->inOut);
    } else if (name == "time") {
      // The date form is tried first, then the plain number. The comma expression ends in true so
      // that a time of 0 still counts as parsed.
      good = parseDeviceTime(value, &e->time) || (parseNumber(value, 0, 0xFFFFFFFFLL, &v) &&
                                                  (e->time = static_cast<uint32_t>(v), true));
    } else if (name == "extrabyte") {
      byte(&e->extraByte);
    } else if (name == "extranumber") {
      good = parseNumber(value, -2147483647LL - 1, 2147483647LL, &v);
      e->extraNumber = static_cast<int32_t>(v);
    } else if (name == "extratext") {
      e->extraText = value;
    } else if (name == "extrabyte2") {
      byte(&e->extraByte2);
    } else {
      // A misspelt name is an error, not a field silently left at its default.
      good = false;
    }
    if (!good) {
      *error = "bad event entry '" + entry + "'";
      return false;
    }
  }
  return true;
}

// Holding area for a parsed file. Rows keep their table name and raw text, because the schema that
// gives them meaning is installed later.
struct DataFile {
  std::string tables;
  std::vector<std::pair<std::string, std::string>> params;
  std::vector<std::pair<std::string, std::string>> rows;  // table, row text
  std::vector<RealtimeEvent> events;
  std::map<std::string, std::string> files;               // name, Base64
  std::string search;
};

// Reads line by line; section and arg remember the last header and decide where the following
// lines go. A section may be reopened, in which case its lines are added to what is there.
bool parseDataFile(const std::string& text, DataFile* out, std::string* error) {
  std::istringstream in(text);
  std::string line, section, arg;
  int lineNo = 0;
  while (std::getline(in, line)) {
    // Skipped blank and comment lines are counted too, so that the number in an error matches the
    // file.
    ++lineNo;
    line = trimEnd(line);
    if (line.empty() || line[0] == '#') continue;
    const std::string where = "line " + std::to_string(lineNo) + ": ";
    if (line[0] == '[') {
      const size_t close = line.find(']');
      if (close == std::string::npos) {
        *error = where + "bad section header";
        return false;
      }
      const std::string head = line.substr(1, close - 1);
      // Only the first space splits: "[rows user]" gives section "rows" and arg "user". Without a
      // space, substr(0, npos) takes the whole header.
      const size_t sp = head.find(' ');
      section = head.substr(0, sp);
      arg = sp == std::string::npos ? "" : head.substr(sp + 1);
      // "rows" and "file" are accepted only with a name, as their lines would otherwise have no
      // target.
      const bool known = section == "tables" || section == "params" || section == "events" ||
                         section == "search" || ((section == "rows" || section == "file") && !arg.empty());
      if (!known) {
        *error = where + "unknown section [" + head + "]";
        return false;
      }
      // Creates the entry even if no line follows, so that a file section without content still
      // reaches the decoding step.
      if (section == "file") out->files[arg];
      continue;
    }
    if (section == "tables") {
      // CRLF goes between lines only, with none after the last one.
      if (!out->tables.empty()) out->tables += "\r\n";
      out->tables += line;
    } else if (section == "params") {
      const size_t eq = line.find('=');
      // The name must not be empty; the value may be, and may contain further '=' signs.
      if (eq == std::string::npos || eq == 0) {
        *error = where + "parameter lines are name=value";
        return false;
      }
      out->params.emplace_back(line.substr(0, eq), line.substr(eq + 1));
    } else if (section == "rows") {
      out->rows.emplace_back(arg, line);
    } else if (section == "events") {
      RealtimeEvent e;
      if (!parseEventLine(line, &e, error)) {
        *error = where + *error;
        return false;
      }
      out->events.push_back(std::move(e));
    } else if (section == "file") {
      // Base64 may be wrapped over many lines; they are joined without a separator.
      out->files[arg] += line;
    } else if (section == "search") {
      // Lines are joined by a comma, the separator describe() also puts between parameters.
      if (!out->search.empty()) out->search += ',';
      out->search += line;
    } else {
      *error = where + "text outside a section";
      return false;
    }
  }
  return true;
}

// Parses into a local Schema first, so that a failure leaves the panel untouched. On success the
// rows and both sequence maps are emptied, as they belong to the old tables; s.seq runs on.
bool installSchema(PanelSim::Impl& s, const std::string& text, std::string* error) {
  if (text.size() >= 4096) {
    *error = "table-structure text must stay below 4096 bytes";
    return false;
  }
  Schema schema;
  if (!parseSchema(text, &schema, error)) return false;
  s.schema = std::move(schema);
  s.tableText = text;
  s.rows.clear();
  s.ackedSeq.clear();
  s.pendingSeq.clear();
  return true;
}

// The sequence number is drawn only after the text has parsed, so a refused row uses none up. One
// counter serves all tables.
bool insertRow(PanelSim::Impl& s, const std::string& table, const std::string& text, std::string* error) {
  const TableDef* t = s.schema.table(table);
  if (!t) {
    *error = "no table " + table;
    return false;
  }
  Row row;
  if (!parseRowText(*t, text, &row, error)) return false;
  row.seq = ++s.seq;
  s.rows[t->number].push_back(std::move(row));
  return true;
}

}  // namespace

// Parsing and Base64 decoding come before the lock, so that bad input is mostly refused without
// holding up the links.
bool PanelSim::loadData(const std::string& text, std::string* error) {
  std::string scratch;
  // The helpers write to the error pointer without testing it, so a null from the caller is
  // replaced by a local string.
  std::string* err = error ? error : &scratch;
  DataFile df;
  if (!parseDataFile(text, &df, err)) return false;
  std::map<std::string, Bytes> files;
  for (const auto& f : df.files) {
    if (!base64Decode(f.second, &files[f.first])) {
      *err = "file " + f.first + " is not Base64";
      return false;
    }
  }
  std::lock_guard<std::mutex> lock(impl_->mu);
  // Checked on a copy first, so that a bad file leaves the panel as it was.
  Impl& s = *impl_;
  // Kept for undoing: insertRow() looks tables up in the live schema, so the new one has to be
  // installed before the rows can be tried. If one row is refused, these three are put back.
  const Schema oldSchema = s.schema;
  const std::string oldText = s.tableText;
  const auto oldRows = s.rows;
  if (!installSchema(s, df.tables, err)) return false;
  for (const auto& r : df.rows) {
    if (!insertRow(s, r.first, r.second, err)) {
      s.schema = oldSchema;
      s.tableText = oldText;
      s.rows = oldRows;
      return false;
    }
  }
  // From here on nothing is refused. Parameters and files are replaced as a whole, not merged, so
  // a section left out of the file empties its part.
  s.params = df.params;
  s.files = std::move(files);
  s.events.clear();
  // Loaded events take the same path as those from pushEvent().
  for (auto& e : df.events) s.addEvent(e);
  // Without a [search] section this is empty, and describe() then builds the answer from the
  // parameters.
  s.searchText = df.search;
  return true;
}

bool PanelSim::loadDataFile(const std::string& path, std::string* error) {
  // Binary mode hands over the bytes unchanged; trimEnd() deals with CRLF line ends.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot read " + path;
    return false;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  return loadData(ss.str(), error);
}

bool PanelSim::setTableStruct(const std::string& text, std::string* error) {
  std::string scratch;
  std::lock_guard<std::mutex> lock(impl_->mu);
  return installSchema(*impl_, text, error ? error : &scratch);
}

std::string PanelSim::tableStruct() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->tableText;
}

bool PanelSim::addRow(const std::string& table, const std::string& row, std::string* error) {
  std::string scratch;
  std::lock_guard<std::mutex> lock(impl_->mu);
  return insertRow(*impl_, table, row, error ? error : &scratch);
}

// An unknown table gives an empty list, the same as a table without rows.
std::vector<std::string> PanelSim::rows(const std::string& table) const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  std::vector<std::string> out;
  const TableDef* t = impl_->schema.table(table);
  if (!t) return out;
  const auto it = impl_->rows.find(t->number);
  if (it == impl_->rows.end()) return out;
  for (const Row& r : it->second) out.push_back(formatRowText(*t, r));
  return out;
}

// Must not lock here: rows() takes the mutex, and a std::mutex cannot be locked twice by one
// thread.
size_t PanelSim::rowCount(const std::string& table) const { return rows(table).size(); }

void PanelSim::clearRows(const std::string& table) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  const TableDef* t = impl_->schema.table(table);
  if (t) impl_->rows[t->number].clear();
}

// A missing parameter and one with an empty value look the same to the caller.
std::string PanelSim::param(const std::string& name) const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  const std::string* v = impl_->findParam(name);
  return v ? *v : std::string();
}

void PanelSim::setParam(const std::string& name, const std::string& value) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->putParam(name, value);
}

// The password is an ordinary parameter, so param("ComPwd") reads it back and loadData() replaces
// it with the rest.
void PanelSim::setPassword(const std::string& password) { setParam("ComPwd", password); }

void PanelSim::setFile(const std::string& name, const std::vector<uint8_t>& data) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->files[name] = data;
}

// When the name is unknown, *out is left as it was.
bool PanelSim::file(const std::string& name, std::vector<uint8_t>* out) const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  const auto it = impl_->files.find(name);
  if (it == impl_->files.end()) return false;
  *out = it->second;
  return true;
}

void PanelSim::pushEvent(const RealtimeEvent& event) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->addEvent(event);
}

size_t PanelSim::pendingEvents() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->events.size();
}

DoorState PanelSim::door(int number) const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  DoorState out;
  const auto it = impl_->doors.find(number);
  if (it == impl_->doors.end()) return out;
  out.normallyOpen = it->second.normallyOpen;
  // Worked out at the time of asking: no timer closes a door, it simply counts as closed once
  // openUntil has passed. A normally open door ignores that moment.
  out.open = out.normallyOpen || std::chrono::steady_clock::now() < it->second.openUntil;
  out.lastOpenSeconds = it->second.lastOpenSeconds;
  return out;
}

std::vector<ControlRecord> PanelSim::controls() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->controls;
}

std::string PanelSim::appId() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->appId;
}

void PanelSim::setSearchDescription(const std::string& text) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->searchText = text;
}

std::string PanelSim::searchDescription() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->describe();
}

void PanelSim::setClock(uint32_t t) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->clock = t;
}

void PanelSim::setSessions(bool on) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->sessions = on;
}

void PanelSim::setHash(bool on) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->hash = on;
}

// Out-of-range sizes are clamped, not refused: 3 becomes 8 and 9000 becomes 5120. Any link other
// than Udp selects the TCP limit.
void PanelSim::setFrameLimit(PanelLink link, size_t bytes) {
  // A chunk carries its 4-byte offset, so a limit below 8 makes no progress;
  // above 5120 the client's frame buffer would not hold a chunk.
  bytes = std::max<size_t>(8, std::min<size_t>(bytes, 5120));
  std::lock_guard<std::mutex> lock(impl_->mu);
  (link == PanelLink::Udp ? impl_->udpLimit : impl_->tcpLimit) = bytes;
}

void PanelSim::setCompressThreshold(size_t bytes) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->compressThreshold = bytes;
}

// Each generated setter replaces the stored value under the lock. Counts do not add up:
// dropReplies(2) followed by dropReplies(1) leaves 1.
#define OVX_SIM_KNOB(method, field, type)            \
  void PanelSim::method(type v) {                   \
    std::lock_guard<std::mutex> lock(impl_->mu);    \
    impl_->field = v;                               \
  }
OVX_SIM_KNOB(dropReplies, dropCount, int)
OVX_SIM_KNOB(setReplyDelay, delayMs, int)
OVX_SIM_KNOB(delayNextReply, delayOnceMs, int)
OVX_SIM_KNOB(corruptCrc, corruptCount, int)
OVX_SIM_KNOB(wrongChunkOffset, wrongOffsetCount, int)
OVX_SIM_KNOB(wrongHash, wrongHashCount, int)
OVX_SIM_KNOB(closeMidTransfer, closeAfterChunks, int)
OVX_SIM_KNOB(closeOnRequest, closeOnRequestCount, int)
OVX_SIM_KNOB(staleReplies, staleCount, int)
OVX_SIM_KNOB(setUnknownAck, unknownAck, bool)
OVX_SIM_KNOB(setRecording, recording, bool)
#undef OVX_SIM_KNOB

void PanelSim::dropRepliesTo(uint8_t requestCommand, int count) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->dropByCommand[requestCommand] = count;
}

void PanelSim::refuseChunk(int count, int8_t code) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->refuseCount = count;
  impl_->refuseCode = code;
}

// A separate flag marks the pair as set, so that an identifier or counter of 0 can be forced as
// well.
void PanelSim::forceSession(uint16_t sessionId, uint16_t counter) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->forcedSession = true;
  impl_->forcedId = sessionId;
  impl_->forcedCounter = counter;
}

void PanelSim::overrideNextReply(uint8_t requestCommand, uint8_t replyCommand, const std::vector<uint8_t>& data) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  Reply r;
  r.command = replyCommand;
  r.data = data;
  // Appended to the command's queue, unlike the counted knobs, where a new call overwrites the old
  // value.
  impl_->overrides[requestCommand].push_back(std::move(r));
}

void PanelSim::setSearchRepeats(int count) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  // Kept within 1 to 10, so 0 still gives one answer. onSearch() passes the value on as its repeat
  // count.
  impl_->searchRepeats = std::max(1, std::min(count, 10));
}

// Lasts for the life of the panel, as the class has no call to enable a command again.
void PanelSim::disableCommand(uint8_t command) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->disabled.insert(command);
}

bool PanelSim::start(const PanelSimOptions& options, std::string* error) {
  std::string scratch;
  if (impl_->net->running()) {
    if (error) *error = "already running";
    return false;
  }
  return impl_->net->start(options, error ? error : &scratch);
}

// The destructor calls this too, so PanelNet::stop() has to cope with links that were never
// started or have already been stopped.
void PanelSim::stop() { impl_->net->stop(); }

bool PanelSim::running() const { return impl_->net->running(); }
uint16_t PanelSim::tcpPort() const { return impl_->net->tcpPort(); }
uint16_t PanelSim::udpPort() const { return impl_->net->udpPort(); }

// Returns a copy made under the lock, so the caller can go through it while more frames arrive.
std::vector<PanelFrame> PanelSim::frames() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->received;
}

std::vector<PanelFrame> PanelSim::replies() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->sent;
}

void PanelSim::clearFrames() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->received.clear();
  impl_->sent.clear();
}

// The count is the total held since the last clearFrames(), not the number of new frames: with 3
// recorded, waiting for one more means asking for 4. It returns at once if enough are there. The
// wait releases the mutex, without which no frame could be recorded meanwhile.
bool PanelSim::waitForFrames(size_t count, int timeoutMs) const {
  std::unique_lock<std::mutex> lock(impl_->mu);
  return impl_->framesCv.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                  [&] { return impl_->received.size() >= count; });
}

// Shares framesCv with waitForFrames(), so a received frame may wake it too; the predicate then
// sends it back to waiting.
bool PanelSim::waitForReplies(size_t count, int timeoutMs) const {
  std::unique_lock<std::mutex> lock(impl_->mu);
  return impl_->framesCv.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                  [&] { return impl_->sent.size() >= count; });
}

}  // namespace ovx::sim
