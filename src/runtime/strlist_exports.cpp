// Exported sl* functions: thin wrappers over ovx::sl.
#include "ovx/strlist.h"
#include "runtime/strlist.h"

namespace sl = ovx::sl;

// Returns null when an allocation fails. The caller owns the list and releases it with slFree.
_strList_* slCreate(const char* separator) { return sl::create(separator); }
void slClear(_strList_* list) { sl::clear(list); }
void slFree(_strList_* list) { sl::destroy(list); }

int slAdd(_strList_* list, const char* text) { return sl::add(list, text); }
// Returns the count left after the deletion, so 0 means the last entry went; -1 means the index
// was out of range.
int slDeleteAt(_strList_* list, int index) { return sl::deleteAt(list, index); }
// Matches the whole text, such as "a=1"; slDeleteName below matches just the part before the
// separator.
int slDelete(_strList_* list, const char* text) { return sl::remove(list, text); }
int slDeleteName(_strList_* list, const char* name) { return sl::removeName(list, name); }

int slIndexOf(_strList_* list, const char* text) { return sl::indexOf(list, text); }
int slIndexOfName(_strList_* list, const char* name) { return sl::indexOfName(list, name); }
// This and the next function return positions among all texts added since the last clear. Convert
// them with slIndexOfAllIndex before calling functions that take a list index.
int slIndexOfAllName(_strList_* list, const char* name) { return sl::indexOfAllName(list, name); }
int slIndexOfAllNameNext(_strList_* list, const char* name, int position) {
  return sl::indexOfAllNameNext(list, name, position);
}
int slIndexOfAllIndex(_strList_* list, int position) { return sl::indexOfAllIndex(list, position); }

char* slGetValue(_strList_* list, const char* name) { return sl::getValue(list, name); }
int slGetValueInt(_strList_* list, const char* name, int defaultValue) {
  return sl::getValueInt(list, name, defaultValue);
}
int slSetValue(_strList_* list, const char* name, const char* value) {
  return sl::setValue(list, name, value);
}
int slSetValueInt(_strList_* list, const char* name, int value) {
  return sl::setValueInt(list, name, value);
}
char* slValueAt(_strList_* list, int index) { return sl::valueAt(list, index); }
int slNameAt(_strList_* list, int index, char* buffer, int size) {
  return sl::nameAt(list, index, buffer, size);
}
char* slNameValueAt(_strList_* list, int index, char* buffer, int* length) {
  return sl::nameValueAt(list, index, buffer, length);
}

int slSetText(_strList_* list, const char* text, const char* delimiter) {
  return sl::setText(list, text, delimiter);
}
int slSetLines(_strList_* list, const char* text) { return sl::setLines(list, text); }
char* slGetText(_strList_* list, const char* delimiter, int* size) {
  return sl::getText(list, delimiter, size);
}
// The caller's array converts implicitly to pointers to const text, so the internal function
// cannot change the strings through it.
int slAddStrings(_strList_* list, char* const* array) { return sl::addStrings(list, array); }
int slAppendFrom(_strList_* list, _strList_* other) { return sl::appendFrom(list, other); }
int slCopy(_strList_* list, _strList_* other) { return sl::copy(list, other); }
_strList_* slClone(_strList_* list) { return sl::clone(list); }
int slSort(_strList_* list, int order) { return sl::sort(list, order); }
int slPackNames(_strList_* list) { return sl::packNames(list); }

int slSaveToFile(_strList_* list, const char* path) { return sl::saveToFile(list, path); }
// A file that cannot be opened gives 0 and an emptied list, whereas slLoadFromRawFile gives -1 and
// leaves the list as it was.
int slLoadFromFile(_strList_* list, const char* path) { return sl::loadFromFile(list, path); }
// Returns the number of bytes written, not the number of entries.
int slSaveToRawFile(_strList_* list, const char* path) { return sl::saveToRawFile(list, path); }
int slLoadFromRawMem(_strList_* list, const char* data, int length) {
  return sl::loadFromRawMem(list, data, length);
}
int slLoadFromRawFile(_strList_* list, const char* path) { return sl::loadFromRawFile(list, path); }

int slAddObject(_strList_* list, const char* name, const void* data, int length) {
  return sl::addObject(list, name, data, length);
}
int slGetObject(_strList_* list, const char* name, void* out) { return sl::getObject(list, name, out); }
int slObjectAt(_strList_* list, int index, void* out) { return sl::objectAt(list, index, out); }
// The output buffer needs room for 2 * length + 1 characters, the case where every byte is
// escaped.
int EncodeObject(char* out, const void* data, int length) { return sl::encodeObject(out, data, length); }
// Returns how many characters of text were read, which exceeds the bytes written as soon as one
// known escape occurs.
int DecodeObject(const char* text, void* out) { return sl::decodeObject(text, out); }

// Gives a bucket number from 0 to SL_HASH_BUCKETS - 1.
int simplhash(const char* text) { return sl::simplHash(text); }
