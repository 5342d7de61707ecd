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

OVX_END_DECLS

#endif
