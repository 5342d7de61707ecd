// Users, fingerprint templates and faces.
#include <algorithm>

#include "terminal_state.h"

namespace ovx::sim {

using namespace term;

namespace {

// Reasons a refusal carries in its session-id field.
constexpr uint16_t kWhyNotFound = 2;
constexpr uint16_t kWhyFull = 1;
constexpr uint16_t kWhyBadArgument = 4;
constexpr size_t kMaxTemplate = 32768;
constexpr size_t kMaxFace = 131072;
constexpr size_t kMaxUsers = 30000;

// With why left at -1 the field stays empty and the reply carries the session id; a reason of 0 or
// more takes its place.
TermResp code(uint16_t c, int why = -1) {
  TermResp r;
  r.code = c;
  if (why >= 0) r.field = static_cast<uint16_t>(why);
  return r;
}

}  // namespace

// The template of an upload: inline after a header of `head` bytes, or, when
// the packet carries only the header, the data uploaded before it.
static bool uploadedTemplate(const TermSession& s, const Bytes& d, size_t head, size_t len,
                             Bytes* out) {
  // The length comes from a 16-bit field, so it can exceed kMaxTemplate and has to be checked
  // before it is used.
  if (len == 0 || len > kMaxTemplate) return false;
  // Bytes beyond head + len are ignored. With head 5 and len 100, a packet of 105 bytes or more is
  // taken as inline.
  if (d.size() >= head + len) {
    out->assign(d.begin() + static_cast<long>(head), d.begin() + static_cast<long>(head + len));
    return true;
  }
  // The size must equal the header exactly: a packet with only part of its template (5 + 60 bytes
  // for a length of 100) matches neither form and is refused, rather than falling back on an older
  // upload.
  if (d.size() == head && s.uploading && s.upload.size() >= len) {
    out->assign(s.upload.begin(), s.upload.begin() + static_cast<long>(len));
    return true;
  }
  return false;
}

// Sets *known to true first and clears it again in the default branch, so a false value tells the
// caller that the command belongs elsewhere and the returned answer means nothing. The write
// commands decode their own layouts and then share put(); the delete commands share erase().
TermResp TerminalSim::Impl::templateCommand(TermSession& s, const Header& h, const Bytes& d,
                                            bool* known) {
  *known = true;
  // Keeps at most one template per PIN and finger by removing the old one before appending the
  // new. The user and finger are checked first, so a refused write leaves the stored template in
  // place.
  auto put = [&](uint16_t pin, uint8_t finger, uint8_t flag, Bytes data) -> TermResp {
    if (!users.count(pin)) return code(kAckError, kWhyNotFound);
    if (finger > 15) return code(kAckError, kWhyBadArgument);
    templates.erase(std::remove_if(templates.begin(), templates.end(),
                                   [&](const TerminalTemplate& t) {
                                     return t.pin == pin && t.finger == finger;
                                   }),
                    templates.end());
    templates.push_back(TerminalTemplate{pin, finger, flag, std::move(data)});
    return code(kAckOk);
  };
  // Finger 0xFF removes the templates of all the PIN's fingers. An unchanged count means nothing
  // matched, which is answered as not found.
  auto erase = [&](uint16_t pin, uint8_t finger) -> TermResp {
    const size_t before = templates.size();
    templates.erase(std::remove_if(templates.begin(), templates.end(),
                                   [&](const TerminalTemplate& t) {
                                     return t.pin == pin && (finger == 0xFF || t.finger == finger);
                                   }),
                    templates.end());
    return before == templates.size() ? code(kAckError, kWhyNotFound) : code(kAckOk);
  };
  Bytes tmpl;
  switch (h.command) {
    case kCmdUserTempRrq: {  // one template inline: PIN, finger
      const uint16_t pin = getU16(d.data());
      for (const auto& t : templates)
        if (t.pin == pin && t.finger == d[2]) {
          TermResp r;
          r.data = t.data;
          return r;
        }
      return code(kAckError, kWhyNotFound);
    }
    case 88: {  // PIN, finger: the template and its flag byte
      if (d.size() < 3) return code(kAckError, kWhyBadArgument);
      const uint16_t pin = getU16(d.data());
      for (const auto& t : templates)
        if (t.pin == pin && t.finger == d[2]) {
          TermResp r;
          r.data = t.data;
          // The flag follows the template without a length of its own: a 500-byte template is
          // answered with 501 bytes, the last being the flag.
          r.data.push_back(t.flag);
          return r;
        }
      return code(kAckError, kWhyNotFound);
    }
    // The length sits at offset 3 and the template starts at 5. This layout has no flag byte, so
    // the template is stored with flag 1.
    case kCmdUserTempWrq:  // PIN, finger, length, template
      if (d.size() < 5 || !uploadedTemplate(s, d, 5, getU16(&d[3]), &tmpl))
        return code(kAckError, kWhyBadArgument);
      return put(getU16(d.data()), d[2], 1, std::move(tmpl));
    case 87:  // PIN, finger, flag, length, template
      if (d.size() < 6 || !uploadedTemplate(s, d, 6, getU16(&d[4]), &tmpl))
        return code(kAckError, kWhyBadArgument);
      return put(getU16(d.data()), d[2], d[3], std::move(tmpl));
    // Flag and finger are in the opposite order to command 87: the flag is at 24, the finger at
    // 25, and the length at 26 ends the 28-byte header. The text id is turned into a PIN first,
    // because templates are keyed by PIN.
    case 132: {  // id (24), flag, finger, length, template
      if (d.size() < 28 || !uploadedTemplate(s, d, 28, getU16(&d[26]), &tmpl))
        return code(kAckError, kWhyBadArgument);
      const uint16_t pin = pinOfId(fieldText(d.data(), 24));
      if (!pin) return code(kAckError, kWhyNotFound);
      return put(pin, d[25], d[24], std::move(tmpl));
    }
    // The header is 2 + 1 + 8 + 2 = 13 bytes. Fingers 0 to 9 are tried in order, so with 0, 1 and
    // 3 taken the template goes to 2; with ten taken the answer is full. Whether the user exists
    // is left to put().
    case kCmdAppendUserTemp: {  // PIN, 0xFF, 8 zero bytes, length, template: first free finger
      if (d.size() < 13 || !uploadedTemplate(s, d, 13, getU16(&d[11]), &tmpl))
        return code(kAckError, kWhyBadArgument);
      const uint16_t pin = getU16(d.data());
      for (uint8_t f = 0; f < 10; ++f) {
        const bool used =
            std::any_of(templates.begin(), templates.end(),
                        [&](const TerminalTemplate& t) { return t.pin == pin && t.finger == f; });
        if (!used) return put(pin, f, 1, std::move(tmpl));
      }
      return code(kAckError, kWhyFull);
    }
    case kCmdDeleteUserTemp:
      if (d.size() < 3) return code(kAckError, kWhyBadArgument);
      return erase(getU16(d.data()), d[2]);
    // The finger follows the 24-byte id, hence 25 bytes; 0xFF works here too, through erase().
    case 134: {
      if (d.size() < 25) return code(kAckError, kWhyBadArgument);
      const uint16_t pin = pinOfId(fieldText(d.data(), 24));
      return pin ? erase(pin, d[24]) : code(kAckError, kWhyNotFound);
    }
    // Compares whole templates byte for byte and answers with the first match in stored order. No
    // match is not an error: the reply is still kAckOk, with PIN 0 in its two bytes.
    case 1011: {  // identify: the PIN whose template equals the one sent
      TermResp r;
      for (const auto& t : templates)
        if (t.data == d) {
          appendU16(r.data, t.pin);
          return r;
        }
      r.data.assign(2, 0);
      return r;
    }
    case 151: {  // face: id (24), 0, index, length; the data uploaded before
      if (d.size() < 28) return code(kAckError, kWhyBadArgument);
      const size_t len = getU16(&d[26]);
      const std::string id = fieldText(d.data(), 24);
      if (!pinOfId(id)) return code(kAckError, kWhyNotFound);
      // The size limit is applied to the upload itself, since kMaxFace is larger than the 16-bit
      // length field can express.
      if (!s.uploading || s.upload.empty() || s.upload.size() > kMaxFace)
        return code(kAckError, kWhyBadArgument);
      Bytes data = s.upload;
      // The length can only shorten the data: of 500 uploaded bytes, a length of 300 keeps 300,
      // while 0 or 600 keeps the whole 500. The session's own upload is left untouched, as data is
      // a copy.
      if (len && len <= data.size()) data.resize(len);
      // Id and index together identify a face, so an upload for an existing pair replaces it.
      faces.erase(
          std::remove_if(faces.begin(), faces.end(),
                         [&](const TerminalFace& f) { return f.userId == id && f.index == d[25]; }),
          faces.end());
      faces.push_back(TerminalFace{id, d[25], std::move(data)});
      return code(kAckOk);
    }
    // Removes one face by id and index. Unlike the template deletes, it has no value that stands
    // for all of them, and it does not look the user up.
    case 152: {
      if (d.size() < 26) return code(kAckError, kWhyBadArgument);
      const std::string id = fieldText(d.data(), 24);
      const size_t before = faces.size();
      faces.erase(
          std::remove_if(faces.begin(), faces.end(),
                         [&](const TerminalFace& f) { return f.userId == id && f.index == d[25]; }),
          faces.end());
      return before == faces.size() ? code(kAckError, kWhyNotFound) : code(kAckOk);
    }
    default:
      *known = false;
      return TermResp();
  }
}

// Follows the same contract as templateCommand(): *known turns false in the default branch alone,
// and a refused command still counts as known.
TermResp TerminalSim::Impl::userCommand(TermSession&, const Header& h, const Bytes& d,
                                        bool* known) {
  *known = true;
  auto removeUser = [&](uint16_t pin) -> TermResp {
    if (!users.count(pin)) return code(kAckError, kWhyNotFound);
    // Faces are keyed by the text id and templates by PIN, so the id is fetched before the user is
    // erased and both keys are at hand for the clean-up.
    const std::string id = userIdOf(pin);
    users.erase(pin);
    // Faces and templates go with the user; left behind, they would attach to the next user stored
    // under the same id or PIN.
    faces.erase(std::remove_if(faces.begin(), faces.end(),
                               [&](const TerminalFace& f) { return f.userId == id; }),
                faces.end());
    templates.erase(std::remove_if(templates.begin(), templates.end(),
                                   [&](const TerminalTemplate& t) { return t.pin == pin; }),
                    templates.end());
    return code(kAckOk);
  };
  switch (h.command) {
    case kCmdUserWrq:
    case kCmdAppendUser: {
      TerminalUser u;
      // The decoded copy serves the checks here; storeUser() is given the raw record.
      if (!decodeUser(d, &u) || u.pin == 0xFFFF) return code(kAckError, kWhyBadArgument);
      // The limit applies to new PINs, so existing users can still be rewritten when the table is
      // full.
      if (!users.count(u.pin) && users.size() >= kMaxUsers) return code(kAckError, kWhyFull);
      storeUser(d);
      return code(kAckOk);
    }
    case kCmdDeleteUser:
      if (d.size() < 2) return code(kAckError, kWhyBadArgument);
      return removeUser(getU16(d.data()));
    case 133: {
      if (d.size() < 24) return code(kAckError, kWhyBadArgument);
      const uint16_t pin = pinOfId(fieldText(d.data(), 24));
      return pin ? removeUser(pin) : code(kAckError, kWhyNotFound);
    }
    case kCmdClearAdmin:
      // Keeps bit 0 and clears the higher privilege bits: 14 becomes 0 and 3 becomes 1. The users
      // themselves stay.
      for (auto& kv : users) kv.second.privilege &= 1;
      return code(kAckOk);
    case 21: {  // PIN (u32) -> group byte
      if (d.size() < 4) return code(kAckError, kWhyBadArgument);
      auto it = users.find(static_cast<uint16_t>(getU32(d.data())));
      if (it == users.end()) return code(kAckError, kWhyNotFound);
      TermResp r;
      r.data.push_back(it->second.group);
      return r;
    }
    // The PIN takes four bytes here, so the group is at offset 4 and the shortest valid request is
    // 5 bytes.
    case 22: {  // PIN (u32), group
      if (d.size() < 5) return code(kAckError, kWhyBadArgument);
      auto it = users.find(static_cast<uint16_t>(getU32(d.data())));
      if (it == users.end()) return code(kAckError, kWhyNotFound);
      it->second.group = d[4];
      return code(kAckOk);
    }
    default:
      *known = false;
      return TermResp();
  }
}

}  // namespace ovx::sim
