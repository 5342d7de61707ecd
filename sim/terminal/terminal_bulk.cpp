// Bulk transfers, terminal side: data sets answered by CMD_PREPARE_DATA and
// numbered CMD_DATA blocks (direct method), buffered copies with LZO1X-1 and
// their hash (CMD_QUERY_DATA, CMD_READ_DATA, CMD_FREE_DATA), uploads
// (CMD_PREPARE_DATA, CMD_DATA, CMD_QUERY_DATA_HASH) and the piece-by-piece
// read of the template set (2017-2019).
#include <algorithm>
#include <ctime>

#include "runtime/devtime.h"
#include "runtime/lzo_buffer.h"
#include "terminal_state.h"

namespace ovx::sim {

using namespace term;

namespace {

constexpr uint32_t kMaxUpload = 64u << 20;

bool allZero(const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (p[i]) return false;
  return true;
}

TermResp code(uint16_t c) {
  TermResp r;
  r.code = c;
  return r;
}

// The device time of an older-form time parameter.
uint32_t fromOldTime(uint32_t v) {
  std::tm tm{};
  oldDecodeDevTime(static_cast<int32_t>(v), tm);
  tm.tm_mon += 1;
  return encodeDevTime(tm);
}

}  // namespace

uint32_t TerminalSim::Impl::hashOut(const Bytes& b) {
  uint32_t h = dataHash(b.data(), b.size());
  if (wrongHashCount > 0) {
    --wrongHashCount;
    h = (h + 1) % 0xFEFFFFu;
  }
  return h;
}

// The data set a read command names. `padded`: the parameters came through
// CMD_QUERY_DATA, zero-padded to 8 bytes, so all zeros means none.
bool TerminalSim::Impl::dataSet(uint16_t cmd, const uint8_t* param, size_t len, bool padded,
                                Bytes* out) const {
  if (padded && allZero(param, len)) len = 0;
  const uint8_t table = len ? param[0] : 0;
  switch (cmd) {
    case kCmdDbRrq:
    case kCmdUserTempRrq:
    case kCmdDataSetRrq:
      if (cmd == kCmdUserTempRrq && len >= 3 && !padded) {  // one template: PIN, finger
        const uint16_t pin = getU16(param);
        for (const auto& t : templates)
          if (t.pin == pin && t.finger == param[2]) {
            *out = t.data;
            return true;
          }
        return false;
      }
      if (cmd == kCmdUserTempRrq && len == 0) {
        *out = userTable();
        return true;
      }
      switch (table) {
        case 1:
          *out = attLogRecords(0, 0);
          return true;
        case 2: {
          const Bytes t = templateRecords(-1);
          out->clear();
          appendU32(*out, static_cast<uint32_t>(t.size()));
          out->insert(out->end(), t.begin(), t.end());
          return true;
        }
        case 4:
          *out = opLogRecords();
          return true;
        case 5:
          *out = userTable();
          return true;
        default:
          return false;
      }
    case kCmdAttLogRrq:
      if (len >= 8) {
        const uint32_t from = fromOldTime(getU32(param));
        *out = attLogRecords(from ? from : 1, getU32(param + 4));
      } else {
        *out = attLogRecords(0, 0);
      }
      return true;
    case kCmdOpLogRrq:
      *out = opLogRecords();
      return true;
    case 2012:
      if (len < 12) return false;
      *out = rangedOpLogRecords(getU32(param + 4), getU32(param + 8));
      return true;
    case 6: {  // one user's templates
      if (len < 2) return false;
      const Bytes t = templateRecords(getU16(param));
      out->clear();
      appendU32(*out, static_cast<uint32_t>(t.size()));
      out->insert(out->end(), t.begin(), t.end());
      return true;
    }
    case 1702: {  // a file by name
      const auto it = files.find(fieldText(param, len));
      if (it == files.end()) return false;
      *out = it->second;
      return true;
    }
    case 150: {  // a face: id (24), 0, index
      if (len < 26) return false;
      const std::string id = fieldText(param, 24);
      for (const auto& f : faces)
        if (f.userId == id && f.index == param[25]) {
          *out = f.data;
          return true;
        }
      return false;
    }
    case 86: {  // short keys
      Bytes r;
      for (const auto& kv : tables)
        if (kv.first.first == 85) r.insert(r.end(), kv.second.begin(), kv.second.end());
      out->clear();
      appendU32(*out, static_cast<uint32_t>(r.size()));
      out->insert(out->end(), r.begin(), r.end());
      return true;
    }
    case 35:
    case 36:
    case 37:  // attendance rules, departments, shifts: none kept
      out->assign(4, 0);
      return true;
    default:
      return false;
  }
}

// A reply `prepare` (CMD_PREPARE_DATA) followed by the blocks of `data` and a
// closing CMD_ACK_OK, with the block faults applied.
TermResp TerminalSim::Impl::blockStream(uint16_t replyId, uint16_t sessionId, const Bytes& data,
                                        const Bytes& prepare) {
  TermResp r;
  r.code = kCmdPrepareData;
  r.data = prepare;
  const size_t bs = std::max<size_t>(1, blockSize);
  std::vector<Bytes> blocks;
  for (size_t off = 0, i = 0; off < data.size(); off += bs, ++i) {
    const size_t n = std::min(bs, data.size() - off);
    blocks.push_back(
        buildPacket(kCmdData, static_cast<uint16_t>(i), replyId, data.data() + off, n));
  }
  if (!blocks.empty()) {
    const auto last = static_cast<int>(blocks.size()) - 1;
    if (damageCount > 0) {
      --damageCount;
      Bytes& b = blocks[static_cast<size_t>(std::min(damageIndex, last))];
      b.back() ^= 0x5A;  // the checksum no longer matches
    }
    if (skipCount > 0) {
      --skipCount;
      blocks.erase(blocks.begin() + std::min(skipIndex, last));
    }
    if (outOfOrder > 0) {
      --outOfOrder;
      std::reverse(blocks.begin(), blocks.end());
    }
  }
  if (disconnectAfter >= 0) {
    r.closeAfterStream = disconnectAfter;
    disconnectAfter = -1;
  }
  r.stream = std::move(blocks);
  r.stream.push_back(buildPacket(kAckOk, sessionId, replyId, nullptr, 0));
  return r;
}

TermResp TerminalSim::Impl::bulk(TermSession& s, const Header& h, const Bytes& d, bool* known) {
  *known = true;
  const uint16_t cmd = h.command;
  switch (cmd) {
    case kCmdPrepareData: {  // an upload announced
      if (d.size() < 4) return code(kAckError);
      const uint32_t n = getU32(d.data());
      if (n > kMaxUpload) return code(kAckError);
      s.uploading = true;
      s.uploadExpected = n;
      s.upload.clear();
      s.haveLastBlock = false;
      return code(kAckOk);
    }
    case kCmdData: {
      if (!s.uploading) return code(kAckError);
      // A block sent again with the same reply id replaces the last one.
      size_t at = s.upload.size();
      if (s.haveLastBlock && h.replyId == s.lastBlockReplyId) at = s.lastBlockOffset;
      if (at + d.size() > s.uploadExpected) return code(kAckError);
      s.upload.resize(at);
      s.upload.insert(s.upload.end(), d.begin(), d.end());
      s.haveLastBlock = true;
      s.lastBlockReplyId = h.replyId;
      s.lastBlockOffset = at;
      if (s.upload.size() == s.uploadExpected) lastUpload = s.upload;
      return code(kAckOk);
    }
    case kCmdQueryDataHash: {
      if (!s.uploading) return code(kAckError);
      TermResp r;
      appendU32(r.data, hashOut(s.upload));
      return r;
    }
    case kCmdFreeData:
      s.uploading = s.queryReady = s.largeReady = false;
      s.upload.clear();
      s.query.clear();
      s.large.clear();
      return code(kAckOk);
    case kCmdQueryData: {
      if (!buffered) return code(kAckUnknown);
      if (d.size() < 3 || d[0] != 1) return code(kAckError);
      Bytes full;
      if (!dataSet(getU16(&d[1]), d.data() + 3, d.size() - 3, true, &full)) return code(kAckError);
      bool compressed = false;
      s.query = full;
      if (full.size() >= compressThreshold) {
        Bytes z(lzoWorstCase(full.size()));
        size_t zn = 0;
        if (lzoCompress(full.data(), full.size(), z.data(), z.size(), &zn) == kLzoOk &&
            zn < full.size()) {
          z.resize(zn);
          s.query = std::move(z);
          compressed = true;
        }
      }
      s.queryReady = true;
      TermResp r;
      r.data.push_back(compressed ? 1 : 0);
      appendU32(r.data, static_cast<uint32_t>(s.query.size()));
      appendU32(r.data, static_cast<uint32_t>(full.size()));
      appendU32(r.data, hashOut(s.query));
      return r;
    }
    case kCmdReadData: {
      if (!s.queryReady || d.size() < 8) return code(kAckError);
      const uint64_t start = getU32(d.data()), len = getU32(&d[4]);
      if (start + len > s.query.size()) return code(kAckError);
      const Bytes part(s.query.begin() + static_cast<long>(start),
                       s.query.begin() + static_cast<long>(start + len));
      if (len <= blockSize) {  // fits one packet: the range comes inline
        TermResp r;
        r.code = kCmdData;
        r.data = part;
        return r;
      }
      Bytes prep;
      appendU32(prep, static_cast<uint32_t>(len));
      appendU32(prep, static_cast<uint32_t>(blockSize));
      return blockStream(h.replyId, s.id, part, prep);
    }
    case kCmdLargeProbe:
      return code(largeTemplates ? kAckOk : kAckError);
    case kCmdLargeBegin: {
      if (!largeTemplates) return code(kAckError);
      s.large = templateRecords(-1);
      s.largeReady = true;
      TermResp r;
      appendU32(r.data, static_cast<uint32_t>(s.large.size()));
      return r;
    }
    case kCmdLargeRead: {
      if (!s.largeReady || d.size() < 8) return code(kAckError);
      const uint64_t start = getU32(d.data()), len = getU32(&d[4]);
      if (start + len > s.large.size()) return code(kAckError);
      const Bytes part(s.large.begin() + static_cast<long>(start),
                       s.large.begin() + static_cast<long>(start + len));
      Bytes prep;
      appendU32(prep, static_cast<uint32_t>(len));
      appendU16(prep, packetChecksum(part.data(), part.size()));
      return blockStream(h.replyId, s.id, part, prep);
    }
    case kCmdLargeEnd:
      s.largeReady = false;
      s.large.clear();
      return code(kAckOk);
    case kCmdDataSetEnd:
      return code(kAckOk);
    case 110: {  // apply the uploaded data
      if (d.size() < 4 || !s.uploading || s.upload.size() != s.uploadExpected)
        return code(kAckError);
      const uint32_t kind = getU32(d.data());
      if (kind == 12) {  // batch update of users and templates
        if (!applyBatch(s.upload)) return code(kAckError);
      }
      std::string name =
          d.size() > 8 || (d.size() > 4 && d[4] >= 0x20) ? fieldText(&d[4], d.size() - 4) : "";
      if (name.empty())
        name = kind == 2 ? "firmware" : kind == 7 ? "restore" : kind == 12 ? "batch" : "update";
      files[name] = s.upload;
      return code(kAckOk);
    }
    default:
      break;
  }
  // Direct reads: the data set announced and sent in blocks.
  const bool alg10 = options.count("~XQFPVersion") && options.at("~XQFPVersion") == "10";
  if (cmd == kCmdUserTempRrq && d.size() >= 3 && !alg10) {
    *known = false;  // a single template answered inline (templateCommand)
    return TermResp();
  }
  static const uint16_t kDirect[] = {kCmdDbRrq,
                                     kCmdUserTempRrq,
                                     kCmdAttLogRrq,
                                     kCmdOpLogRrq,
                                     kCmdDataSetRrq,
                                     2012,
                                     6,
                                     1702,
                                     150,
                                     86,
                                     35,
                                     36,
                                     37};
  if (std::find(std::begin(kDirect), std::end(kDirect), cmd) == std::end(kDirect)) {
    *known = false;
    return TermResp();
  }
  Bytes set;
  if (!dataSet(cmd, d.data(), d.size(), false, &set)) return code(kAckError);
  Bytes prep;
  appendU32(prep, static_cast<uint32_t>(set.size()));
  appendU32(prep, static_cast<uint32_t>(blockSize));
  return blockStream(h.replyId, s.id, set, prep);
}

}  // namespace ovx::sim
