// String list: splitting and joining whole texts, copies, sorting, packing.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "runtime/strlist_impl.h"

namespace ovx {
namespace sl {

namespace {

// Input that lies in the list's own arena is overwritten by the clear that
// starts a load: such input is copied first. Owns the copy.
class StableInput {
 public:
  // Copies the input when it lies in the list's arena and otherwise only borrows it, so borrowed
  // text has to outlive this object. It must be built before the clear, while the arena still
  // holds the text.
  StableInput(const StrList* list, const char* data, size_t length) : data_(data) {
    if (detail::inArena(list, data)) data_ = copy_ = detail::duplicate(data, length);
  }
  ~StableInput() { std::free(copy_); }
  StableInput(const StableInput&) = delete;
  StableInput& operator=(const StableInput&) = delete;
  const char* get() const { return data_; }
  // A null data_ with a non-null original means that duplicate() got no memory.
  bool failed(const char* original) const { return original != nullptr && data_ == nullptr; }

 private:
  const char* data_;
  // Stays null for borrowed input, which makes the free in the destructor a no-op.
  char* copy_ = nullptr;
};

// Adds the text before each delimiter and then the remainder, even when that is empty: "a,b,"
// split on "," passes "a", "b" and "" to addBytes. A null or empty delimiter leaves the whole text
// as one part.
int splitOn(StrList* list, const char* text, const char* delimiter) {
  const size_t delimLen = delimiter != nullptr ? std::strlen(delimiter) : 0;
  const char* part = text;
  // strstr matches an empty delimiter at once, so without this test part would not advance and the
  // loop would not end.
  if (delimLen != 0) {
    for (const char* d = std::strstr(part, delimiter); d != nullptr; d = std::strstr(part, delimiter)) {
      if (addBytes(list, part, static_cast<size_t>(d - part)) < 0) return -1;
      part = d + delimLen;
    }
  }
  return addBytes(list, part, std::strlen(part));
}

int splitLines(StrList* list, const char* text) {
  const char* part = text;
  for (;;) {
    const size_t len = std::strcspn(part, "\r\n");
    if (part[len] == '\0') break;
    if (addBytes(list, part, len) < 0) return -1;
    const char c = part[len];
    const char next = part[len + 1];
    // CR and LF together are one break in either order, but two equal characters are two breaks:
    // "a\n\nb" gives "a", "" and "b". Reading part[len + 1] stays inside the text because
    // part[len] is not the zero byte.
    const bool pair = (c == '\r' && next == '\n') || (c == '\n' && next == '\r');
    part += len + (pair ? 2 : 1);
  }
  return addBytes(list, part, std::strlen(part));
}

// Clears `list` and adds the `n` texts (which do not point into its arena).
int refill(StrList* list, char* const* texts, int n) {
  clear(list);
  for (int i = 0; i < n; ++i) {
    if (add(list, texts[i]) < 0) return -1;
  }
  return list->count;
}

// Clears `list` and loads the parts `split` (list, text) adds; a null text
// only clears.
template <typename Split>
int loadText(StrList* list, const char* text, Split split) {
  if (list == nullptr) return -1;
  if (text == nullptr) {
    clear(list);
    return 0;
  }
  StableInput in(list, text, std::strlen(text));
  if (in.failed(text)) return -1;
  clear(list);
  return split(list, in.get());
}

}  // namespace

int setText(StrList* list, const char* text, const char* delimiter) {
  return loadText(list, text,
                  [delimiter](StrList* l, const char* t) { return splitOn(l, t, delimiter); });
}

int setLines(StrList* list, const char* text) {
  return loadText(list, text, splitLines);
}

// Writes the delimiter after each text, the last one included. The block comes from allocate() and
// is the caller's to free. An empty list gives null, not an empty text.
char* getText(const StrList* list, const char* delimiter, int* size) {
  if (size != nullptr) *size = 0;
  if (list == nullptr || list->count == 0) return nullptr;
  if (delimiter == nullptr) delimiter = "";
  const size_t delimLen = std::strlen(delimiter);
  if (delimLen > static_cast<size_t>(INT_MAX)) return nullptr;
  char* const* texts = detail::viewTexts(list);
  // Starts at 1 for the zero byte, so *size counts it too: "a" and "bc" with "," give 1 + 2 + 3 =
  // 6 for "a,bc,".
  size_t total = 1;
  for (int i = 0; i < list->count; ++i) {
    total += std::strlen(texts[i]) + delimLen;  // each term is below INT_MAX: no wrap
    if (total > static_cast<size_t>(INT_MAX)) return nullptr;
  }
  auto* out = static_cast<char*>(detail::allocate(total));
  if (out == nullptr) return nullptr;
  char* w = out;
  for (int i = 0; i < list->count; ++i) {
    const size_t len = std::strlen(texts[i]);
    std::memcpy(w, texts[i], len);
    w += len;
    std::memcpy(w, delimiter, delimLen);
    w += delimLen;
  }
  *w = '\0';
  if (size != nullptr) *size = static_cast<int>(total);
  return out;
}

int addStrings(StrList* list, const char* const* array) {
  if (list == nullptr) return -1;
  if (array == nullptr) return list->count;
  // The array ends at its first null pointer. Entries added before a failure stay in the list.
  for (; *array != nullptr; ++array) {
    if (add(list, *array) < 0) return -1;
  }
  return list->count;
}

int appendFrom(StrList* list, const StrList* other) {
  if (list == nullptr) return -1;
  if (other == nullptr) return list->count;
  const int n = other->count;  // fixed first: `other` may be `list` itself
  for (int i = 0; i < n; ++i) {
    // Takes the texts in list order even when `other` has a sorted view, unlike copy().
    if (add(list, other->strings[i]) < 0) return -1;
  }
  return list->count;
}

int copy(StrList* list, const StrList* other) {
  if (list == nullptr || other == nullptr) return -1;
  if (other != list) return refill(list, detail::viewTexts(other), other->count);
  if (list->sorted == nullptr) return list->count;  // same entries, same order
  // Copying a list onto itself in sorted order: go through a copy.
  StrList* tmp = create(list->separator);
  if (tmp == nullptr) return -1;
  int result = -1;
  // tmp holds its own texts, so the clear inside the second refill cannot destroy what is being
  // read. If filling tmp fails, the list is untouched.
  if (refill(tmp, list->sorted, list->count) >= 0) result = refill(list, tmp->strings, tmp->count);
  destroy(tmp);
  return result;
}

StrList* clone(const StrList* list) {
  if (list == nullptr) return nullptr;
  StrList* out = create(list->separator);
  if (out == nullptr) return nullptr;
  // The clone gets the original's list order, where copy() would give it view order. A partly
  // filled clone is destroyed, not returned.
  if (appendFrom(out, list) < 0) {
    destroy(out);
    return nullptr;
  }
  return out;
}

int sort(StrList* list, int order) {
  if (list == nullptr) return -1;
  // The old view goes first, so a failed allocation below leaves the list without one.
  detail::discardSorted(list);
  const int n = list->count;
  if (n == 0) return 0;
  auto* view = static_cast<char**>(detail::allocate(static_cast<size_t>(n) * sizeof(char*)));
  if (view == nullptr) return -1;
  // Inserting each entry before the first one not smaller (not larger) puts
  // equal texts in reverse list order: a stable sort of the reversed list.
  std::reverse_copy(list->strings, list->strings + n, view);
  // -1 sorts descending, anything else ascending. Texts "b", "a", "b" at positions 0, 1, 2 are
  // reversed to 2, 1, 0 and then sorted ascending to 1, 2, 0.
  if (order == -1) {
    std::stable_sort(view, view + n, [](const char* a, const char* b) { return std::strcmp(a, b) > 0; });
  } else {
    std::stable_sort(view, view + n, [](const char* a, const char* b) { return std::strcmp(a, b) < 0; });
  }
  list->sorted = view;
  return n;
}

// Rebuilds the list from its name and value pairs in ascending text order. setValue replaces an
// earlier entry of the same name, so the last value wins; texts without a separator are dropped.
// The list changes only in the final copy, so an earlier failure leaves it as it was.
int packNames(StrList* list) {
  if (list == nullptr) return -1;
  StrList* packed = create(list->separator);
  if (packed == nullptr) return -1;
  const size_t sepLen = detail::separatorLength(list);
  char name[kMaxName + 1];
  int result = 0;
  for (int i = 0; i < list->count && result >= 0; ++i) {
    const char* text = list->strings[i];
    const char* sep = detail::findSeparator(list, text);
    if (sep == nullptr) continue;
    // Cutting to kMaxName keeps the name inside the buffer; longer names that agree up to there
    // become the same name.
    const size_t nameLen = std::min(static_cast<size_t>(sep - text), static_cast<size_t>(kMaxName));
    std::memcpy(name, text, nameLen);
    name[nameLen] = '\0';
    result = setValue(packed, name, sep + sepLen);
  }
  if (result >= 0) result = sort(packed, 1);
  // copy() reads the sorted view of packed, which turns sorted order into plain list order.
  if (result >= 0) result = copy(list, packed);
  destroy(packed);
  return result;
}

}  // namespace sl
}  // namespace ovx
