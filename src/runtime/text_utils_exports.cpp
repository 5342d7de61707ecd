// Exported text utilities: thin wrappers over the internal functions.
#include <cstring>

#include "ovx/textutil.h"
#include "runtime/text_utils.h"

int at_tok_start(char** cursor) { return ovx::atTokStart(cursor); }
int at_tok_start_by_token(char** cursor, char ch) { return ovx::atTokStartByToken(cursor, ch); }
int at_tok_nextint(char** cursor, int* out) { return ovx::atTokNextInt(cursor, out); }
int at_tok_nexthexint(char** cursor, int* out) { return ovx::atTokNextHexInt(cursor, out); }
int at_tok_nextbool(char** cursor, char* out) { return ovx::atTokNextBool(cursor, out); }
int at_tok_nextstr(char** cursor, char** out) { return ovx::atTokNextStr(cursor, out); }
// Turns the internal bool into 1 or 0 for the int result.
int at_tok_hasmore(char** cursor) { return ovx::atTokHasMore(cursor) ? 1 : 0; }
int at_tok_charcounter(const char* text, char ch, int* out) { return ovx::atTokCharCounter(text, ch, out); }

// The three trims edit the text in place and return the same pointer.
char* TrimRightStr(char* text) { return ovx::trimRightStr(text); }
char* TrimLeftStr(char* text) { return ovx::trimLeftStr(text); }
char* TrimStr(char* text) { return ovx::trimStr(text); }
// Both pad functions write width characters and a zero byte, so dst needs width + 1 bytes.
char* SPadRightStr(char* dst, int width, const char* src) { return ovx::padRightStr(dst, width, src); }
char* SPadCenterStr(char* dst, int width, const char* src) { return ovx::padCenterStr(dst, width, src); }
char* Pad0Num(char* dst, int width, int value) { return ovx::pad0Num(dst, width, value); }
long long StrValue(const char* text, int* stop) { return ovx::strValue(text, stop); }
long long HexStrValue(const char* text, int* stop) { return ovx::hexStrValue(text, stop); }
// Returns the character at which the scan stopped, not the number, which goes to out.
char HexStrToInt(const char* text, int* out) { return ovx::hexStrToInt(text, out); }
int Hex2Char(const char* text) { return ovx::hex2Char(text); }

// Field numbers start at 0 in this function and in the two ValueFrom functions below.
int SCopyStrFrom(char* dst, const char* list, int n) { return ovx::copyFieldFrom(dst, list, n); }
int SCountStr(const char* list) { return ovx::countFields(list); }
// stop receives an index into the whole list, not into field n.
long long SIntValueFrom(const char* list, int n, int* stop) { return ovx::intValueFrom(list, n, stop); }
long long SHexValueFrom(const char* list, int n, int* stop) { return ovx::hexValueFrom(list, n, stop); }
int SPackStr(char* list) { return ovx::packFields(list); }
// Any non-zero pack drops the empty fields from the finished text.
int SaveIntList(char* dst, const int* values, int count, int emptyValue, int pack) {
  return ovx::saveIntList(dst, values, count, emptyValue, pack != 0);
}
int SearchIndex(char* const* texts, const char* text, int count) {
  return ovx::searchIndex(texts, text, count);
}
// No size is passed in, so dst must have room for 4096 bytes. A path that does not fit with its
// zero byte leaves dst empty.
char* GetEnvFilePath(const char* variable, const char* file, char* dst) {
  return ovx::getEnvFilePath(variable, file, dst, 4096);
}
// The ovx:: qualifier is needed: without it this function would call itself.
int doPrint(char* dst, const char* format, const int* values) { return ovx::doPrint(dst, format, values); }

// Passing out straight through relies on unsigned int and uint32_t being the same type on the
// target.
int strtou32(const char* text, unsigned int* out) { return ovx::strToU32(text, out); }
int str2int(const char* text, int defaultValue) { return ovx::strToInt(text, defaultValue); }
int str2ip(const char* text, unsigned char* out) { return ovx::strToIp(text, out); }
int str2mac(const char* text, unsigned char* out) { return ovx::strToMac(text, out); }
int strkeycard(const char* text, unsigned char* out) { return ovx::strKeyCard(text, out); }
int GenerateMacBySN(const unsigned char* prefix, unsigned int serial, char* dst) {
  return ovx::generateMacBySn(prefix, serial, dst);
}
int Decode16(const char* hex, unsigned char* dst) { return ovx::decode16(hex, dst); }
int EncodeHex(char* dst, const unsigned char* bytes, int count) { return ovx::encodeHex(dst, bytes, count); }
char* nstrcpy(char* dst, const char* src, int n) { return ovx::nStrCpy(dst, src, n); }
// memmove allows the two ranges to overlap. The n > 0 test matters because a negative n cast to
// size_t would become a huge length; null pointers and such counts copy nothing, and dst is still
// returned.
void* nmemcpy(void* dst, const void* src, int n) {
  if (dst != nullptr && src != nullptr && n > 0) std::memmove(dst, src, static_cast<size_t>(n));
  return dst;
}
// Has the same guard against null and negative counts as nmemcpy. Only the low byte of value is
// stored, as memset does.
void* nmemset(void* dst, int value, int n) {
  if (dst != nullptr && n > 0) std::memset(dst, value, static_cast<size_t>(n));
  return dst;
}
int nstrcmp(const char* a, const char* b, int n) { return ovx::nStrCmp(a, b, n); }
int nmemcmp(const void* a, const void* b, int n) { return ovx::nMemCmp(a, b, n); }
void SetBit(unsigned char* map, int i) { ovx::setBit(map, i); }
void ClearBit(unsigned char* map, int i) { ovx::clearBit(map, i); }
int GetBit(const unsigned char* map, int i) { return ovx::getBit(map, i); }
void memor(void* dst, const void* src, int n) { ovx::memOr(dst, src, n); }

// dst must hold kVersionDateSize bytes, that is 64; no size is passed to check it.
char* ConvertMonth(const char* version, char* dst) { return ovx::versionDateText(version, dst); }
