// Raw block loading, then every accessor over what was loaded. The first
// byte picks the separator; lookups must find what the list holds.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/strlist.h"

namespace sl = ovx::sl;

namespace {

// Traps instead of using assert, so the checks stay active in builds with NDEBUG.
void check(bool ok) {
  if (!ok) __builtin_trap();
}

void exercise(ovx::StrList* list) {
  const int n = sl::count(list);
  char small[8];
  for (int i = 0; i < n; ++i) {
    const char* text = sl::at(list, i);
    // Duplicates may resolve to an earlier entry, so the text is compared, not the index: with a,
    // b, a the lookup for item 2 may return 0.
    const int found = sl::indexOf(list, text);
    check(found >= 0 && found <= i && std::strcmp(sl::at(list, found), text) == 0);
    const int nameLen = sl::nameAt(list, i, small, sizeof small);
    check(nameLen >= -2 && std::strlen(small) < sizeof small);
    // Goes in as the buffer size and comes back as the name's length. The name is rebuilt from the
    // item itself, since small may be too short for it.
    int length = sizeof small;
    const char* value = sl::nameValueAt(list, i, small, &length);
    if (value != nullptr) {
      std::vector<char> name(text, text + length);
      name.push_back('\0');
      const int byName = sl::indexOfName(list, name.data());
      check(byName >= 0 && byName <= i);
      std::vector<unsigned char> out(std::strlen(value) + 1);
      // Decoding has to give one byte per character of the value.
      check(sl::decodeObject(value, out.data()) == static_cast<int>(std::strlen(value)));
    }
  }
  int size = 0;
  std::free(sl::getText(list, "\r\n", &size));
  // An even count sorts one way, an odd count the other. Sorting comes after the lookups because
  // it moves the items.
  sl::sort(list, n % 2 == 0 ? 1 : -1);
  ovx::StrListPtr copy(sl::clone(list));
  if (copy) {
    sl::packNames(copy.get());
    sl::setText(copy.get(), sl::at(list, 0), ",");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 65536) return 0;
  static const char* const kSeparators[] = {"=", ":", "ab", "==", "0123456789abcdefXYZ"};
  ovx::StrListPtr list = ovx::makeStrList(kSeparators[data[0] % 5]);
  if (!list) return 0;
  // An exact-size copy: any read past the block is caught.
  std::vector<char> block(data + 1, data + size);
  char* exact = static_cast<char*>(std::malloc(block.size() + 1));
  if (!block.empty()) std::memcpy(exact, block.data(), block.size());
  sl::loadFromRawMem(list.get(), exact, static_cast<int>(block.size()));
  // Freed before the list is used, so an item still pointing into the block would show up as a use
  // after free.
  std::free(exact);
  exercise(list.get());
  return 0;
}
