#include "standalone/api/api_connect_info.h"

#include <cstdlib>

#include "runtime/log.h"
#include "standalone/api/api_exchange.h"
#include "standalone/api/api_session.h"
#include "standalone/api/api_version.h"
#include "standalone/engine/cmd_codes.h"
#include "standalone/engine/handle_header.h"

namespace ovx {

namespace {

constexpr int kAllEvents = 0x7FFF;
constexpr int kDefaultAlgorithm = 9;
constexpr uint32_t kLargeBlockSize = 40880;
constexpr uint32_t kLargeBlockDataTimeoutMs = 20000;
constexpr int32_t kLargeBlockReplyBuffer = 512;
constexpr uint32_t kWifiBlockSize = 2032;
constexpr int32_t kWifiReplyBuffer = 2032;

// An option read as the connect makes it (200-byte answer, 5000 ms).
// True when answered CMD_ACK_OK.
bool connectOption(TerminalApi& api, const char* name, std::string* value) {
  return readOption(api, name, value, kConnectOptionCapacity, kConnectOptionTimeoutMs) ==
         CMD_ACK_OK;
}

// A decimal option value; leading digits only, like the terminal writes it.
int32_t decimal(const std::string& value) {
  return static_cast<int32_t>(std::strtol(value.c_str(), nullptr, 10));
}

}  // namespace

void applyPlatform(TerminalApi& api, const std::string& platform, bool modelWords) {
  api.isTFT = platform.find("TFT") != std::string::npos ? 1 : 0;
  if (!modelWords) return;
  if (platform.find("RV5810") != std::string::npos) api.largeBlockDevice = 1;
  if (platform.find("5810WIFI") != std::string::npos) {
    api.wifiVariant = 1;
    api.largeBlockDevice = 1;
  }
}

void readBaseInformation(TerminalApi& api, ApiLink link) {
  std::string platform;
  if (!connectOption(api, "~Platform", &platform)) {
    api.isTFT = 0;
    return;
  }
  applyPlatform(api, platform, true);
  if (link != ApiLink::NetEx) return;
  if (api.largeBlockDevice != 0) {
    api.blockSize = kLargeBlockSize;
    api.dataTimeoutMs = kLargeBlockDataTimeoutMs;
    setReplyBufferSize(api.engine, kLargeBlockReplyBuffer);
  }
  if (api.wifiVariant != 0) {
    api.blockSize = kWifiBlockSize;
    setReplyBufferSize(api.engine, kWifiReplyBuffer);
  }
}

bool readVersionAndOptions(TerminalApi& api, ApiLink link) {
  if (readFirmwareVersion(api, api.firmwareVersion) != 1) return false;
  if (link == ApiLink::UsbStd) {
    OVX_LOGD("readfirmware version ok\n");
    api.largeBlockDevice = 1;
  }
  normaliseFirmwareVersion(api.firmwareVersion);
  std::string value;
  // An empty value counts as no OS on every link.
  api.hasOS = connectOption(api, "~OS", &value) && !value.empty() && value != "NONE" ? 1 : 0;
  api.extendFormat = connectOption(api, "~ExtendFmt", &value) ? decimal(value) : 0;
  if (firmwareOlderThan(api, kVersionEvents)) registerEvents(api, kAllEvents);
  if (connectOption(api, "~Platform", &value))
    applyPlatform(api, value, false);
  else
    api.isTFT = 0;
  api.newNonTFT = firmwareAfterNewNonTft(api) && api.isTFT == 0 ? 1 : 0;
  if (connectOption(api, "~XQFPVersion", &value) && !value.empty() && value != "NONE")
    api.fpAlgorithmVersion = decimal(value);
  else
    api.fpAlgorithmVersion = kDefaultAlgorithm;
  return true;
}

}  // namespace ovx
