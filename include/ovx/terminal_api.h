/* The attendance-terminal API: connecting to a terminal, session options,
   device information, options and the clock (X_ functions).

   A handle comes from one of the X_Connect_ functions and is freed by
   X_Close. Results: 1 success; 0 nothing there or refused where a function
   says so; -1 a null, unknown or closed handle; -2 the terminal did not
   acknowledge or a transfer failed; 4 a bad argument; -100 an operation the
   terminal (or this build) cannot do. Caller buffers must hold what a
   function says it writes; text answers end with a zero byte. */
#ifndef OVX_TERMINAL_API_H
#define OVX_TERMINAL_API_H

#include <stdint.h>

#include "ovx/export.h"
#include "ovx/terminal_engine.h"

OVX_BEGIN_DECLS

/* --- Connecting (each returns a new handle, or null; X_LastError says why) --- */

/* TCP. `eventCallback` (may be null) receives realtime events on the
   connection's worker thread with `callbackContext` as first argument;
   `commPassword` answers a terminal that demands authentication. */
OVX_API void* X_Connect_NETEX(const char* address, unsigned port,
                              ovx_terminal_event_fn eventCallback, int callbackContext,
                              int commPassword);
/* UDP. */
OVX_API void* X_Connect_NET(const char* address, unsigned port,
                            ovx_terminal_event_fn eventCallback, int callbackContext,
                            int commPassword);
/* Relayed link (comm library "peerport.qdl"), port 0. */
OVX_API void* X_Connect_P4P(const char* address, ovx_terminal_event_fn eventCallback,
                            int callbackContext, int commPassword);
/* Serial link (comm library "serport.qdl"), optionally through a modem
   dialling `dialNumber` (null or empty: none; at most 19 characters, a
   longer number is refused). A baud rate of 0 or below opens nothing. */
OVX_API void* X_Connect_COM(const char* portName, unsigned portNumber, int baudRate,
                            ovx_terminal_event_fn eventCallback, int callbackContext,
                            int commPassword, const char* dialNumber);
/* USB (comm library "usbport.qdl"): the device number is the port. */
OVX_API void* X_Connect_USB(int deviceNumber, ovx_terminal_event_fn eventCallback,
                            int callbackContext, int commPassword);
/* Plain USB (comm library "usbplain.qdl"); events are not delivered. */
OVX_API void* X_Connect_USB_STD(int deviceNumber, ovx_terminal_event_fn eventCallback,
                                int callbackContext, int commPassword);

/* --- Session --- */

/* Frees everything the handle owns and closes the connection; also ends an
   enrolment in progress (process-wide). 1, or -1. */
OVX_API int X_Close(void* handle);
/* seconds >= 0: command and data time-outs become seconds * 1000 ms; a
   negative value changes nothing. 1. */
OVX_API int X_SetCommuTimeOut(void* handle, int seconds);
/* parameter 1: value 0 passes the terminal's privilege byte through
   unchanged, any other value translates it. Others are ignored. 1. */
OVX_API int X_SetParameters(void* handle, int parameter, int value);
/* Registers for the realtime events of `eventMask`. 1, or -2. */
OVX_API int X_RegEvent(void* handle, int eventMask);
/* Status of the last connect in this process: 0 succeeded, -1 no comm
   module or library, -2 link not opened, -5 connect refused, -6
   authentication refused. */
OVX_API int X_LastError(void);
/* Writes the SDK version text (at most 16 bytes with its zero). 1. */
OVX_API int X_GetSDKVersion(char* buffer);
/* Progress of bulk downloads: callback(phase, value). A null callback is a
   bad argument (4, nothing changes). 1. */
OVX_API int X_SetDownloadProcessCallBack(void* handle, ovx_download_progress_fn callback);
/* The terminal's firmware version text into `buffer` (at most 50 bytes
   with its zero). 1, or -2. */
OVX_API int X_GetFirmwareVersion(void* handle, char* buffer);

/* --- Options and device information --- */

/* Numbered device settings. Indexes 2-69 read and write one option each
   (3 language, 9 serial rate as a position 0-7, 23-25 match thresholds
   converted by firmware; 65 is write only); 1, 10, 11 and 12 are fixed
   values; other indexes give 4 without traffic. Get -6: clears the data
   set named by the low byte of *value; -5: reads the table named by the
   first byte of the buffer `value`, whose second int gives its size; 8999:
   `value` is a 100-byte buffer holding an option name, replaced by the
   reply name=value. Set reduces the index modulo 10,000; Set 8999 takes
   the address of a name=value text in `value`. Indexes -1 to -4 (and Set
   8999) hand an address through an int: builds whose pointers are wider
   than int refuse them (-100, *value 0). */
OVX_API int X_GetDeviceInfo(void* handle, int index, int* value);
OVX_API int X_SetDeviceInfo(void* handle, int index, int value);
/* Index 1: the production time text (at most 100 bytes). */
OVX_API int X_GetDeviceStrInfo(void* handle, int index, char* text);
/* Any option's value (at most 1024 bytes). */
OVX_API int X_GetSysOption(void* handle, const char* name, char* value);
/* Writes name=value; protected ("~") options go scrambled to terminals
   without an OS. An empty name is a bad argument (4). */
