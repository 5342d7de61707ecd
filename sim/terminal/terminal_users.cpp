// Users, fingerprint templates and faces.
#include <algorithm>

#include "terminal_state.h"

namespace ovx::sim {

using namespace term;
using Impl = TerminalSim::Impl;

namespace {

// Reasons a refusal carries in its session-id field.
constexpr uint16_t kWhyNotFound = 2;
constexpr uint16_t kWhyFull = 1;
constexpr uint16_t kWhyBadArgument = 4;
constexpr size_t kMaxTemplate = 32768;
constexpr size_t kMaxFace = 131072;
constexpr size_t kMaxUsers = 30000;

TermResp code(uint16_t c, int why = -1) {
  return replyCode(c, why);
}

// The template of an upload: inline after a header of `head` bytes, or, when
// the packet carries only the header, the data uploaded before it.
bool uploadedTemplate(const TermSession& s, const Bytes& d, size_t head, size_t len, Bytes* out) {
  if (len == 0 || len > kMaxTemplate) return false;
  if (d.size() >= head + len) {
    out->assign(d.begin() + static_cast<long>(head), d.begin() + static_cast<long>(head + len));
    return true;
  }
  if (d.size() == head && s.upload.active && s.upload.data.size() >= len) {
    out->assign(s.upload.data.begin(), s.upload.data.begin() + static_cast<long>(len));
    return true;
  }
  return false;
}

TermResp putTemplate(Impl& m, uint16_t pin, uint8_t finger, uint8_t flag, Bytes data) {
  if (!m.people.users.count(pin)) return code(kAckError, kWhyNotFound);
  if (finger > 15) return code(kAckError, kWhyBadArgument);
  m.prints.put(TerminalTemplate{pin, finger, flag, std::move(data)});
  return code(kAckOk);
}

TermResp eraseTemplates(Impl& m, uint16_t pin, uint8_t finger) {
  return m.prints.erase(pin, finger) ? code(kAckOk) : code(kAckError, kWhyNotFound);
}

TermResp removeUser(Impl& m, uint16_t pin) {
  if (!m.people.users.count(pin)) return code(kAckError, kWhyNotFound);
  const std::string id = m.people.idOf(pin);
  m.people.users.erase(pin);
  auto& faces = m.people.faces;
  faces.erase(std::remove_if(faces.begin(), faces.end(),
                             [&](const TerminalFace& f) { return f.userId == id; }),
              faces.end());
  m.prints.erase(pin, 0xFF);
  return code(kAckOk);
}

size_t eraseFaces(Impl& m, const std::string& id, uint8_t index) {
  auto& faces = m.people.faces;
  const size_t before = faces.size();
  faces.erase(
      std::remove_if(faces.begin(), faces.end(),
                     [&](const TerminalFace& f) { return f.userId == id && f.index == index; }),
      faces.end());
  return before - faces.size();
}

// --- Templates ---

// One template inline: PIN, finger (the set forms go to the bulk reads).
TermResp readTemplate(Impl& m, Request& q, bool withFlag) {
  if (q.d.size() < 3) return code(kAckError, kWhyBadArgument);
  const TerminalTemplate* t = m.prints.find(getU16(q.d.data()), q.d[2]);
  if (t == nullptr) return code(kAckError, kWhyNotFound);
  TermResp r;
  r.data = t->data;
  if (withFlag) r.data.push_back(t->flag);
  return r;
}

TermResp writeTemplate(Impl& m, Request& q) {  // PIN, finger, length, template
  Bytes tmpl;
  const Bytes& d = q.d;
  if (d.size() < 5 || !uploadedTemplate(q.s, d, 5, getU16(&d[3]), &tmpl))
    return code(kAckError, kWhyBadArgument);
  return putTemplate(m, getU16(d.data()), d[2], 1, std::move(tmpl));
}

TermResp writeTemplateWithFlag(Impl& m, Request& q) {  // PIN, finger, flag, length, template
  Bytes tmpl;
  const Bytes& d = q.d;
  if (d.size() < 6 || !uploadedTemplate(q.s, d, 6, getU16(&d[4]), &tmpl))
    return code(kAckError, kWhyBadArgument);
  return putTemplate(m, getU16(d.data()), d[2], d[3], std::move(tmpl));
}

TermResp writeTemplateById(Impl& m, Request& q) {  // id (24), flag, finger, length, template
  Bytes tmpl;
  const Bytes& d = q.d;
  if (d.size() < 28 || !uploadedTemplate(q.s, d, 28, getU16(&d[26]), &tmpl))
    return code(kAckError, kWhyBadArgument);
  const uint16_t pin = m.people.pinOfId(fieldText(d.data(), 24));
  if (!pin) return code(kAckError, kWhyNotFound);
  return putTemplate(m, pin, d[25], d[24], std::move(tmpl));
}

// PIN, 0xFF, 8 zero bytes, length, template: the first free finger.
TermResp appendTemplate(Impl& m, Request& q) {
  Bytes tmpl;
  const Bytes& d = q.d;
  if (d.size() < 13 || !uploadedTemplate(q.s, d, 13, getU16(&d[11]), &tmpl))
    return code(kAckError, kWhyBadArgument);
  const uint16_t pin = getU16(d.data());
  for (uint8_t f = 0; f < 10; ++f)
    if (!m.prints.find(pin, f)) return putTemplate(m, pin, f, 1, std::move(tmpl));
  return code(kAckError, kWhyFull);
}

TermResp identify(Impl& m, Request& q) {  // the PIN whose template equals the one sent
  TermResp r;
  for (const auto& t : m.prints.templates)
    if (t.data == q.d) {
      appendU16(r.data, t.pin);
      return r;
    }
  r.data.assign(2, 0);
  return r;
}

// --- Faces ---

TermResp writeFace(Impl& m, Request& q) {  // id (24), 0, index, length; the data uploaded before
  const Bytes& d = q.d;
  if (d.size() < 28) return code(kAckError, kWhyBadArgument);
  const size_t len = getU16(&d[26]);
  const std::string id = fieldText(d.data(), 24);
  if (!m.people.pinOfId(id)) return code(kAckError, kWhyNotFound);
  const UploadState& up = q.s.upload;
  if (!up.active || up.data.empty() || up.data.size() > kMaxFace)
    return code(kAckError, kWhyBadArgument);
  Bytes data = up.data;
  if (len && len <= data.size()) data.resize(len);
  eraseFaces(m, id, d[25]);
  m.people.faces.push_back(TerminalFace{id, d[25], std::move(data)});
  return code(kAckOk);
}

// --- Users ---

TermResp writeUser(Impl& m, Request& q) {
  TerminalUser u;
  if (!decodeUser(q.d, &u) || u.pin == 0xFFFF) return code(kAckError, kWhyBadArgument);
  if (!m.people.users.count(u.pin) && m.people.users.size() >= kMaxUsers)
    return code(kAckError, kWhyFull);
  m.people.store(q.d);
  return code(kAckOk);
}

TerminalUser* userOfWord(Impl& m, const Bytes& d) {  // PIN as u32
  auto it = m.people.users.find(static_cast<uint16_t>(getU32(d.data())));
  return it == m.people.users.end() ? nullptr : &it->second;
}

}  // namespace

void addTemplateCommands(CommandTable& t) {
  // Command 9 is also a bulk read; its handler there passes single reads here.
  t.add(88, [](Impl& m, Request& q) { return readTemplate(m, q, true); });
  t.add(kCmdUserTempWrq, writeTemplate);
  t.add(87, writeTemplateWithFlag);
  t.add(132, writeTemplateById);
  t.add(kCmdAppendUserTemp, appendTemplate);
  t.add(kCmdDeleteUserTemp, [](Impl& m, Request& q) {
    if (q.d.size() < 3) return code(kAckError, kWhyBadArgument);
    return eraseTemplates(m, getU16(q.d.data()), q.d[2]);
  });
  t.add(134, [](Impl& m, Request& q) {
    if (q.d.size() < 25) return code(kAckError, kWhyBadArgument);
    const uint16_t pin = m.people.pinOfId(fieldText(q.d.data(), 24));
    return pin ? eraseTemplates(m, pin, q.d[24]) : code(kAckError, kWhyNotFound);
  });
  t.add(1011, identify);
  t.add(151, writeFace);
  t.add(152, [](Impl& m, Request& q) {
    if (q.d.size() < 26) return code(kAckError, kWhyBadArgument);
    return eraseFaces(m, fieldText(q.d.data(), 24), q.d[25]) ? code(kAckOk)
                                                             : code(kAckError, kWhyNotFound);
  });
}

TermResp readSingleTemplate(Impl& m, Request& q) {
  return readTemplate(m, q, false);
}

void addUserCommands(CommandTable& t) {
  t.add(kCmdUserWrq, writeUser);
  t.add(kCmdAppendUser, writeUser);
  t.add(kCmdDeleteUser, [](Impl& m, Request& q) {
    if (q.d.size() < 2) return code(kAckError, kWhyBadArgument);
    return removeUser(m, getU16(q.d.data()));
  });
  t.add(133, [](Impl& m, Request& q) {
    if (q.d.size() < 24) return code(kAckError, kWhyBadArgument);
    const uint16_t pin = m.people.pinOfId(fieldText(q.d.data(), 24));
    return pin ? removeUser(m, pin) : code(kAckError, kWhyNotFound);
  });
  t.add(kCmdClearAdmin, [](Impl& m, Request&) {
    for (auto& kv : m.people.users) kv.second.privilege &= 1;
    return code(kAckOk);
  });
  t.add(21, [](Impl& m, Request& q) {  // PIN (u32) -> group byte
    if (q.d.size() < 4) return code(kAckError, kWhyBadArgument);
    TerminalUser* u = userOfWord(m, q.d);
    if (u == nullptr) return code(kAckError, kWhyNotFound);
    TermResp r;
    r.data.push_back(u->group);
    return r;
  });
  t.add(22, [](Impl& m, Request& q) {  // PIN (u32), group
    if (q.d.size() < 5) return code(kAckError, kWhyBadArgument);
    TerminalUser* u = userOfWord(m, q.d);
    if (u == nullptr) return code(kAckError, kWhyNotFound);
    u->group = q.d[4];
    return code(kAckOk);
  });
}

}  // namespace ovx::sim
