/* Text utilities: a comma tokenizer for reply lines, fixed-width and
   ":"-separated list text, number, address and byte helpers, bit maps, and
   the firmware date text. Stateless; no locks. Functions without a size
   argument write what their inputs describe: the caller sizes the buffer. */
#ifndef OVX_TEXTUTIL_H
#define OVX_TEXTUTIL_H

#include "ovx/export.h"

OVX_BEGIN_DECLS

/* Comma tokenizer. A cursor points to a text pointer that the calls advance
   through a modifiable text (token ends are overwritten with zero bytes).
   Results: 0, or -1 for failure. A token skips leading white space; a token
   in double quotes runs to the next unescaped quote (backslash escapes stay
   in the token) and the cursor moves past the next ","; an unclosed quote
   fails. Other tokens run to the next "," or the end of the text. */
OVX_API int at_tok_start(char** cursor);
OVX_API int at_tok_start_by_token(char** cursor, char ch);
OVX_API int at_tok_nextint(char** cursor, int* out);
OVX_API int at_tok_nexthexint(char** cursor, int* out);
OVX_API int at_tok_nextbool(char** cursor, char* out);
OVX_API int at_tok_nextstr(char** cursor, char** out);
OVX_API int at_tok_hasmore(char** cursor);
OVX_API int at_tok_charcounter(const char* text, char ch, int* out);

/* Space characters only, in place; return the text. */
OVX_API char* TrimRightStr(char* text);
OVX_API char* TrimLeftStr(char* text);
OVX_API char* TrimStr(char* text);
/* dst must hold width + 1 bytes: width spaces, then src without its outer
   spaces right-aligned (centred); a longer src keeps its first width
   characters. */
OVX_API char* SPadRightStr(char* dst, int width, const char* src);
OVX_API char* SPadCenterStr(char* dst, int width, const char* src);
/* "%0*d": dst must hold width + 1 bytes, or 12 when the number is longer. */
OVX_API char* Pad0Num(char* dst, int width, int value);
/* At most 19 digits; *stop (may be null) gets the index of the first
   character not used. StrValue skips leading spaces. */
OVX_API long long StrValue(const char* text, int* stop);
OVX_API long long HexStrValue(const char* text, int* stop);
/* *out = HexStrValue (low 32 bits); returns the character that stopped it. */
OVX_API char HexStrToInt(const char* text, int* out);
/* '0'-'9', 'A'-'F' of the first character as 0-15, else -1. */
OVX_API int Hex2Char(const char* text);

/* ":"-separated lists. Field n (0-based) starts after the n-th ":". */
/* Copies field n (at most 8192 characters of the list are examined, so dst
   needs at most 8193 bytes) and terminates it; returns its length. */
OVX_API int SCopyStrFrom(char* dst, const char* list, int n);
OVX_API int SCountStr(const char* list);
/* Value of field n; *stop (may be null) gets the index in list where the
   number ended. */
OVX_API long long SIntValueFrom(const char* list, int n, int* stop);
OVX_API long long SHexValueFrom(const char* list, int n, int* stop);
/* Collapses repeated ":" and drops a trailing one; returns the new length. */
OVX_API int SPackStr(char* list);
/* Values joined by ":" (a field stays empty where the value equals
   emptyValue); dst must hold 12 * count + 1 bytes. Returns the length. */
OVX_API int SaveIntList(char* dst, const int* values, int count, int emptyValue, int pack);
OVX_API int SearchIndex(char* const* texts, const char* text, int count);
/* getenv(variable) followed by file, or file alone when the variable is
   unset. dst must hold 4096 bytes; a longer result leaves dst empty. */
OVX_API char* GetEnvFilePath(const char* variable, const char* file, char* dst);
/* sprintf(dst, format, values[0..5]). Only integer conversions (d i u x X o c,
   flags, digit widths and precisions, h/hh) and "%%" are accepted, at most
   six; any other format leaves dst empty and returns -1. */
OVX_API int doPrint(char* dst, const char* format, const int* values);

/* Numbers, addresses and bytes. 0 for success, -1 for failure; outputs are
   written on success only. */
/* "0x" and lower-case hex digits, or decimal digits; "" gives 0. Values over
   32 bits fail. */
OVX_API int strtou32(const char* text, unsigned int* out);
/* Optional "-" and decimal digits, spaces before them skipped, a space after
   them ends the number; anything else, or an int overflow, gives
   defaultValue. */
OVX_API int str2int(const char* text, int defaultValue);
OVX_API int str2ip(const char* text, unsigned char* out);     /* 4 bytes */
OVX_API int str2mac(const char* text, unsigned char* out);    /* 6 bytes */
OVX_API int strkeycard(const char* text, unsigned char* out); /* 6 bytes */
/* "XX:XX:XX:XX:XX:XX" from 3 prefix bytes and the low 24 bits of serial;
   dst must hold 18 bytes. Returns 17. */
OVX_API int GenerateMacBySN(const unsigned char* prefix, unsigned int serial, char* dst);
/* Hex text (either case) to bytes; the byte count, or 0 at the first invalid
   (or missing) digit. dst must hold strlen(hex) / 2 bytes. */
OVX_API int Decode16(const char* hex, unsigned char* dst);
/* Upper-case hex and a zero byte: dst must hold 2 * count + 1 bytes. */
OVX_API int EncodeHex(char* dst, const unsigned char* bytes, int count);
/* Up to n characters, stopping at the zero byte; no terminator written. */
OVX_API char* nstrcpy(char* dst, const char* src, int n);
OVX_API void* nmemcpy(void* dst, const void* src, int n);
OVX_API void* nmemset(void* dst, int value, int n);
/* -1 when the first difference has the larger (unsigned) byte in a, 1 when
   in b, 0 when equal; nstrcmp stops at a zero byte. */
OVX_API int nstrcmp(const char* a, const char* b, int n);
OVX_API int nmemcmp(const void* a, const void* b, int n);
/* Bit i of a byte map; bit 0 is the least significant bit of byte 0.
   Negative i is ignored (GetBit gives 0). */
OVX_API void SetBit(unsigned char* map, int i);
OVX_API void ClearBit(unsigned char* map, int i);
OVX_API int GetBit(const unsigned char* map, int i);
OVX_API void memor(void* dst, const void* src, int n);

OVX_END_DECLS

#ifdef __cplusplus
/* Firmware date text. The one-argument ConvertMonth(version) (C linkage,
   ovx/codec.h) rewrites the text in place. This two-argument form, a C++
   overload and so callable from C++ only, leaves the version alone and writes
   into dst (64 bytes, cleared first) its first nine characters, the year,
   then " MM DD": "Ver 6.60 Apr 20 2012" gives "Ver 6.60 2012 04 20". An
   unknown month name ends the text after the year. Returns dst. */
OVX_API char* ConvertMonth(const char* version, char* dst);
#endif

#endif