OVX_API int X_SetSysOption(void* handle, const char* name, const char* value);

/* Fixed-name reads and writes (texts at most 100 bytes with their zero;
   name=value of a write must fit in 100 bytes, else 4). */
OVX_API int X_GetSerialNumber(void* handle, char* text);
OVX_API int X_GetProductName(void* handle, char* text);
OVX_API int X_GetVendor(void* handle, char* text);
OVX_API int X_GetSensorSN(void* handle, char* text);
OVX_API int X_GetLanguage(void* handle, int* language);
OVX_API int X_SetLanguage(void* handle, int language);
OVX_API int X_GetIPAddress(void* handle, char* address);
OVX_API int X_SetIPAddress(void* handle, const char* address);
OVX_API int X_GetDevicePort(void* handle, uint16_t* port);
OVX_API int X_SetDevicePort(void* handle, unsigned port);
OVX_API int X_GetDeviceNumber(void* handle, uint16_t* number);
OVX_API int X_SetDeviceNumber(void* handle, unsigned number);
OVX_API int X_GetWiegandFmt(void* handle, char* format);
OVX_API int X_SetWiegandFmt(void* handle, const char* format);
OVX_API int X_ReadCustData(void* handle, char* data);
OVX_API int X_WriteCustData(void* handle, const char* data);
OVX_API int X_GetACFun(void* handle, int* fun);
/* 1 card-only terminal, 2 card reader fitted, 0 none. */
OVX_API int X_GetCardFun(void* handle, int* fun);
/* Sets the terminal's communication key. */
OVX_API int X_SetDeviceCommPwd(void* handle, int key);
/* Width of user numbers (5 when the terminal does not say). */
OVX_API int X_GetPINWidth(void* handle, int* width);
OVX_API int X_GetDoorState(void* handle, int* state);
/* Storage counter `item` (1-22). */
OVX_API int X_GetDeviceStatus(void* handle, int item, int* value);
OVX_API int X_IsTFTMachine(void* handle, int* isTft);
/* The fingerprint algorithm version. */
OVX_API int X_GetKeyOptions(void* handle, int* version);

/* --- Clock (month 1-12) --- */

OVX_API int X_GetTime(void* handle, int* year, int* month, int* day, int* hour, int* minute,
                      int* second);
OVX_API int X_SetTime(void* handle, int year, int month, int day, int hour, int minute,
                      int second);

/* --- Device control and enrolment --- */

/* Single commands: 1 when acknowledged, else -2. */
OVX_API int X_EnableDevice(void* handle);
OVX_API int X_DisableDevice(void* handle, int value);
/* Restarts the terminal; once acknowledged the handle is closed (do not
   use it again). */
OVX_API int X_RebootDevice(void* handle);
OVX_API int X_PowerOffDevice(void* handle);
OVX_API int X_SleepDevice(void* handle);
OVX_API int X_ResumeDevice(void* handle);
OVX_API int X_SuspendDevice(void* handle);
OVX_API int X_RefreshData(void* handle);
OVX_API int X_RefreshOptions(void* handle);
/* Opens the door for `delay` (the terminal's unit). */
OVX_API int X_Unlock(void* handle, int delay);
OVX_API int X_ClearLCD(void* handle);
OVX_API int X_PlayVoice(void* handle, int first, int last);
OVX_API int X_PlayVoiceByIndex(void* handle, int index);
OVX_API int X_EnableClock(void* handle, int on);
/* 1 when acknowledged, otherwise the terminal's reason. */
OVX_API int X_StartIdentify(void* handle);
OVX_API int X_CancelOperation(void* handle);
/* Any command with three 4-byte words. */
OVX_API int X_SendBackgroundCMD(void* handle, int command, int a, int b, int c);
/* The terminal's state into *state. 1, or -2. */
OVX_API int X_QueryState(void* handle, int* state);
/* Restart with parameters: null or empty text restarts plainly; otherwise
   the text must contain "module=" (else 4, nothing sent) and goes cut to
   1023 characters. 1 (handle closed), 4, -2. */
OVX_API int X_ReSetDeviceExt(void* handle, const char* text);
/* Not supported: -100 (-1 for a null handle). */
OVX_API int X_AutoPowerOff(void* handle, int minutes);
OVX_API int X_PowerOffTime(void* handle, int a, int b, int c, int d, int e);

/* Erasing: everything, or kind 1 attendance log, 2 templates, 4 operation
   log, 5 users (X_ClearDataEx: other kinds give 4, even for a null handle;
   the terminal's answer is not examined, so 1). */
OVX_API int X_ClearData(void* handle);
OVX_API int X_ClearDataEx(void* handle, int kind);
OVX_API int X_ClearSMS(void* handle);
OVX_API int X_ClearUData(void* handle);
OVX_API int X_ClearWorkCode(void* handle);
OVX_API int X_SSR_ClearWorkCode(void* handle);

/* Display: row, column and a text (at most 97 characters are shown). */
OVX_API int X_WriteLCD(void* handle, int row, int column, const char* text);
/* Controller command `code` with `length` (0-255, else 4) data bytes. */
OVX_API int MCUCommand(void* handle, int code, const void* data, int length);
OVX_API int X_Beep(void* handle, int milliseconds);
/* "TableName=<table>\r\n<text>", at most 5119 bytes of it. */
OVX_API int X_SetDeviceData(void* handle, const char* table, const char* text);

