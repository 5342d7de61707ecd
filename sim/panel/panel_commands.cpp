// Panel commands on tables, parameters, doors and files.
#include <algorithm>
#include <strings.h>

#include "panel_state.h"

namespace ovx::sim {

namespace {

Reply ok(Bytes data = {}) {
  Reply r;
  r.data = std::move(data);
  return r;
}

std::string textOf(const Bytes& data) {
  size_t n = data.size();
  while (n > 0 && data[n - 1] == 0) --n;
  return std::string(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n));
}

// Parameter texts: entries separated by "," (line ends and tabs too).
std::vector<std::string> entries(const std::string& text) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : text) {
    if (c == ',' || c == '\t' || c == '\r' || c == '\n') {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

bool isSecret(const std::string& name) { return strcasecmp(name.c_str(), "ComPwd") == 0; }

std::vector<Condition> rowConditions(const TableDef& t, const RowData& rd, const Row& row) {
  std::vector<Condition> conds;
  for (uint8_t f : rd.fields) {
    Condition c;
    c.field = f;
    c.type = t.field(f)->type;
    c.value = row.get(f);
    conds.push_back(std::move(c));
  }
  return conds;
}

bool matchesAny(const TableDef& t, const RowData& rd, const Row& row) {
  for (const Row& want : rd.rows)
    if (rowMatches(row, rowConditions(t, rd, want))) return true;
  return false;
}

}  // namespace

const std::string* PanelSim::Impl::findParam(const std::string& name) const {
  for (const auto& p : params)
    if (p.first == name) return &p.second;
  for (const auto& p : params)
    if (strcasecmp(p.first.c_str(), name.c_str()) == 0) return &p.second;
  return nullptr;
}

void PanelSim::Impl::putParam(const std::string& name, const std::string& value) {
  for (auto& p : params)
    if (strcasecmp(p.first.c_str(), name.c_str()) == 0) {
      p.second = value;
      return;
    }
  params.emplace_back(name, value);
}

std::string PanelSim::Impl::password() const {
  const std::string* p = findParam("ComPwd");
  return p ? *p : std::string();
}

int PanelSim::Impl::lockCount() const {
  const std::string* p = findParam("LockCount");
  const int n = p ? std::atoi(p->c_str()) : 0;
  return n > 0 ? n : 1;
}

void PanelSim::Impl::addEvent(RealtimeEvent e) {
  if (e.time == 0) e.time = now();
  events.push_back(std::move(e));
  if (events.size() > 100000) events.pop_front();
}

// Names unknown to the panel are left out of the answer; the password is
// never read back.
Reply PanelSim::Impl::getParams(const Bytes& data) const {
  const auto names = entries(textOf(data));
  std::string out;
  auto add = [&](const std::string& name, const std::string& value) {
    if (!out.empty()) out += ',';
    out += name + "=" + value;
  };
  if (names.empty()) {
    for (const auto& p : params)
      if (!isSecret(p.first)) add(p.first, p.second);
  }
  for (const auto& n : names) {
    const std::string* v = findParam(n);
    if (v && !isSecret(n)) add(n, *v);
  }
  return ok(Bytes(out.begin(), out.end()));
}

// All or nothing: an unknown name or a bad value refuses the whole text.
Reply PanelSim::Impl::setParams(const Bytes& data) {
  std::vector<std::pair<std::string, std::string>> changes;
  for (const auto& e : entries(textOf(data))) {
    const size_t eq = e.find('=');
    if (eq == std::string::npos || eq == 0) return errorReply(kErrPara);
    const std::string name = e.substr(0, eq), value = e.substr(eq + 1);
    if (!findParam(name)) return errorReply(kErrPara);
    if (strcasecmp(name.c_str(), "LockCount") == 0) {
      const int n = std::atoi(value.c_str());
      if (n < 1 || n > 16 || std::to_string(n) != value) return errorReply(kErrPara);
    }
    if (isSecret(name) && value.size() > 63) return errorReply(kErrPara);
    changes.emplace_back(name, value);
  }
  if (changes.empty()) return errorReply(kErrPara);
  for (const auto& c : changes) putParam(c.first, c.second);
  return ok();
}

// Operation 1 drives an output: p1 the door, p2 the output (1 lock, 2
// auxiliary), p3 seconds open (0 closes, 255 keeps it open). Operations 2
// (cancel alarm), 3 (restart) and 4 (normal-open mode) are only recorded.
Reply PanelSim::Impl::control(const Bytes& data) {
  if (data.size() < 5) return errorReply(kErrApi);
  ControlRecord rec{data[0], data[1], data[2], data[3], data[4], std::string(data.begin() + 5, data.end())};
  controls.push_back(rec);
  if (rec.operation < 1 || rec.operation > 4) return errorReply(kErrPara);
  if (rec.operation != 1) return ok();
  if (rec.p1 < 1 || rec.p1 > lockCount() || rec.p2 < 1 || rec.p2 > 2) return errorReply(kErrPara);
  if (rec.p2 == 2) return ok();
  DoorInternal& d = doors[rec.p1];
  if (rec.p3 == 0) {
    d.normallyOpen = false;
    d.openUntil = std::chrono::steady_clock::now();
    return ok();
  }
  d.normallyOpen = rec.p3 == 255;
  d.lastOpenSeconds = rec.p3;
  d.openUntil = std::chrono::steady_clock::now() + std::chrono::seconds(rec.p3);
  RealtimeEvent e;
  e.verified = kVerifyRemote;
  e.door = rec.p1;
  e.event = kEventRemoteOpen;
  e.inOut = 2;
  addEvent(e);
  return ok();
}

// Rows answered: the equality filter, the option conditions (equality as
// well), and with NewRecord only rows added after the last acknowledged
// read. That read's mark is the table's newest row at reading time.
Reply PanelSim::Impl::getData(LinkState& ls, const Bytes& data) {
  ReadRequest req;
  if (int err = parseReadRequest(schema, data, &req)) return errorReply(static_cast<int8_t>(err));
  const TableDef* t = schema.table(req.table);
  std::vector<const Row*> hits;
  uint64_t newest = 0;
  for (const Row& r : rows[req.table]) {
    newest = std::max(newest, r.seq);
    if (req.newRecord && r.seq <= ackedSeq[req.table]) continue;
    if (rowMatches(r, req.filter) && rowMatches(r, req.options)) hits.push_back(&r);
  }
  if (req.newRecord) pendingSeq[req.table] = newest;
  return answer(ls, encodeAnswer(*t, req.fields, hits));
}

Reply PanelSim::Impl::ackData(uint8_t command, const Bytes& data) {
  if (data.empty()) return errorReply(kErrApi);
  const uint8_t table = data[0];
  if (!schema.table(table)) return errorReply(kErrPara);
  const auto it = pendingSeq.find(table);
  if (it != pendingSeq.end()) {
    if (command == kCmdGetDataOk) ackedSeq[table] = std::max(ackedSeq[table], it->second);
    pendingSeq.erase(it);
  }
  return ok();
}

// Insert, or replace (as a whole) the row whose first table field has the
// same value; a request without that field only inserts.
Reply PanelSim::Impl::setData(const Bytes& data) {
  RowData rd;
  if (int err = parseRowData(schema, data, &rd)) return errorReply(static_cast<int8_t>(err));
  if (rd.fields.empty()) return errorReply(kErrPara);
  const TableDef* t = schema.table(rd.table);
  const uint8_t key = t->fields.front().number;
  const bool keyed = std::find(rd.fields.begin(), rd.fields.end(), key) != rd.fields.end();
  auto& list = rows[rd.table];
  for (Row& in : rd.rows) {
    auto it = list.end();
    if (keyed)
      it = std::find_if(list.begin(), list.end(), [&](const Row& r) { return r.get(key) == in.get(key); });
    if (it != list.end()) {
      in.seq = it->seq;
      *it = std::move(in);
    } else {
      in.seq = ++seq;
      list.push_back(std::move(in));
    }
  }
  return ok();
}

// Delete and count take the rows of the request as alternatives: a row
// matches when it equals any of them on the fields sent. The table part
// alone means every row.
Reply PanelSim::Impl::deleteData(const Bytes& data) {
  RowData rd;
  if (int err = parseRowData(schema, data, &rd)) return errorReply(static_cast<int8_t>(err));
  auto& list = rows[rd.table];
  if (rd.fields.empty()) {
    list.clear();
    return ok();
  }
  const TableDef* t = schema.table(rd.table);
  list.erase(std::remove_if(list.begin(), list.end(), [&](const Row& r) { return matchesAny(*t, rd, r); }),
             list.end());
  return ok();
}

Reply PanelSim::Impl::countData(const Bytes& data) {
  RowData rd;
  if (int err = parseRowData(schema, data, &rd)) return errorReply(static_cast<int8_t>(err));
  const TableDef* t = schema.table(rd.table);
  uint32_t count = 0;
  for (const Row& r : rows[rd.table])
    if (rd.fields.empty() || matchesAny(*t, rd, r)) ++count;
  Bytes out;
  putU32(out, count);
  return ok(std::move(out));
}

Reply PanelSim::Impl::getFile(LinkState& ls, const Bytes& data) {
  if (data.empty() || data[0] == 0) return errorReply(kErrPara);
  if (data.size() < 1u + data[0]) return errorReply(kErrApi);
  const std::string name(data.begin() + 1, data.begin() + 1 + data[0]);
  const auto it = files.find(name);
  if (it == files.end()) return errorReply(kErrNoFile);
  return answer(ls, it->second);
}

Reply PanelSim::Impl::setFile(const Bytes& data) {
  if (data.empty() || data[0] == 0) return errorReply(kErrPara);
  if (data.size() < 1u + data[0]) return errorReply(kErrApi);
  const std::string name(data.begin() + 1, data.begin() + 1 + data[0]);
  size_t total = data.size() - 1 - data[0];
  for (const auto& f : files)
    if (f.first != name) total += f.second.size();
  if (total > kMaxTransfer) return errorReply(kErrNoSpace);
  files[name] = Bytes(data.begin() + 1 + data[0], data.end());
  return ok();
}

// Hands over every queued event, in the layout the table structure names.
Reply PanelSim::Impl::realtimeLog(LinkState& ls) {
  std::vector<RealtimeEvent> list(events.begin(), events.end());
  events.clear();
  return answer(ls, encodeEvents(schema.realtimeKind, list));
}

}  // namespace ovx::sim
