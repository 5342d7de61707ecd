// The user table as the terminal-API user functions meet it: the old
// 16-byte record form, and the knobs around the table reads (a table of
// exact bytes in place of the one made from the users; a terminal whose
// command 9 does not know the user table, so clients must fall back to the
// table read of command 7).
#include "terminal_state.h"

namespace ovx::sim {

using namespace term;
using Impl = TerminalSim::Impl;

Bytes encodeUserOld16(const TerminalUser& u) {
  Bytes b;
  appendU16(b, u.pin);
  b.push_back(u.privilege);
  appendText(b, u.password, 5);
  appendText(b, u.name, 8);
  return b;
}

namespace {

// Command 9 names the user table when it carries no parameter or the table
// selector 5 (a PIN and finger name one template).
bool namesUserTable(const uint8_t* param, size_t len) {
  bool none = true;
  for (size_t i = 0; i < len; ++i)
    if (param[i] != 0) none = false;
  return none || (param[0] == 5 && (len < 3 || (param[1] == 0 && param[2] == 0)));
}

}  // namespace

void addUserTableCommands(CommandTable& t) {
  const CommandTable::Entry* query = t.find(kCmdQueryData);
  const CommandTable::Entry* direct = t.find(kCmdUserTempRrq);
  if (query == nullptr || direct == nullptr) return;
  Handler bufferedRead = query->handler;
  Handler directRead = direct->handler;
  t.add(kCmdQueryData, [bufferedRead](Impl& m, Request& q) {
    const Bytes& d = q.d;
    if (!m.people.tableByCommand9 && d.size() >= 3 && getU16(&d[1]) == kCmdUserTempRrq &&
        namesUserTable(d.data() + 3, d.size() - 3))
      return replyCode(kAckUnknown);
    return bufferedRead(m, q);
  });
  t.add(kCmdUserTempRrq, [directRead](Impl& m, Request& q) {
    if (!m.people.tableByCommand9 && q.d.size() < 3) return replyCode(kAckUnknown);
    return directRead(m, q);
  });
}

void TerminalSim::setUserTableBytes(const std::vector<uint8_t>& bytes) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->people.rawTable = bytes;
}

void TerminalSim::clearUserTableBytes() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->people.rawTable.reset();
}

void TerminalSim::setUserTableByTemplateRead(bool on) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->people.tableByCommand9 = on;
}

}  // namespace ovx::sim