/* Enrolment and verification: 1 when the terminal started it, otherwise
   the terminal's reason. With user numbers wider than 5 digits an
   enrolment start makes user translations re-read the user table in every
   handle of the process until any handle is closed. */
OVX_API int X_StartEnroll(void* handle, int user, int finger);
/* `user`: the text id on TFT terminals (at most 24 bytes), else a number. */
OVX_API int X_StartEnrollEx(void* handle, const char* user, int finger, int flag);
OVX_API int X_StartVerify(void* handle, int user, int finger);

/* Fingerprint image (`full` 0: the finger area). *width in: 0 or the width
   asked for; out: width and height. `image` (may be null) must hold
   width x height bytes (at most 307,208); `path` (may be null) gets a BMP
   file. An answer that is not a whole image gives -2. */
OVX_API int X_CaptureImage(void* handle, int full, int* width, int* height, void* image,
                           const char* path);
/* Card: user number, 12-byte descriptor (four template length u16 and
   finger byte entries) and the templates from the start of a 4096-byte
   area (lengths past it: 4). 1; refused: 0 no such user, -4 full, -5 bad
   data, -2 otherwise. */
OVX_API int X_MFWrite(void* handle, int user, const char* descriptor, const char* templates);
OVX_API int X_MFEmpty(void* handle);

/* --- Photos, customised states and voices, mobile attendance, search --- */

/* Photos of kind `selector` (the terminal's meaning). */
OVX_API int X_GetPhotoCount(void* handle, int selector, int* count);
/* Names of the photos taken between the two times (month 1-12) into
   `names`, which must hold 184,320 bytes. 1, or -2. */
OVX_API int X_GetPhotoNamesByTime(void* handle, int startYear, int startMonth, int startDay,
                                  int startHour, int startMinute, int startSecond, int endYear,
                                  int endMonth, int endDay, int endHour, int endMinute,
                                  int endSecond, int selector, char* names);
/* One photo: *size in: capacity of `photo`; out: its bytes. A photo that
   does not fit (or is larger than 184,320 bytes) gives -2, nothing written. */
OVX_API int X_GetPhotoByName(void* handle, const char* name, void* photo, int* size);
OVX_API int X_ClearPhotoByTime(void* handle, int startYear, int startMonth, int startDay,
                               int startHour, int startMinute, int startSecond, int endYear,
                               int endMonth, int endDay, int endHour, int endMinute,
                               int endSecond, int selector);

/* Customised attendance states: index 0-7, value 0-127; 4 (nothing sent)
   out of range or on terminals without the extended format. */
OVX_API int X_SetCustomizeAttState(void* handle, int index, int value);
OVX_API int X_EnableCustomizeAttState(void* handle, int index, int on);
OVX_API int X_DelCustomizeAttState(void* handle, int index);
/* Customised voices: index 0-20; file name 1-19 characters, without a
   backslash, not "beep.wav" (else 4). */
OVX_API int X_SetCustomizeVoice(void* handle, int index, const char* fileName);
OVX_API int X_EnableCustomizeVoice(void* handle, int index, int on);
OVX_API int X_DelCustomizeVoice(void* handle, int index);

/* Mobile attendance, type 1-6: the request text goes to the terminal and
   its answer comes back into `out`; *length in: capacity; out: bytes.
   Types 1-3 answer a text (with its zero); 4-5 two parts joined by the
   bytes 0A 09 0D; 6 one part. 1; -100 another type; -101 the answer does
   not fit; -3 an answer shorter than its lengths; minus the terminal's
   refusal code (-2001 ...); -2 or the link's negative result otherwise;
   4 for null arguments (or a type 1-3 request longer than 1023 bytes). */
OVX_API int X_MobileAtt(void* handle, int type, const char* request, char* out, int* length);

/* Terminals on the local network answering within 3 s: link kind "UDP",
   "Eth" or "Ethernet" (others: 0, nothing sent), the broadcast address;
   one line per terminal (with CR LF) into `out`, *length in: capacity;
   out: bytes written. Returns the number of terminals. */
OVX_API int X_SearchDevice(const char* linkKind, const char* address, char* out, int* length);
/* --- Users, cards and passwords ---

   Each user has an internal number (pin, 1-65534) and, from firmware
   "Ver 5.04" on, a second, user-visible number (pin2) or, on terminals of
   text ids, a user id of up to 24 characters (the SSR_X_ functions). The
   user table is downloaded into the handle and looked up there. Privilege
   levels 1-3 stand for the terminal's bytes 2, 6 and 14 (X_SetParameters
   can pass the terminal's byte through instead); enabled 0 disables the
   user. Time zones: up to three
   numbers 1-63 ending with 0, or -1 for none of the user's own. A name,
   password or user id longer than its field is refused (4), as is a null
   or missing argument a function needs. Text outputs hold the sizes given
   (field bytes and a zero); any output may be null. */

