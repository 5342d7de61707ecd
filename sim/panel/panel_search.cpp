// Answers on the search port: the device search and the network settings
// change, both without a session.
#include <arpa/inet.h>
#include <strings.h>

#include <cstring>
#include <map>

#include "panel_state.h"

namespace ovx::sim {

namespace {

const char kSearchText[] = "CallSecurityDevice";

// Parameters the search answer names, in this order.
const char* const kDescribed[] = {"MAC", "IPAddress", "NetMask", "GATEIPAddress", "SerialNumber", "DeviceName",
                                  "FirmVer"};

const char* const kNetworkKeys[] = {"IPAddress", "NetMask", "GATEIPAddress"};

std::vector<std::pair<std::string, std::string>> settingsOf(const Bytes& data) {
  std::vector<std::pair<std::string, std::string>> out;
  std::string cur;
  auto flush = [&] {
    const size_t eq = cur.find('=');
    if (eq != std::string::npos && eq > 0) out.emplace_back(cur.substr(0, eq), cur.substr(eq + 1));
    cur.clear();
  };
  for (uint8_t c : data) {
    if (c == 0) break;
    if (c == ',' || c == '\r' || c == '\n' || c == '\t')
      flush();
    else
      cur += static_cast<char>(c);
  }
  flush();
  return out;
}

const std::string* lookup(const std::vector<std::pair<std::string, std::string>>& s, const char* name) {
  for (const auto& p : s)
    if (strcasecmp(p.first.c_str(), name) == 0) return &p.second;
  return nullptr;
}

bool isIpv4(const std::string& s) {
  in_addr a{};
  return inet_pton(AF_INET, s.c_str(), &a) == 1;
}

}  // namespace

std::string PanelSim::Impl::describe() const {
  if (!searchText.empty()) return searchText;
  std::string out;
  for (const char* name : kDescribed) {
    const std::string* v = findParam(name);
    if (!v) continue;
    if (!out.empty()) out += ',';
    out += std::string(name) + "=" + *v;
  }
  return out.empty() ? std::string("Device=panel") : out;
}

// The settings must name this panel by "MAC" or "SerialNumber"; other panels
// keep silent. A panel with a communication password asks for it as
// "ComPwd" in the settings, so that nobody on the segment can move it.
bool PanelSim::Impl::onSearch(const ParsedFrame& f, Bytes* replyFrame, int* repeats) {
  *repeats = 1;
  record(received, PanelLink::Search, 0, f, false);
  framesCv.notify_all();
  if (!f.crcOk) return false;
  if (f.command == kCmdBroadcast) {
    const std::string text(f.payload.begin(), f.payload.end());
    if (text.find(kSearchText) == std::string::npos) return false;
    const std::string d = describe();
    *replyFrame = buildFrame(kAckOk, Bytes(d.begin(), d.end()));
    *repeats = searchRepeats;
    return true;
  }
  if (f.command != kCmdModifyIp) return false;
  const auto settings = settingsOf(f.payload);
  const std::string* mac = lookup(settings, "MAC");
  const std::string* sn = lookup(settings, "SerialNumber");
  const std::string* myMac = findParam("MAC");
  const std::string* mySn = findParam("SerialNumber");
  const bool named = (mac && myMac && strcasecmp(mac->c_str(), myMac->c_str()) == 0) ||
                     (sn && mySn && *sn == *mySn);
  if (!named) return false;
  Reply r;
  const std::string* pwd = lookup(settings, "ComPwd");
  const std::string want = password();
  if (!want.empty() && (!pwd || *pwd != want)) {
    r = errorReply(kErrComKey);
  } else {
    std::map<std::string, std::string> changes;
    bool bad = false;
    for (const char* key : kNetworkKeys) {
      const std::string* v = lookup(settings, key);
      if (!v) continue;
      if (!isIpv4(*v)) bad = true;
      changes[key] = *v;
    }
    if (bad || changes.empty()) {
      r = errorReply(kErrPara);
    } else {
      for (const auto& c : changes) putParam(c.first, c.second);
    }
  }
  *replyFrame = buildFrame(r.command, r.data);
  return true;
}

// Recorded only after the datagrams left, so that a waiter knows they are
// already queued at the requester.
void PanelSim::Impl::recordSearchReply(const Bytes& replyFrame, int copies) {
  ParsedFrame f;
  if (!parseDatagram(replyFrame.data(), replyFrame.size(), &f)) return;
  for (int i = 0; i < copies; ++i) record(sent, PanelLink::Search, 0, f, false);
  framesCv.notify_all();
}

}  // namespace ovx::sim
