// The batch update image (command 110, kind 12): three stream lengths, then
// the user stream, the template stream and the extra stream of templates.
// The entry forms follow the terminal's user form: 28-byte users with PIN
// template entries, or 72-byte users with text-id template entries.
#include <algorithm>

#include "terminal_state.h"

namespace ovx::sim {

using namespace term;

bool TerminalSim::Impl::applyBatch(const Bytes& image) {
  if (image.size() < 12) return false;
  // A bad image changes nothing: the tables are put back.
  const auto savedUsers = people.users;
  const auto savedTemplates = prints.templates;
  auto restore = [&] {
    people.users = savedUsers;
    prints.templates = savedTemplates;
    return false;
  };
  const uint64_t nu = getU32(&image[0]), nt = getU32(&image[4]), nx = getU32(&image[8]);
  if (12 + nu + nt + nx != image.size()) return restore();
  const uint8_t* u = &image[12];
  const uint8_t* t = u + nu;
  const uint8_t* x = t + nt;
  const bool text = people.form == UserForm::Text72;
  auto dropTemplates = [&](uint16_t pin, uint8_t finger) { prints.erase(pin, finger); };
  // Users: tag 2 writes a record, tag 0 deletes by PIN.
  for (size_t at = 0; at < nu;) {
    const uint8_t tag = u[at];
    const size_t rec = tag == 2 ? (text ? 72 : 28) : (text ? 4 : 28);
    if (at + 1 + rec > nu) return restore();
    const Bytes r(u + at + 1, u + at + 1 + rec);
    if (tag == 2) {
      if (!people.store(r)) return restore();
    } else if (tag == 0) {
      const uint16_t pin = getU16(r.data());
      people.users.erase(pin);
      dropTemplates(pin, 0xFF);
    } else {
      return restore();
    }
    at += 1 + rec;
  }
  // Templates: tag 1 adds (2 overwrites), tag 0 deletes; the add's offset
  // points at a length and the template bytes in the extra stream.
  const size_t entry = text ? 30 : 8;
  for (size_t at = 0; at + entry <= nt; at += entry) {
    const uint8_t* e = t + at;
    const uint16_t pin = text ? people.pinOfId(fieldText(e + 1, 24)) : getU16(e + 1);
    const uint8_t fingerByte = e[text ? 25 : 3];
    const uint32_t off = getU32(e + (text ? 26 : 4));
    if (e[0] == 0) {
      if (pin) dropTemplates(pin, fingerByte);
      continue;
    }
    if (e[0] != 1 && e[0] != 2) return restore();
    if (off + 2ull > nx) return restore();
    const size_t len = getU16(x + off);
    if (len == 0 || off + 2ull + len > nx) return restore();
    if (!pin) continue;  // a text id the terminal does not know
    const uint8_t finger = fingerByte & 0x0F, flag = fingerByte >> 4 ? fingerByte >> 4 : 1;
    if (prints.find(pin, finger) && e[0] != 2) continue;  // adding keeps an existing template
    prints.put(TerminalTemplate{pin, finger, flag, Bytes(x + off + 2, x + off + 2 + len)});
  }
  return true;
}

}  // namespace ovx::sim