/* Downloads the user table. 1, 0 (empty or refused), -2. */
OVX_API int X_ReadUserInfo(void* handle);
/* The next user of the table (downloaded first when none is held): name 9
   bytes, password 6, card 5 bytes as stored, zones 4 ints. 1, 0 at the
   end, -2. */
OVX_API int X_GetUserInfo(void* handle, int* pin, char* name, int* privilege, int* enabled,
                          char* password, char* card, int* pin2, int* group, int* zones);
/* The user with that pin, or (pin 0) the one whose second number is *pin2;
   outputs as X_GetUserInfo. 1, 0 not found, -2. */
OVX_API int X_QueryUserInfo(void* handle, int pin, char* name, int* privilege, int* enabled,
                            char* password, char* card, int* pin2, int* group, int* zones);
/* Writes a user: name at most 8 bytes, password 5, card 5 bytes, zones 3
   ints (null: none set). pin 0: the user with second number pin2, or a
   new one under a free internal number. 1, -10 (pin above 65534), 4, -2. */
OVX_API int X_SetUserInfo(void* handle, int pin, const char* name, int privilege, int enabled,
                          const char* password, const char* card, int pin2, int group,
                          const int* zones);
/* Deletes the user of that user number. 1, 0 refused, -2. */
OVX_API int X_DelUser(void* handle, int pin2);
/* The internal number of a second number; -1 not found, -2 before "Ver 5.04". */
OVX_API int X_GetUserID(void* handle, int pin2);
/* The second number of an internal number; -1 not found, -2 before "Ver 5.04". */
OVX_API int X_GetUserPIN2(void* handle, int pin);
/* The internal number of a second number; 0 not found, -2. */
OVX_API int X_QueryUserByPIN2(void* handle, int pin2);
/* The internal number of the first user with these 5 card bytes; 0 not
   found (always before "Ver 5.04"), -2. */
OVX_API int X_QueryUserByCard(void* handle, const char* card);
/* Takes every administrator right away. 1, -2. */
OVX_API int X_ClearAdministrators(void* handle);
/* The one-byte extra value of a user (pin, or pin 0: by pin2). 1, 0 user
   unknown, -2. */
OVX_API int X_SetUserInfoEx(void* handle, int pin, int pin2, int value);
OVX_API int X_GetUserInfoEx(void* handle, int pin, int pin2, int* value);
OVX_API int X_DeleteUserInfoEx(void* handle, int pin, int pin2);

/* Text-id forms (72-byte records). */
/* The next user with an internal number: userId the first PIN-width
   characters (X_GetPINWidth; none before it is called) and a zero, at
   most 25 bytes; name 25; password 9; zones 4. 1, 0 at the end, -2. */
OVX_API int SSR_X_GetUserInfo(void* handle, int* pin, char* userId, char* name, int* privilege,
                              int* enabled, char* password, int* card, int* group, int* zones);
/* The user with that id: name 25 bytes, password 8 (no zero when full),
   zones 4. 1, 0 not found, 4, -2. */
OVX_API int SSR_X_QueryUserInfo(void* handle, const char* userId, char* name, int* privilege,
                                int* enabled, char* password, int* card, int* group, int* zones,
                                int* pin);
/* Writes a user by id (name at most 24 bytes, password 8, zones 4 words).
   1, 4, -2. */
OVX_API int SSR_X_SetUserInfo(void* handle, const char* userId, const char* name, int privilege,
                              int enabled, const char* password, const int* card, int group,
                              const int* zones);
/* Deletes the user with that id (0: no such user or refused). 1, 0, 4, -2. */
OVX_API int SSR_X_DelUser(void* handle, const char* userId);
/* Deletes by id, the terminal finding the user. 1, 0 not found, 4, -2. */
OVX_API int SSR_X_DelUserExt(void* handle, const char* userId);

/* --- Fingerprint templates and faces ---

   Up to ten fingerprint templates per user (finger 0-9); on terminals of
   fingerprint algorithm 10 (X_GetFPAlgorithmVersion) templates are opaque
   blocks whose length is stored big-endian in their bytes 8-9, at most
   32,768 bytes, addressed as finger 15 by the text-id form. Other
   templates are converted to format 33 and shrunk to the terminal's limit
   (1,011 bytes; 598 for X_SetUserTmpEx) before upload; a template the
   converter cannot read, or shorter than 50 bytes after conversion, gives
   -3 without traffic. Upload refusals: 0 no such user, -4 storage full,
   -5 bad argument, -2 otherwise. Template inputs carry no length: they are
   read up to what their own header declares. Buffers with an int* length
   take their capacity in *length and get the bytes written; nothing is
   written past the capacity. A user id longer than 24 bytes, or a null
   argument a function needs, is refused (4). While a batch update runs the
   uploads and deletes are collected (1) instead of sent. */

/* Uploads for a user number (command 10): 1, 0, -3, -4, -5, -2. */
OVX_API int X_SetUserTmp(void* handle, int user, int finger, const unsigned char* tmp);
/* Uploads into the first free finger the terminal picks: 1, 0, -3, -4, -2. */
OVX_API int X_AppendUserTmp(void* handle, int user, const unsigned char* tmp);
/* Uploads with a flag byte; `user` is the text id on TFT terminals, else a
   decimal user number. Algorithm 10: opaque templates of 128-32,768 bytes,
   -100 for a convertible one. 1, 0, -3, -4, -5, -100, -2. */
