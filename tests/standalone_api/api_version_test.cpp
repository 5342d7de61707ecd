// Firmware version texts: normalised once, then compared as bytes.
#include <gtest/gtest.h>

#include <cstring>

#include "standalone/api/api_version.h"

namespace ovx {
namespace {

// A handle whose (normalised) version text is `text`.
struct WithVersion {
  explicit WithVersion(const char* text) {
    std::memset(api.firmwareVersion, 0, sizeof(api.firmwareVersion));
    std::strncpy(api.firmwareVersion, text, sizeof(api.firmwareVersion) - 1);
  }
  TerminalApi api;
};

TEST(FirmwareVersion, ThePresetCountsAsOlderThanLaterThresholdsOnly) {
  const TerminalApi api;  // preset "Ver 5.04"
  EXPECT_STREQ(api.firmwareVersion, "Ver 5.04");
  EXPECT_FALSE(firmwareOlderThan(api, kVersionShortRecords));
  EXPECT_TRUE(firmwareOlderThan(api, kVersionBatch));
  EXPECT_TRUE(firmwareOlderThan(api, kVersionEvents));
  EXPECT_TRUE(firmwareOlderThan(api, kVersionShortKeys));
  EXPECT_FALSE(firmwareAfterNewNonTft(api));
}

TEST(FirmwareVersion, ComparisonTable) {
  struct Case {
    const char* version;  // as normalised
    const char* threshold;
    bool older;
  };
  const Case cases[] = {
      {"Ver 5.02 20040112", "Ver 5.04", true},
      // Nine bytes: the threshold's zero sorts below the version's space.
      {"Ver 5.04 20040112", "Ver 5.04", false},
      {"Ver 5.10", "Ver 5.11", true},
      {"Ver 6.00 20061231", "Ver 6.01", true},
      {"Ver 6.01", "Ver 6.01", false},
      {"Ver 6.60 20150428", "Ver 6.60", false},
      {"Ver 10.1", "Ver 6.01", true},  // bytes, not numbers
      {"", "Ver 5.04", true},
      {"ver 5.00", "Ver 6.60", false},  // 'v' sorts above 'V'
      {"Ver 6.\xb0", "Ver 6.60", false},  // unsigned bytes
  };
  for (const Case& c : cases)
    EXPECT_EQ(firmwareOlderThan(WithVersion(c.version).api, c.threshold), c.older)
        << c.version << " vs " << c.threshold;
}

TEST(FirmwareVersion, NewNonTftComparesEighteenBytes) {
  struct Case {
    const char* version;
    bool after;
  };
  for (const Case& c : {Case{"Ver 6.18 20070807", false}, Case{"Ver 6.18 20070808", true},
                        Case{"Ver 6.18 20071307", true}, Case{"Ver 6.18 2007080", false},
                        Case{"Ver 6.18 20070807 x", true}, Case{"Ver 6.39 20090819", true},
                        Case{"Ver 6.18", false}})
    EXPECT_EQ(firmwareAfterNewNonTft(WithVersion(c.version).api), c.after) << c.version;
}

TEST(FirmwareVersion, NormalisationTable) {
  struct Case {
    const char* in;
    const char* out;
  };
  for (const Case& c : {Case{"Ver 6.60 Apr 20 2012", "Ver 6.60 20120420"},
                        Case{"Ver 6.60 Dec 01 2009 extra", "Ver 6.60 20091201"},
                        Case{"Ver 6.60 Abc 20 2012", "Ver 6.60 20121320"},
                        Case{"Ver 6.60", "Ver 6.60"}, Case{"", ""}}) {
    char text[50] = {};
    std::strncpy(text, c.in, sizeof(text) - 1);
    normaliseFirmwareVersion(text);
    EXPECT_STREQ(text, c.out) << c.in;
  }
}

}  // namespace
}  // namespace ovx
