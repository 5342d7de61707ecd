// What sets the two main libraries apart. Both are built from the same
// sources; each shared library links exactly one definition of kLibProfile
// (lib/profile_ovx.cpp or lib/profile_dornsdk.cpp), so the differences are
// chosen at link time in one place instead of by scattered #ifdefs.
#pragma once

namespace ovx {

struct LibProfile {
  const char* libraryName;  // "libovx" or "libdornSDK", for logs

  // Panel client (session layer and connection):
  // A link whose module name begins with "BLUETOOTH" connects at once
  // without a session header (CMD_CONNECT_NEW), never trying the session
  // connect first.
  bool bluetoothConnectsSessionless;
  // After a panel refused the session connect as an unknown command, the
  // link is closed and opened again before the sessionless connect; when
  // false the sessionless connect goes over the link already open.
  bool sessionlessFallbackReopensLink;
  // A connection over the registered Bluetooth module reads the panel's
  // table structure; when false the handle is returned as soon as the
  // session is open, with an empty table-structure text.
  bool bluetoothReadsTableStruct;
  // A table read with the "NewRecord" option is acknowledged afterwards
  // (CMD_GET_DATA_OK / CMD_GET_DATA_ERROR).
  bool acknowledgesNewRecordRead;
};

extern const LibProfile kLibProfile;

}  // namespace ovx