OVX_API int X_SetUserTmpEx(void* handle, const char* user, int finger, int flag,
                           const unsigned char* tmp);
/* Uploads for a text id (0 when the user table does not know it).
   Algorithm 10: finger 15 only (else -100), opaque template. */
OVX_API int SSR_X_SetUserTmp(void* handle, const char* userId, int finger,
                             const unsigned char* tmp);
/* Uploads for a text id, the terminal finding the user (command 132). */
OVX_API int SSR_X_SetUserTmpExt(void* handle, int flag, const char* userId, int finger,
                                const unsigned char* tmp);

/* One template from the terminal into buffer: 1, 0 none, -2. */
OVX_API int X_GetUserTmp(void* handle, int user, int finger, unsigned char* buffer, int* length);
OVX_API int SSR_X_GetUserTmp(void* handle, const char* userId, int finger, unsigned char* buffer,
                             int* length);
/* With its flag (*flag set on TFT terminals). */
OVX_API int X_GetUserTmpEx(void* handle, const char* user, int finger, int* flag,
                           unsigned char* buffer, int* length);

/* Downloads every template into the handle (and builds the quick index
   when the terminal offers its large-set read). 1, 0 none, -2. */
OVX_API int X_ReadTempData(void* handle);
/* Downloads every template with the large-set read only. 1, -2. */
OVX_API int X_ReadLargeTmp(void* handle);
/* Downloads one user's templates as the held set (0 when a large set is
   already held). 1, 0, -2. */
OVX_API int X_ReadUserTempData(void* handle, const char* user);
/* Rebuilds the quick index over the held set. 1. */
OVX_API int InitQuickUserTempEx(void* handle);
/* From the held set, else from the terminal as the X_Get forms. 1 found,
   0 none, 4 when the template does not fit the buffer (*length: its size). */
OVX_API int X_QueryUserTemp(void* handle, int user, int finger, unsigned char* buffer,
                            int* length);
OVX_API int SSR_X_QueryUserTemp(void* handle, const char* userId, int finger,
                                unsigned char* buffer, int* length);
OVX_API int X_QueryUserTempEx(void* handle, const char* user, int finger, int* flag,
                              unsigned char* buffer, int* length);

/* Deletes one finger's template. 1, 0 none, -2. */
OVX_API int X_DelUserTmp(void* handle, int user, int finger);
OVX_API int SSR_X_DelUserTmp(void* handle, const char* userId, int finger);
OVX_API int SSR_X_DelUserTmpExt(void* handle, const char* userId, int finger);

/* Identifies a template on the terminal: *user the match. 1, 0 none, -3,
   -2. */
OVX_API int X_TestUserTmp(void* handle, int* user, const unsigned char* tmp);

/* Faces (face data at most 131,072 bytes). 1, 0 none or refused, -2;
   X_SetUserFace also -3 (too long or empty), -4, -5. */
OVX_API int X_GetUserFace(void* handle, const char* userId, int faceIndex, unsigned char* buffer,
                          int* length);
OVX_API int X_SetUserFace(void* handle, const char* userId, int faceIndex,
                          const unsigned char* data, int length);
OVX_API int X_DelUserFace(void* handle, const char* userId, int faceIndex);

/* Without a handle: the template's length (1, or 4 unreadable); limiting it
   to newLength bytes in place (1, 4); conversion to format 32 (out at least
   1,024 bytes) or format 33 (out at least 3,619 bytes, or *length bytes
   when *length is 101-2047: the result is shrunk to that) with *length
   the result (1, 4). Merge and split of multi-template containers as
   RIDGEL_MERGE_TEMPLATE and RIDGEL_SPLIT_TEMPLATE. */
OVX_API int X_FPTempLength(const unsigned char* tmp, int* length);
OVX_API int X_SetFPTempLength(unsigned char* tmp, int newLength);
OVX_API int X_FPTempConvert(const unsigned char* tmp, unsigned char* out, int* length);
OVX_API int X_FPTempConvertNew(const unsigned char* tmp, unsigned char* out, int* length);
OVX_API int X_MergeTemplate(unsigned char** templates, int count, unsigned char* out);
OVX_API int X_SplitTemplate(unsigned char* data, unsigned char** templates, int* count,
                            int* sizes);
/* --- Attendance and operation logs ---

   The logs are downloaded into the handle's bulk buffer (shared with the
   template and report downloads: each download replaces what the buffer
   held) and enumerated from there, in order from the start of the set.
   Times come as calendar fields (full year, month 1-12). code A is the
   verification kind, code B the attendance state, passed through as the
   terminal sends them. Any output may be null. A record the set does not
   hold whole, a short compact record without a long one before it in the
   set, or a time past the device-time range ends the enumeration (0). */

/* Downloads the attendance log. mode 0: the log read of older terminals;
   1: the data-set read (firmware from "Ver 6.01"; network links always use
   the log read); 2: the same with the read option of X_ReadLogEx. 1, 0
   (empty or refused), -2. */
