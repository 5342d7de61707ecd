#include "terminal_sim.h"

#include <chrono>
#include <fstream>
#include <sstream>

#include "terminal_net.h"
#include "terminal_state.h"
#include "terminal_time.h"

namespace ovx::sim {

using Lock = std::lock_guard<std::mutex>;

TerminalSim::TerminalSim() : impl_(std::make_unique<Impl>()) {}

TerminalSim::~TerminalSim() {
  // The network side holds a reference to the Impl, so it has to end while the Impl still exists.
  stop();
}

bool TerminalSim::loadData(const std::string& text, std::string* error) {
  // Held for the whole load, so no packet is handled against half-replaced tables.
  Lock lock(impl_->mu);
  return impl_->load(text, error);
}

// Takes no lock itself: the mutex is not recursive and loadData() locks it. The file is read
// before that, so slow disk access does not stall the links.
bool TerminalSim::loadDataFile(const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot open " + path;
    return false;
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  return loadData(ss.str(), error);
}

void TerminalSim::setOption(const std::string& name, const std::string& value) {
  Lock lock(impl_->mu);
  impl_->device.options[name] = value;
}

std::string TerminalSim::option(const std::string& name) const {
  Lock lock(impl_->mu);
  const std::string* v = impl_->device.find(name);
  return v ? *v : std::string();
}

bool TerminalSim::hasOption(const std::string& name) const {
  Lock lock(impl_->mu);
  return impl_->device.find(name) != nullptr;
}

void TerminalSim::removeOption(const std::string& name) {
  Lock lock(impl_->mu);
  impl_->device.options.erase(name);
}

void TerminalSim::addStandardOptions() {
  Lock lock(impl_->mu);
  fillStandardOptions(impl_->device);
}

void TerminalSim::setTerminalClass(const TerminalClass& c) {
  Lock lock(impl_->mu);
  applyTerminalClass(impl_->device, &impl_->blockSize, c);
}

std::vector<OptionWrite> TerminalSim::optionWrites() const {
  Lock lock(impl_->mu);
  return {impl_->device.writes.begin(), impl_->device.writes.end()};
}

void TerminalSim::clearOptionWrites() {
  Lock lock(impl_->mu);
  impl_->device.writes.clear();
}

void TerminalSim::setOptionsApplyOnRefresh(bool on) {
  Lock lock(impl_->mu);
  impl_->device.applyOnRefresh = on;
}

std::map<std::string, std::string> TerminalSim::pendingOptions() const {
  Lock lock(impl_->mu);
  return impl_->device.pending;
}

void TerminalSim::setFirmwareVersion(const std::string& text) {
  Lock lock(impl_->mu);
  impl_->device.firmware = text;
}

void TerminalSim::setPinWidth(int width) {
  Lock lock(impl_->mu);
  impl_->device.pinWidth = width;
}

void TerminalSim::setCommKey(uint32_t key) {
  Lock lock(impl_->mu);
  if (key)
    impl_->device.commKey = key;
  else
    impl_->device.commKey.reset();
}

void TerminalSim::clearCommKey() {
  Lock lock(impl_->mu);
  impl_->device.commKey.reset();
}

void TerminalSim::setUserForm(UserForm form) {
  Lock lock(impl_->mu);
  impl_->people.form = form;
}

void TerminalSim::setAttLogForm(AttLogForm form) {
  Lock lock(impl_->mu);
  impl_->logs.attForm = form;
}

void TerminalSim::setOpLogForm(OpLogForm form) {
  Lock lock(impl_->mu);
  impl_->logs.opForm = form;
}

void TerminalSim::addUser(const TerminalUser& user) {
  Lock lock(impl_->mu);
  impl_->people.users[user.pin] = user;
}

std::vector<TerminalUser> TerminalSim::users() const {
  Lock lock(impl_->mu);
  std::vector<TerminalUser> out;
  for (const auto& kv : impl_->people.users) out.push_back(kv.second);
  return out;
}

void TerminalSim::addTemplate(const TerminalTemplate& t) {
  Lock lock(impl_->mu);
  auto& v = impl_->prints.templates;
  for (auto& old : v)
    if (old.pin == t.pin && old.finger == t.finger) {
      old = t;
      return;
    }
  v.push_back(t);
}

std::vector<TerminalTemplate> TerminalSim::templates() const {
  Lock lock(impl_->mu);
  return impl_->prints.templates;
}

void TerminalSim::addFace(const TerminalFace& f) {
  Lock lock(impl_->mu);
  impl_->people.faces.push_back(f);
}

std::vector<TerminalFace> TerminalSim::faces() const {
  Lock lock(impl_->mu);
  return impl_->people.faces;
}

void TerminalSim::addAttLog(const TerminalAttLog& log) {
  Lock lock(impl_->mu);
  impl_->logs.attLogs.push_back(log);
}

std::vector<TerminalAttLog> TerminalSim::attLogs() const {
  Lock lock(impl_->mu);
  return impl_->logs.attLogs;
}

void TerminalSim::addOpLog(const TerminalOpLog& log) {
  Lock lock(impl_->mu);
  impl_->logs.opLogs.push_back(log);
}

std::vector<TerminalOpLog> TerminalSim::opLogs() const {
  Lock lock(impl_->mu);
  return impl_->logs.opLogs;
}

void TerminalSim::setFile(const std::string& name, const std::vector<uint8_t>& data) {
  Lock lock(impl_->mu);
  impl_->files.files[name] = std::make_shared<const term::Bytes>(data);
}

bool TerminalSim::file(const std::string& name, std::vector<uint8_t>* out) const {
  Lock lock(impl_->mu);
  auto it = impl_->files.files.find(name);
  if (it == impl_->files.files.end()) return false;
  if (out) *out = *it->second;
  return true;
}

std::vector<uint8_t> TerminalSim::lastUpload() const {
  Lock lock(impl_->mu);
  return impl_->files.lastUpload;
}

void TerminalSim::setClock(uint32_t deviceTime) {
  Lock lock(impl_->mu);
  impl_->device.fixedClock = deviceTime;
}

void TerminalSim::setClock(int year, int month, int day, int hour, int minute, int second) {
  term::DateTime t;
  t.year = year;
  t.month = month;
  t.day = day;
  t.hour = hour;
  t.minute = minute;
  t.second = second;
  setClock(term::encodeDeviceTime(t));
}

bool TerminalSim::lastTimeSet(uint32_t* deviceTime) const {
  Lock lock(impl_->mu);
  if (!impl_->device.lastTimeSet) return false;
  if (deviceTime) *deviceTime = *impl_->device.lastTimeSet;
  return true;
}

void TerminalSim::setDoorState(int8_t state) {
  Lock lock(impl_->mu);
  impl_->device.door = state;
}

void TerminalSim::setStorageCounter(int position, uint32_t value) {
  Lock lock(impl_->mu);
  if (position >= 0 && position < 50) impl_->device.counters[position] = value;
}

void TerminalSim::clearStorageCounters() {
  Lock lock(impl_->mu);
  impl_->device.counters.clear();
}

std::vector<uint32_t> TerminalSim::storageCounters() const {
  Lock lock(impl_->mu);
  const term::Bytes b = impl_->freeSizes();
  std::vector<uint32_t> w;
  for (size_t i = 0; i + 4 <= b.size(); i += 4) w.push_back(term::getU32(&b[i]));
  return w;
}

uint32_t TerminalSim::clock() const {
  Lock lock(impl_->mu);
  return impl_->device.now();
}

void TerminalSim::setSearchAnswer(const std::string& text) {
  Lock lock(impl_->mu);
  impl_->device.searchText = text;
}

std::string TerminalSim::searchAnswer() const {
  Lock lock(impl_->mu);
  // The port getters do not lock the mutex, so they can be called while it is held. Before start()
  // the answer shows TCP port 0.
  return impl_->searchAnswerText(tcpPort(), udpPort(), "127.0.0.1");
}

// The search answer: the configured text, or one line built from the
// terminal's options. It begins with "X", the mark of a terminal's answer.
std::string TerminalSim::Impl::searchAnswerText(uint16_t tcp, uint16_t udp,
                                                const std::string& address) const {
  if (!device.searchText.empty()) return device.searchText;
  auto opt = [&](const char* n, const char* dflt) {
    const std::string* v = device.find(n);
    return v ? *v : std::string(dflt);
  };
  std::string s = "XTerminal IP=" + address + ",TCPPort=" + std::to_string(tcp);
  if (udp) s += ",UDPPort=" + std::to_string(udp);
  s += ",MAC=" + opt("MAC", "00:00:00:00:00:00") + ",SN=" + opt("~SerialNumber", "0") +
       ",Device=" + opt("~DeviceName", "terminal") + ",Ver=" + device.firmware;
  return s;
}

bool TerminalSim::deviceEnabled() const {
  Lock lock(impl_->mu);
  return impl_->device.enabled;
}

int TerminalSim::unlockCount() const {
  Lock lock(impl_->mu);
  return impl_->device.unlocks;
}

void TerminalSim::pushEvent(uint16_t code, const std::vector<uint8_t>& data) {
  Lock lock(impl_->mu);
  impl_->queueEvent(code, data);
}

// The punch event: the user's id text (24 bytes), code A, code B, then the
// time as year - 2000, month, day, hour, minute, second (32 bytes).
void TerminalSim::pushAttendanceEvent(const TerminalUser& user, uint8_t codeA, uint8_t codeB) {
  Lock lock(impl_->mu);
  term::Bytes d;
  const std::string id =
      user.userId.empty() ? std::to_string(user.pin2 ? user.pin2 : user.pin) : user.userId;
  term::appendText(d, id, 24);
  d.push_back(codeA);
  d.push_back(codeB);
  const term::DateTime t = term::decodeDeviceTime(impl_->device.now());
  for (int v : {t.year - 2000, t.month, t.day, t.hour, t.minute, t.second})
    d.push_back(static_cast<uint8_t>(v));
  impl_->queueEvent(kEventAttendance, d);
  TerminalAttLog log;
  log.pin = user.pin;
  log.time = impl_->device.now();
  log.codeA = codeA;
  log.codeB = codeB;
  impl_->logs.attLogs.push_back(log);
}

size_t TerminalSim::pendingEvents() const {
  Lock lock(impl_->mu);
  // Adds the events not yet given to a session and those queued in each session; one event waiting
  // in two sessions counts twice.
  size_t n = impl_->pendingEvents.size();
  for (const auto& kv : impl_->sessions) n += kv.second.events.size();
  return n;
}

void TerminalSim::setBlockSize(size_t bytes) {
  Lock lock(impl_->mu);
  // Kept within 16 to 65000: 10 becomes 16 and 70000 becomes 65000.
  impl_->blockSize = bytes < 16 ? 16 : bytes > 65000 ? 65000 : bytes;
}

void TerminalSim::setCompressThreshold(size_t bytes) {
  Lock lock(impl_->mu);
  impl_->compressThreshold = bytes;
}

void TerminalSim::setBuffered(bool on) {
  Lock lock(impl_->mu);
  impl_->buffered = on;
}

void TerminalSim::setLargeTemplates(bool on) {
  Lock lock(impl_->mu);
  impl_->largeTemplates = on;
}

void TerminalSim::dropReplies(int count, int command) {
  Lock lock(impl_->mu);
  impl_->faults.dropCount = count;
  impl_->faults.dropCommand = command;
}

void TerminalSim::setReplyDelay(int milliseconds) {
  Lock lock(impl_->mu);
  impl_->faults.delayMs = milliseconds < 0 ? 0 : milliseconds;
}

void TerminalSim::staleReplies(int count) {
  Lock lock(impl_->mu);
  impl_->faults.staleCount = count;
}

void TerminalSim::ackRetry(uint16_t command, int count) {
  Lock lock(impl_->mu);
  impl_->faults.retryCount[command] = count;
}

void TerminalSim::ackRepeat(uint16_t command, int count) {
  Lock lock(impl_->mu);
  impl_->faults.repeatCount[command] = count;
}

void TerminalSim::ackUnknown(uint16_t command, bool on) {
  Lock lock(impl_->mu);
  if (on)
    impl_->faults.unknown.insert(command);
  else
    impl_->faults.unknown.erase(command);
}

void TerminalSim::ackError(uint16_t command, int count) {
  Lock lock(impl_->mu);
  impl_->faults.errorCount[command] = count;
}

void TerminalSim::blocksOutOfOrder(int transfers) {
  Lock lock(impl_->mu);
  impl_->faults.outOfOrder = transfers;
}

void TerminalSim::damageBlock(int index, int transfers) {
  Lock lock(impl_->mu);
  impl_->faults.damageIndex = index < 0 ? 0 : index;
  impl_->faults.damageCount = transfers;
}

void TerminalSim::skipBlock(int index, int transfers) {
  Lock lock(impl_->mu);
  impl_->faults.skipIndex = index < 0 ? 0 : index;
  impl_->faults.skipCount = transfers;
}

void TerminalSim::wrongHash(int count) {
  Lock lock(impl_->mu);
  impl_->faults.wrongHashCount = count;
}

void TerminalSim::disconnectMidTransfer(int afterBlocks) {
  Lock lock(impl_->mu);
  impl_->faults.disconnectAfter = afterBlocks;
}

// A second start is refused while the first still runs; after stop(), or once the links have
// ended, a new network side is built. Data and logs are kept across a restart.
bool TerminalSim::start(const TerminalSimOptions& options, std::string* error) {
  if (impl_->net && impl_->net->running()) {
    if (error) *error = "already running";
    return false;
  }
  impl_->net = std::make_unique<TerminalNet>(*impl_);
  // A local text, because `error` may be null.
  std::string err;
  if (!impl_->net->start(options, &err)) {
    if (error) *error = err;
    // Without this, the port getters would go on asking a network side that failed to start.
    impl_->net.reset();
    return false;
  }
  return true;
}

void TerminalSim::stop() {
  // Must come before the lock. The loops take the mutex to finish, connLoop() for its dropLink(),
  // so waiting for them with it held would deadlock.
  if (impl_->net) impl_->net->stop();
  impl_->net.reset();
  Lock lock(impl_->mu);
  // Only the sessions go; users, logs, fault counts and recorded packets remain. A repeated call
  // finds no network side and merely clears again.
  impl_->sessions.clear();
}

bool TerminalSim::running() const {
  return impl_->net && impl_->net->running();
}

uint16_t TerminalSim::tcpPort() const {
  return impl_->net ? impl_->net->tcpPort() : 0;
}

uint16_t TerminalSim::udpPort() const {
  return impl_->net ? impl_->net->udpPort() : 0;
}

void TerminalSim::setRecording(bool on) {
  Lock lock(impl_->mu);
  // Switching off keeps what is already recorded; clearPackets() removes it.
  impl_->recording = on;
}

std::vector<TerminalPacket> TerminalSim::packets() const {
  Lock lock(impl_->mu);
  return {impl_->received.begin(), impl_->received.end()};
}

std::vector<TerminalPacket> TerminalSim::packetsOf(uint16_t command) const {
  Lock lock(impl_->mu);
  std::vector<TerminalPacket> out;
  for (const auto& p : impl_->received)
    if (p.link != TerminalLink::Search && p.command == command) out.push_back(p);
  return out;
}

std::vector<TerminalPacket> TerminalSim::sentPackets() const {
  Lock lock(impl_->mu);
  return {impl_->sent.begin(), impl_->sent.end()};
}

void TerminalSim::clearPackets() {
  Lock lock(impl_->mu);
  impl_->received.clear();
  impl_->sent.clear();
}

bool TerminalSim::waitForPackets(size_t count, int timeoutMs) const {
  // A unique_lock, because the wait has to release the mutex; otherwise no loop could record a
  // packet meanwhile.
  std::unique_lock<std::mutex> lock(impl_->mu);
  // `count` is the total now held, not the number of new packets, so call clearPackets() first to
  // wait for fresh ones. Returns true at once if enough are there, false if the time runs out
  // first.
  return impl_->framesCv.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                  [&] { return impl_->received.size() >= count; });
}

}  // namespace ovx::sim
