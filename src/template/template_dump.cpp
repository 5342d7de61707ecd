// Debug dumps of features and templates.
#include <cstdio>
#include <string>

#include "runtime/log.h"
#include "template/template_codec.h"

namespace ovx::tpl {
namespace {

// The 16 bytes hold the longest result used here: two tabs, an 11-character int, a space and the
// terminator.
void appendf(std::string& s, const char* fmt, int v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, fmt, v);
  s += buf;
}

// Both sizes are cut to the stride before they index cells, while the first log line shows them as
// stored. A negative width needs no clamp, since the column loop then does not run.
void dumpField(const BlockedOrients& bo) {
  const int width = bo.Width > kFieldStride ? kFieldStride : bo.Width;
  const int height = bo.Height < 0 ? 0 : (bo.Height > kFieldStride ? kFieldStride : bo.Height);
  OVX_LOGD("\tBlocked (Width,Height)=%d, %d\n", bo.Width, bo.Height);
  for (int r = 0; r < height; ++r) {
    std::string line;
    appendf(line, "\t\t%2d ", r);
    for (int c = 0; c < width; ++c) appendf(line, "%3d ", bo.Field[r][c]);
    line += "\n";
    OVX_LOGD("%s", line.c_str());
  }
}

}  // namespace

void dumpFeature(const Features& f) {
  if (!logEnabled(LogLevel::Debug)) return;
  const int count = minutiaCount(f), singular = singularCount(f);
  OVX_LOGD("\tG=%d, ", f.G);
  // This prints the stored count, but the rows stop at the clamped one, so the two can differ.
  OVX_LOGD("\tMinutiaes, Count=%d:\n\t\tIndex   X   Y T   D   C\n", f.MinutiaCount);
  for (int i = 0; i < count; ++i)
    OVX_LOGD("\t\t  %3d %3d %3d %d %3d %3d\n", i, f.X[i], f.Y[i], f.T[i], f.D[i], f.C[i]);
  OVX_LOGD("\tSingularPoOVX_S32(s), Count=%d:\n\t\tIndex   X   Y T   D\n", f.SingularCount);
  for (int i = 0; i < singular; ++i)
    OVX_LOGD("\t\t  %3d %3d %3d %d %3d\n", i, f.SX[i], f.SY[i], f.ST[i], f.SD[i]);
  if (f.BO.Width != 0) dumpField(f.BO);
}

// Decoding comes before dumpFeature's level check, so a bad template reaches the error log call
// even with debug output off.
void dumpTemplate(const uint8_t* in, size_t len) {
  Features f;
  if (readTemplate(in, len, f) == 0) {
    OVX_LOGE("Error to decode template\n");
    return;
  }
  dumpFeature(f);
}

}  // namespace ovx::tpl