OVX_API int X_ReadLog(void* handle, int mode);
OVX_API int X_ReadLogEx(void* handle, int mode, int option);
/* The next attendance record (the log is downloaded first when none is
   held). user: the user number (the second number of wide user numbers,
   see X_GetPINWidth). 1, 0 at the end, -2 when the download failed. */
OVX_API int X_GetLog(void* handle, int* user, char* codeA, char* codeB, int* year, int* month,
                     int* day, int* hour, int* minute, int* second);
/* As X_GetLog, with the extended records' extra value and word (0 for
   compact records). */
OVX_API int X_GetExtLog(void* handle, int* user, char* codeA, char* codeB, int* year, int* month,
                        int* day, int* hour, int* minute, int* second, int* extraValue,
                        int* extraWord);
/* The next text-id attendance record. userId receives the id's first
   PIN-width bytes (at most 24; no zero is added: pass a zeroed buffer of
   25 bytes), or on large-block terminals 10 bytes, zero-filled after the
   id. */
OVX_API int X_SSR_GetLog(void* handle, char* userId, char* codeA, char* codeB, int* year,
                         int* month, int* day, int* hour, int* minute, int* second,
                         int* workCode);
/* Downloads the attendance records from a time on (useTime != 0; at most
   count of them, count <= 0: all), else the whole log; read them with
   X_GetLog. 1, 0 refused, -2. */
OVX_API int X_ReadLastestLog(void* handle, int useTime, int year, int month, int day, int hour,
                             int minute, int second, int count);

/* Downloads the operation log (mode as X_ReadLog). 1, 0 (empty, refused or
   firmware older than "Ver 5.04"), -2. */
OVX_API int X_ReadOpLog(void* handle, int mode);
/* The next operation record: operator and, for enrolments and deletions,
   params[0] as user numbers; params: 4 ints. 1, 0, -2. */
OVX_API int X_GetOpLog(void* handle, int* op, int* operation, int* params, int* year, int* month,
                       int* day, int* hour, int* minute, int* second);
/* The next text-id operation record: operatorId and secondId receive 24
   bytes each (no zero added), timeText "MM-DD-YYYY hh:mm" (17 bytes with
   its zero), params 3 ints. 1, 0, -2. */
OVX_API int X_SSR_GetOpLog(void* handle, char* operatorId, char* secondId, int* operation,
                           char* timeText, int* params);
/* Downloads the operation records from start to end; value goes to the
   terminal as given. 1, 0, -2. */
OVX_API int X_ReadOpLogEx(void* handle, int startYear, int startMonth, int startDay,
                          int startHour, int startMinute, int startSecond, int endYear,
                          int endMonth, int endDay, int endHour, int endMinute, int endSecond,
                          int value);
/* The next record of X_ReadOpLogEx (no download of its own: -2 before
   one); text at most 24 bytes with its zero. 1, 0, -2. */
OVX_API int X_GetOpLogEx(void* handle, int* op, int* operation, int* params, int* year,
                         int* month, int* day, int* hour, int* minute, int* second, char* text);

/* Reads the table named by the first byte of `buffer` into buffer[0..size).
   1, 4 (no buffer or size < 1), -2. */
OVX_API int X_ReadData(void* handle, void* buffer, int size);
/* Clear the attendance log / the operation log on the terminal. 1, -2. */
OVX_API int X_ClearLogData(void* handle);
OVX_API int X_ClearOpLogData(void* handle);

/* Realtime log: X_ReadRTLog fetches the records the terminal holds (1; -2;
   -100 on firmware older than "Ver 6.01", so always on network links; -101
   no memory); X_GetRTLog hands out the next one: its event code and data
   (36 bytes on TFT terminals, 18 on newer others: 16 and two zeros, else
   14). 1, 0 when none is left. */
OVX_API int X_ReadRTLog(void* handle);
OVX_API int X_GetRTLog(void* handle, int* eventCode, void* data);
/* --- Access-control schedules ---

   Time zones are weekly patterns of allowed periods, seen as text of seven
   groups HHMMHHMM (56 digits); holidays as groups MMDDMMDD. Users belong to
   groups (0-99) that share time zones; a user may have zones of his own.
   User numbers are translated as the user functions do (on TFT terminals
   through the text id); an unknown user gives 0. Out-of-range numbers and
   bad texts are refused (4) without traffic; a record read the terminal
   refuses gives -100. Outputs given as null are skipped. */

/* Time zone `zone` as 56 digits and a zero (text holds 57 bytes). 1, 4, -2. */
OVX_API int X_GetTZInfo(void* handle, int zone, char* text);
/* Writes a time zone from exactly 56 digits (hours 0-23, minutes 0-59). 1, 4, -2. */
OVX_API int X_SetTZInfo(void* handle, int zone, const char* text);
/* The group's three zones. 1, 4, -2. */
OVX_API int X_GetGroupTZs(void* handle, int group, int* zones);
/* Writes the group's three zones (null: none). 1, -2. */
OVX_API int X_SetGroupTZs(void* handle, int group, const int* zones);
/* The user's zones (4 ints: three zones and, on TFT terminals, the flag
   word) and whether they are his group's. A zones[0] of -1 on entry asks
   for the group's zones as {-1, 0, first zone} when the user has none of
   his own. 1, 0, 4, -2. */
