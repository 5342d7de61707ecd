// Fuzz bytes are a downloaded user table (length word and records) in an
// area of exactly the bytes that came. Every whole record of the 16-,
// 28- and 72-byte layouts is read into outputs of exactly the callers'
// sizes; nothing may be read past the area or written past an output, and
// the records held never pass what came.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "standalone/api/user_records.h"

namespace {

template <typename T>
void walk(const uint8_t* records, size_t held) {
  for (size_t at = 0; at + sizeof(T) <= held; at += sizeof(T)) {
    const T r = ovx::recordAt<T>(records + at);
    std::vector<char> name(sizeof(r.name) + 1), password(sizeof(r.password) + 1);
    ovx::getTextField(r.name, sizeof(r.name), name.data(), name.size());
    ovx::getTextField(r.password, sizeof(r.password), password.data(), password.size());
    std::vector<char> narrow(3);  // an output smaller than the field
    ovx::getTextField(r.name, sizeof(r.name), narrow.data(), narrow.size());
    (void)ovx::privilegeLevel(r.privilege, false);
    (void)ovx::privilegeLevel(r.privilege, true);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> table(data, data + size);
  const size_t held = ovx::heldUserBytes(table.data(), table.size());
  if (held > 0 && held + ovx::kUserTableHead > table.size()) std::abort();
  if (held == 0) return 0;
  const uint8_t* records = table.data() + ovx::kUserTableHead;
  walk<ovx::OldUserRecord>(records, held);
  walk<ovx::_User_>(records, held);
  walk<ovx::SsrUserRecord>(records, held);
  for (size_t at = 0; at + sizeof(ovx::_User_) <= held; at += sizeof(ovx::_User_)) {
    const auto u = ovx::recordAt<ovx::_User_>(records + at);
    int zones[4];
    const int n = ovx::GetUserTZValue(&u, zones);
    if (n < -1 || n > 3) std::abort();
    ovx::_User_ back = u;
    if (n > 0) ovx::SetUserTZValue(&back, zones);
  }
  for (size_t at = 0; at + sizeof(ovx::SsrUserRecord) <= held; at += sizeof(ovx::SsrUserRecord)) {
    const auto u = ovx::recordAt<ovx::SsrUserRecord>(records + at);
    std::vector<char> id(sizeof(u.userId) + 1);
    ovx::getTextField(u.userId, sizeof(u.userId), id.data(), id.size());
    if (!ovx::textFieldEquals(u.userId, sizeof(u.userId), id.data())) std::abort();
  }
  return 0;
}
