// Text utilities for internal code; the exported names of ovx/textutil.h are
// thin wrappers over these. Behaviour, arguments and results are those
// documented there.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ovx {

// Comma tokenizer.
int atTokStart(char** cursor);
int atTokStartByToken(char** cursor, char ch);
int atTokNextInt(char** cursor, int* out);
int atTokNextHexInt(char** cursor, int* out);
int atTokNextBool(char** cursor, char* out);
int atTokNextStr(char** cursor, char** out);
bool atTokHasMore(char** cursor);
int atTokCharCounter(const char* text, char ch, int* out);

// Fixed-width text.
char* trimRightStr(char* text);
char* trimLeftStr(char* text);
char* trimStr(char* text);
char* padRightStr(char* dst, int width, const char* src);
char* padCenterStr(char* dst, int width, const char* src);
char* pad0Num(char* dst, int width, int value);
long long strValue(const char* text, int* stop);
long long hexStrValue(const char* text, int* stop);
char hexStrToInt(const char* text, int* out);
int hex2Char(const char* text);

// ":"-separated lists.
constexpr int kFieldScanMax = 8192;
int copyFieldFrom(char* dst, const char* list, int n);
int countFields(const char* list);
long long intValueFrom(const char* list, int n, int* stop);
long long hexValueFrom(const char* list, int n, int* stop);
int packFields(char* list);
int saveIntList(char* dst, const int* values, int count, int emptyValue, bool pack);
int searchIndex(const char* const* texts, const char* text, int count);
// dst of dstSize bytes; a result that does not fit leaves dst empty.
char* getEnvFilePath(const char* variable, const char* file, char* dst, size_t dstSize);
// Integer conversions a doPrint format reads, or -1 when it is refused.
int integerFormatConversions(const char* format);
int doPrint(char* dst, const char* format, const int* values);

// Numbers, addresses and bytes.
int strToU32(const char* text, uint32_t* out);
int strToInt(const char* text, int defaultValue);
int strToIp(const char* text, unsigned char* out);
int strToMac(const char* text, unsigned char* out);
int strKeyCard(const char* text, unsigned char* out);
int generateMacBySn(const unsigned char* prefix, uint32_t serial, char* dst);
int decode16(const char* hex, unsigned char* dst);
int encodeHex(char* dst, const unsigned char* bytes, int count);
char* nStrCpy(char* dst, const char* src, int n);
int nStrCmp(const char* a, const char* b, int n);
int nMemCmp(const void* a, const void* b, int n);

// Bit maps.
void setBit(unsigned char* map, int i);
void clearBit(unsigned char* map, int i);
int getBit(const unsigned char* map, int i);
void memOr(void* dst, const void* src, int n);

// Firmware date text into a 64-byte dst ("Ver 6.60 2012 04 20").
constexpr size_t kVersionDateSize = 64;
char* versionDateText(const char* version, char* dst);

}  // namespace ovx
