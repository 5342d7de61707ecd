// A download progress bar on the tool's standard error, fed by the
// libraries' progress callbacks (phase 0: the size, phase 1: bytes so far).
#pragma once

namespace ovxctl {

// Arms the bar for one download: drawn only when standard error is a
// terminal and the download has taken over a second.
void progressBegin();
// The callback handed to the libraries.
void onProgress(int phase, int value);
// Ends the bar's line when one was drawn.
void progressEnd();

}  // namespace ovxctl
