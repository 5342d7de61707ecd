/* Name=value string list: an ordered list of texts that is also a dictionary,
   hashed by whole text and by name, with its texts in one growing arena.
   A list is used by one thread at a time; the functions take no locks. */
#ifndef OVX_STRLIST_H
#define OVX_STRLIST_H

#include "ovx/export.h"

#define SL_HASH_BUCKETS 2043
#define SL_SEPARATOR_MAX 15

OVX_BEGIN_DECLS

/* Callers read the fields (count, strings[0 .. count - 1], sorted) but change
   the list only through the sl functions. Pointers into the arena (texts,
   values) stay valid until the next change of the list. */
typedef struct _strList_ {
  char** allTexts;  /* every text added since the last clear, in order of adding */
  char** strings;   /* the entries in the list now, in list order */
  char* arena;      /* the texts with their zero bytes, back to back */
  int addedCount;   /* texts added since the last clear */
  int count;        /* entries in the list */
  int capacity;     /* entries both arrays hold: 256, then + 256 */
  int arenaSize;    /* bytes: 16384, then + 16384 */
  char separator[SL_SEPARATOR_MAX + 1];
  int arenaUsed;
  int textBuckets[SL_HASH_BUCKETS]; /* first all-texts position per bucket, or -1 */
  int nameBuckets[SL_HASH_BUCKETS];
  int* textChain;   /* next all-texts position in the same bucket, or -1 */
  int* nameChain;
  char** sorted;    /* view built by slSort (count entries), or null */
  /* Lookup aids: the last position of each bucket's chain, and the full
     hash of each added text and of its name. */
  int textTails[SL_HASH_BUCKETS];
  int nameTails[SL_HASH_BUCKETS];
  unsigned int* textHashes;
  unsigned int* nameHashes;
} _strList_;

/* A null or empty separator gives "="; longer ones are cut to 15 characters.
   Null when memory is short. */
OVX_API _strList_* slCreate(const char* separator);
OVX_API void slClear(_strList_* list);
OVX_API void slFree(_strList_* list);

/* Results below: the new count, or -1 (no memory, no such entry, bad index,
   null list). */
OVX_API int slAdd(_strList_* list, const char* text);
OVX_API int slDeleteAt(_strList_* list, int index);
OVX_API int slDelete(_strList_* list, const char* text);
OVX_API int slDeleteName(_strList_* list, const char* name);

/* Byte-wise, case-sensitive. List positions, or -1. */
OVX_API int slIndexOf(_strList_* list, const char* text);
OVX_API int slIndexOfName(_strList_* list, const char* name);
/* Positions in allTexts (removed texts included), walking the name's chain. */
OVX_API int slIndexOfAllName(_strList_* list, const char* name);
OVX_API int slIndexOfAllNameNext(_strList_* list, const char* name, int position);
/* List position of allTexts[position], or -1 when it was removed. */
OVX_API int slIndexOfAllIndex(_strList_* list, int position);

OVX_API char* slGetValue(_strList_* list, const char* name);
OVX_API int slGetValueInt(_strList_* list, const char* name, int defaultValue);
/* Replaces the entry of that name (moving it to the end) unless it already
   holds the value. slSetValueInt refuses (-1) a text over 2047 characters. */
OVX_API int slSetValue(_strList_* list, const char* name, const char* value);
OVX_API int slSetValueInt(_strList_* list, const char* name, int value);
OVX_API char* slValueAt(_strList_* list, int index);
/* Copies the name of entry `index` into buffer (size bytes, terminated) and
   returns its length; 0 after copying the whole text when it has no
   separator; -2 when it does not fit (size - 1 characters are kept); -1 for a
   bad index. */
OVX_API int slNameAt(_strList_* list, int index, char* buffer, int size);
/* Returns the value of entry `index`, or null. *length is buffer's capacity
   in bytes: at most *length - 1 name characters and a zero byte are copied;
   *length then holds the full name length. */
OVX_API char* slNameValueAt(_strList_* list, int index, char* buffer, int* length);

/* Clear the list and add the parts between delimiters (empty parts too; the
   part after the last delimiter always). slSetLines ends a line at CR, LF,
   CR LF or LF CR. */
OVX_API int slSetText(_strList_* list, const char* text, const char* delimiter);
OVX_API int slSetLines(_strList_* list, const char* text);
/* Every entry (of the sorted view when there is one) followed by the
   delimiter, then a zero byte; *size = length with the zero byte. Allocated
   with malloc: the caller frees it with free(). Null for an empty list. */
OVX_API char* slGetText(_strList_* list, const char* delimiter, int* size);
/* Adds each text of a null-terminated array. */
OVX_API int slAddStrings(_strList_* list, char* const* array);
OVX_API int slAppendFrom(_strList_* list, _strList_* other);
OVX_API int slCopy(_strList_* list, _strList_* other);
OVX_API _strList_* slClone(_strList_* list);
/* Builds the sorted view: ascending byte order, descending for order -1;
   equal texts in reverse list order. The list keeps its order. */
OVX_API int slSort(_strList_* list, int order);
/* One entry per name (the last value wins), entries without separator
   dropped, sorted ascending. Names are cut at 2048 characters. */
OVX_API int slPackNames(_strList_* list);

/* Entries written, or -1. Lines joined by "\n", none after the last. */
OVX_API int slSaveToFile(_strList_* list, const char* path);
/* Lines with their CR/LF removed; a line over 2047 characters becomes
   several entries. A missing file leaves the list empty. */
OVX_API int slLoadFromFile(_strList_* list, const char* path);
/* Writes the arena as it is (removed texts too). Bytes written, or -1. */
OVX_API int slSaveToRawFile(_strList_* list, const char* path);
/* Each zero-terminated text of the block; trailing bytes form one more. */
OVX_API int slLoadFromRawMem(_strList_* list, const char* data, int length);
/* 0 for an empty file, -1 when it cannot be read. */
OVX_API int slLoadFromRawFile(_strList_* list, const char* path);

/* Byte blocks stored as escaped values. slGetObject and slObjectAt return
   DecodeObject's result, or -1 without such a value; `out` must hold
   strlen(value) bytes (decoding never grows). */
OVX_API int slAddObject(_strList_* list, const char* name, const void* data, int length);
OVX_API int slGetObject(_strList_* list, const char* name, void* out);
OVX_API int slObjectAt(_strList_* list, int index, void* out);
/* Escapes NUL, LF, CR, ", ' and backslash; out must hold 2 * length + 1
   bytes. Returns the text length (the text is terminated). */
OVX_API int EncodeObject(char* out, const void* data, int length);
/* Reverses EncodeObject ("\t" also gives a tab; an unknown escape keeps its
   backslash). The output is not terminated. Returns the characters of text
   read. */
OVX_API int DecodeObject(const char* text, void* out);

/* (h * 31 + byte) over the unsigned bytes, modulo 2043. */
OVX_API int simplhash(const char* text);

OVX_END_DECLS

#endif
