/* Checksums, Base64 and hex codecs, the terminals' packed device time, and
   the obfuscated buffer and "LZO1" file format. Stateless; no locks. */
#ifndef OVX_CODEC_H
#define OVX_CODEC_H

#include <time.h>

#include "ovx/export.h"

OVX_BEGIN_DECLS

/* CRC-16/ARC (reflected 0xA001, initial 0, no final XOR). */
OVX_API unsigned short crc16_byte(unsigned short crc, unsigned char byte);
OVX_API unsigned short crc16i(unsigned short crc, const void* data, int length);
OVX_API unsigned short crc16(const void* data, int length);
/* IEEE 802.3 CRC-32 of a byte run; 0 for length 0. (Not zlib's crc32: no
   running-value argument.) */
OVX_API unsigned int crc32(const void* data, int length);

/* Writes 4 * ((length + 2) / 3) characters and a NUL: output must hold that
   many bytes. Returns the number of characters without the NUL. */
OVX_API int base64_encode(const unsigned char* input, int length, char* output);
/* Decodes a NUL-terminated text (CR, LF and space skipped); output must hold
   3 * (strlen(text) / 4) bytes. Returns the byte count, or -1 on an illegal
   character. The output is not terminated. */
OVX_API int base64_decode(const char* text, unsigned char* output);
/* 0-15 for '0'-'9' and 'A'-'F', else -1. */
OVX_API int NumOfHex(char c);
/* Upper-case hex text to bytes (output must hold strlen(text) / 2 bytes).
   Returns the byte count, -1 on a non-hex character, -2 on an odd count. */
OVX_API int hex_decode(const char* text, unsigned char* output);
OVX_API int StringEncode(char* output, const char* input, int length);
OVX_API int StringDecode(char* output, const char* input);

/* Device time: 31-day months, 372-day years from 2000-01-01 00:00:00. The
   struct tm uses tm_mon 1-12; EncodeTime takes tm_year modulo 100 and
   DecodeTime writes the full year, a 1-based tm_yday and tm_wday. */
OVX_API unsigned int EncodeTime(const struct tm* t);
OVX_API struct tm* DecodeTime(unsigned int t, struct tm* out);
/* Older signed form with standard struct tm conventions (tm_year since 1900,
   tm_mon 0-11); OldDecodeTime sets tm_sec..tm_year only. */
OVX_API int OldEncodeTime(const struct tm* t);
OVX_API struct tm* OldDecodeTime(int t, struct tm* out);
/* "YYYY-MM-DD hh:mm:ss" of a device time; output must hold 20 bytes. */
OVX_API char* FmtTTime(int t, char* output);
/* Current local time (standard conventions). */
OVX_API struct tm* GetTime(struct tm* out);
/* 1 when input is a valid "YYYY-MM-DD hh:mm:ss" (year 2000-2100); then
   writes "YYYYMMDDhhmmss" (15 bytes with the NUL) to output. Else 0. */
OVX_API int checkTimeStr(const char* input, char* output);
/* "Ver 6.60 Apr 20 2012" -> "Ver 6.60 20120420" in place (unknown month
   names give month 13). Returns the last character written (the NUL), or -1
   leaving the text alone when it is null or shorter than 20 characters. */
OVX_API int ConvertMonth(char* version);

/* Byte i ^= (i & 0x7F); returns length, 0 for length <= 0. */
OVX_API int xorEncode2(unsigned char* buffer, int length);
/* Byte i ^= key[i % keyLength]; nothing for a null or empty key. */
OVX_API void xorEncode(unsigned char* buffer, int length, const unsigned char* key, int keyLength);
/* Key pass over input (in place), LZO1X-1 into output (never past
   capacity), position mask. Returns the output length or a negative LZO
   code. */
OVX_API int bufferEncrypt(unsigned char* input, int length, unsigned char* output, int capacity,
                          const unsigned char* key, int keyLength);
/* Position mask over input (in place), safe LZO1X decompression bounded by
   capacity, key pass. Returns the plain length or a negative LZO code. */
OVX_API int bufferDecrypt(unsigned char* input, int length, unsigned char* output, int capacity,
                          const unsigned char* key, int keyLength);
/* Plain content of an "LZO1" file in a malloc'd buffer (free it), or NULL. */
OVX_API unsigned char* fileDecrypt(const char* path, int* outLength, const unsigned char* key,
                                   int keyLength);
/* mode 1: fileDecrypt; other modes: the whole file. malloc'd, or NULL. */
OVX_API unsigned char* loadFileMem(const char* path, int* outLength, int mode, const unsigned char* key,
                                   int keyLength);

OVX_END_DECLS

#endif
