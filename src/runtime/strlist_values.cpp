// String list: names and values of entries.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/strlist_impl.h"

namespace ovx {
namespace sl {

namespace {

// Decimal conversion of the platform's text-to-integer kind (leading space,
// optional sign, leading digits), saturated to the int range so the result
// is the same on 32- and 64-bit targets.
int toInt(const char* text) {
  const long long v = std::strtol(text, nullptr, 10);  // wide: the checks hold on every target
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

// Adds `text` as the new entry of a name and removes the old entry at list
// position `oldIndex` (if any) once the new one is in.
int replaceEntry(StrList* list, const char* text, size_t length, int oldIndex) {
  const int result = addBytes(list, text, length);
  if (result < 0) return -1;
  return oldIndex >= 0 ? deleteAt(list, oldIndex) : result;
}

}  // namespace

char* getValue(const StrList* list, const char* name) {
  const int index = indexOfName(list, name);
  if (index < 0) return nullptr;
  return list->strings[index] + std::strlen(name) + detail::separatorLength(list);
}

int getValueInt(const StrList* list, const char* name, int defaultValue) {
  const char* value = getValue(list, name);
  if (value == nullptr || *value == '\0') return defaultValue;
  return toInt(value);
}

int setValue(StrList* list, const char* name, const char* value) {
  if (list == nullptr || name == nullptr) return -1;
  if (value == nullptr) value = "";
  const int oldIndex = indexOfName(list, name);
  if (oldIndex >= 0 && std::strcmp(getValue(list, name), value) == 0) return list->count;
  // Built apart from the arena: name or value may point into it.
  const size_t nameLen = std::strlen(name);
  const size_t sepLen = detail::separatorLength(list);
  const size_t valueLen = std::strlen(value);
  auto* text = static_cast<char*>(detail::allocate(nameLen + sepLen + valueLen + 1));
  if (text == nullptr) return -1;
  std::memcpy(text, name, nameLen);
  std::memcpy(text + nameLen, list->separator, sepLen);
  std::memcpy(text + nameLen + sepLen, value, valueLen);
  const int result = replaceEntry(list, text, nameLen + sepLen + valueLen, oldIndex);
  std::free(text);
  return result;
}

int setValueInt(StrList* list, const char* name, int value) {
  if (list == nullptr || name == nullptr) return -1;
  const int oldIndex = indexOfName(list, name);
  if (oldIndex >= 0) {
    const char* old = getValue(list, name);
    if (*old != '\0' && toInt(old) == value) return list->count;
  }
  char text[kMaxLine + 1];
  const int n = std::snprintf(text, sizeof text, "%s%s%d", name, list->separator, value);
  if (n < 0 || n > kMaxLine) return -1;
  return replaceEntry(list, text, static_cast<size_t>(n), oldIndex);
}

char* valueAt(const StrList* list, int index) {
  if (list == nullptr || index < 0 || index >= list->count) return nullptr;
  char* text = list->strings[index];
  const char* sep = detail::findSeparator(list, text);
  if (sep == nullptr) return nullptr;
  return text + (sep - text) + detail::separatorLength(list);
}

int nameAt(const StrList* list, int index, char* buffer, int size) {
  if (list == nullptr || index < 0 || index >= list->count || buffer == nullptr) return -1;
  if (size <= 0) return -2;
  const char* text = list->strings[index];
  const char* sep = detail::findSeparator(list, text);
  const size_t nameLen = sep != nullptr ? static_cast<size_t>(sep - text) : std::strlen(text);
  if (nameLen >= static_cast<size_t>(size)) {
    std::memcpy(buffer, text, static_cast<size_t>(size) - 1);
    buffer[size - 1] = '\0';
    return -2;
  }
  std::memcpy(buffer, text, nameLen);
  buffer[nameLen] = '\0';
  return sep != nullptr ? static_cast<int>(nameLen) : 0;
}

char* nameValueAt(const StrList* list, int index, char* buffer, int* length) {
  if (list == nullptr || index < 0 || index >= list->count) return nullptr;
  char* text = list->strings[index];
  const char* sep = detail::findSeparator(list, text);
  const size_t nameLen = sep != nullptr ? static_cast<size_t>(sep - text) : 0;
  if (length != nullptr) {
    if (buffer != nullptr && *length > 0) {
      const size_t n = nameLen < static_cast<size_t>(*length) ? nameLen : static_cast<size_t>(*length) - 1;
      std::memcpy(buffer, text, n);
      buffer[n] = '\0';
    }
    *length = static_cast<int>(nameLen);
  }
  if (sep == nullptr) return nullptr;
  return text + nameLen + detail::separatorLength(list);
}

}  // namespace sl
}  // namespace ovx