OVX_API int X_GetUserTZs(void* handle, int user, int* zones, int* usesGroup);
/* Writes the user's zones (4 ints: on TFT terminals the fourth is the flag
   word, 1 for zones of his own); null: back to his group's. 1, 0, -2. */
OVX_API int X_SetUserTZs(void* handle, int user, const int* zones);
OVX_API int X_GetUserGroup(void* handle, int user, int* group);
/* group 0-99. 1, 0, 4, -2. */
OVX_API int X_SetUserGroup(void* handle, int user, int group);
/* Group record: group 0-99, zones 0-50, holiday flag 0 or 1, verification
   0-127. Get: 1, 4, -100, -2; set: 1, 4, -2. */
OVX_API int X_GetGroupTZ(void* handle, int group, int* zone1, int* zone2, int* zone3,
                         int* holidayFlag, int* verification);
OVX_API int X_SetGroupTZ(void* handle, int group, int zone1, int zone2, int zone3,
                         int holidayFlag, int verification);
/* Holiday time zone: holiday 1-24, months 0-12, days 0-31, zone 0-50. */
OVX_API int X_GetHolidayTZ(void* handle, int holiday, int* startMonth, int* startDay,
                           int* endMonth, int* endDay, int* zone);
OVX_API int X_SetHolidayTZ(void* handle, int holiday, int startMonth, int startDay, int endMonth,
                           int endDay, int zone);
/* Unlock combination 0-10 of five groups 0-99. */
OVX_API int X_GetlockComb(void* handle, int combination, int* group1, int* group2, int* group3,
                          int* group4, int* group5);
OVX_API int X_SetlockComb(void* handle, int combination, int group1, int group2, int group3,
                          int group4, int group5);
/* The 24 holidays as 192 digits and a zero (text holds 193 bytes);
   *length = 8 x the holidays set. 1, 4, -2. */
OVX_API int X_GetHoliday(void* handle, char* text, int* length);
/* Writes up to 24 holidays from groups of eight digits (the rest cleared).
   1, 4, -2. */
OVX_API int X_SetHoliday(void* handle, const char* text);
/* The unlock groups in the terminal's text form (at most 199 bytes and a
   zero). 1, 4, -2. */
OVX_API int X_GetUnlockGroups(void* handle, char* text);
OVX_API int X_SetUnlockGroups(void* handle, const char* text);

/* --- Work codes, short keys, messages and user data ---

   Ids and message numbers are 0-65535; texts longer than their fields are
   refused (4) without traffic. Deletes give 0 when the terminal holds no
   such entry. */

/* Message `id` shown from the start time for validMinutes; text at most 60
   bytes (TFT terminals 320). 1, 4, -2. */
OVX_API int X_SetSMS(void* handle, int id, int tag, int validMinutes, int year, int month,
                     int day, int hour, int minute, int second, const char* text);
/* text receives the 60 (TFT: 320) bytes of the field as stored, not
   terminated. 1, 4, -2. */
OVX_API int X_GetSMS(void* handle, int id, int* tag, int* validMinutes, int* year, int* month,
                     int* day, int* hour, int* minute, int* second, char* text);
OVX_API int X_DeleteSMS(void* handle, int id);
/* Message `messageId` for the user pin (pin 0: by second number). 1, 0
   user unknown, 4, -2. */
OVX_API int X_SetUData(void* handle, int pin, int pin2, int messageId);
OVX_API int X_DeleteUData(void* handle, int pin, int pin2, int messageId);
OVX_API int X_SetSsrUData(void* handle, const char* userId, int messageId);
OVX_API int X_DelSsrUData(void* handle, const char* userId, int messageId);
/* Work code `id` (0-65535) -> code. 1, 4, -2; delete 1, 0, 4, -2. */
OVX_API int X_SetWorkCode(void* handle, int id, int code);
OVX_API int X_GetWorkCode(void* handle, int id, int* code);
OVX_API int X_DeleteWorkCode(void* handle, int id);
/* Work codes by code (0-999999999) with a name of at most 24 bytes; the
   name read holds 25 bytes. */
OVX_API int X_SSR_SetWorkCode(void* handle, int code, const char* name);
OVX_API int X_SSR_GetWorkCode(void* handle, int code, char* name);
OVX_API int X_SSR_DeleteWorkCode(void* handle, int code);
/* Short key `keyId`. function 1: an attendance-state key with its state
   code, a name of at most 16 bytes (old form 14) and seven switch times
   "HH:MM;" (00:00 none), switching when autoChange is non-zero; functions
   2 and 3 may exist once each. A clash with the keys the terminal holds is
   refused (4). 1, 4, -2, -4 (no memory). */
OVX_API int X_SSR_SetShortKey(void* handle, int keyId, int function, int stateCode,
                              const char* stateName, int autoChange, const char* times);
/* stateName receives 16 bytes (not terminated when full), times 43. 1, 0
   not found, -2, -4. */
OVX_API int X_SSR_GetShortKey(void* handle, int keyId, int* function, int* stateCode,
                              char* stateName, int* autoChange, char* times);
