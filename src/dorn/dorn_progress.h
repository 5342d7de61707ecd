// Progress of a panel connection's chunked downloads.
#pragma once

#include "ovx/terminal_engine.h"

namespace ovx {

// Installs (or, for null, removes) the progress callback of the connection
// `handle`: phase 0 with the announced size when a chunked download starts,
// phase 1 with the bytes fetched so far after each chunk, on the thread
// that runs the request. 0, or -6 for a handle that is not a connection.
int dornSetDownloadProgress(void* handle, ovx_download_progress_fn callback);

}  // namespace ovx