/* The same in the old 32-byte form whatever the firmware. */
OVX_API int X_SSR_SetOldShortKey(void* handle, int keyId, int function, int stateCode,
                                 const char* stateName, int autoChange, const char* times);
OVX_API int X_SSR_GetOldShortKey(void* handle, int keyId, int* function, int* stateCode,
                                 char* stateName, int* autoChange, char* times);

/* --- Files, firmware, backup and restore, batch update --- */

/* Firmware in the text container (version, length, checksum and numbered
   hex data lines): refused with 4 before any traffic when the file is for
   the other kind of terminal, not newer than its firmware, short or with a
   wrong checksum. 1, 4, -2. */
OVX_API int X_UpdateFirmware(void* handle, const char* path);
/* The checked payload of a firmware container (malloc'ed, length + 4000
   bytes; the caller frees it), or null. version gets the file's version
   text (at most 50 bytes with its zero), length the declared length. */
OVX_API unsigned char* LoadFirmware(void* handle, const char* path, char* version, int* length);
/* A plain update file in the container: its header (second line, length
   and checksum lines) goes first, then the payload. 1, 4 (no file or no
   payload), -100, -4, -2. */
OVX_API int X_UpdateFile(void* handle, const char* path);
/* The payload of an update file (malloc'ed, declared length + 4000 bytes,
   zero where the data fall short), or null when it cannot be read.
   header: 200 bytes. */
OVX_API unsigned char* LoadFile(const char* path, char* header, int* length);
/* Whole files to the terminal under their name (the text after the last
   '\' or '/', at most 35 characters). 1, 4 (null path, before the handle
   is examined), -1, -2 (cannot open or not acknowledged), -4 (no memory or
   larger than any transfer). */
OVX_API int X_SendFile(void* handle, const char* path);
OVX_API int X_SendFileByType(void* handle, const char* path, int type);
OVX_API int X_SendLogoFile(void* handle, const char* path);
OVX_API int X_SendFile_mtd(void* handle, const char* path);
/* One language text (at most 96 bytes) under its id. 1, 4, -2. */
OVX_API int X_UpdateLanguageByID(void* handle, int id, const char* text);
/* The terminal's file `name` written to directory + name (joined as they
   are). 1, 4, -2, -4. */
OVX_API int X_ReadFile(void* handle, const char* name, const char* directory);
/* A raw data set (table code) written to path without its 4-byte head.
   1, 0 (nothing received), 4 (file not written), -2, -100. */
OVX_API int X_GetData(void* handle, int table, const char* path);
/* Backup of the terminal's storage blocks into the file open for writing
   as descriptor `target`, and its restore from the descriptor `source`,
   through the compression library "backbin.qdl" (beside this library or
   on the loader's path). Backup: 1, 0 (no block), 4 (not written), -2,
   -100 (no library or memory). Restore: 1, 0 (terminal not cleared), 4 (no
   image), -2, -100. A restore replaces all of the terminal's data. */
OVX_API int X_BackupData(void* handle, int target);
OVX_API int X_RestoreData(void* handle, int source);
/* Batch update: user and template writes and deletes are collected after
   X_BeginBatchUpdate (overwrite 1: template adds replace) and sent in one
   transfer by X_BatchUpdate (1, 0, -2, -100; the terminal stays disabled),
   or dropped by X_CancelBatchUpdate. Begin: 1, -100 (firmware too old). */
OVX_API int X_BeginBatchUpdate(void* handle, int overwrite);
OVX_API int X_CancelBatchUpdate(void* handle);
OVX_API int X_BatchUpdate(void* handle);

/* Report data. The attendance rules, departments and shifts of the
   terminal (each kept for saving; the read uses the bulk buffer, so the
   log and template sets held there are dropped). 1, 0 refused, -2. */
OVX_API int X_SSR_ReadAttRule(void* handle);
OVX_API int X_SSR_ReadDPT(void* handle);
OVX_API int X_SSR_ReadTurn(void* handle);
/* Saves one held set as a file for the attendance store: type 1 the
   attendance records downloaded last, 2 the user table, 3 rules, 4
   departments, 5 shifts. 1, 0 (none held or empty), -2. */
OVX_API int X_SSR_SaveDate(void* handle, const char* path, int type);
/* Replaces path with the bytes; their number, or -1. */
OVX_API int SaveDataToFile(const char* path, const void* data, int length);
/* The attendance report over the saved files for one user (text id, held in
   the cached user table) or, with an empty id, every user of the table
   (downloaded when none is held), from the start to the end day: type 1
   punch log (with title), 2 abnormities, 3 statistics, written as HTML to
   htmlPath. outDir ends with the path separator. 1, 0 (store busy, no
   users, or a user not in the table), -1, -2. */
OVX_API int X_SSR_OutPutHtml(void* handle, const char* userId, const char* logFile,
                             const char* userFile, const char* deptFile, const char* classFile,
                             int startYear, int startMonth, int startDay, int startHour,
                             int startMinute, int startSecond, int endYear, int endMonth,
                             int endDay, int endHour, int endMinute, int endSecond,
                             const char* htmlPath, const char* outDir, const char* rulesFile,
                             int type, const char* title);

OVX_END_DECLS

#endif
