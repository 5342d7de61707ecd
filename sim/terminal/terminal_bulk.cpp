// Bulk transfers, terminal side: data sets answered by CMD_PREPARE_DATA and
// numbered CMD_DATA blocks (direct method), buffered copies with LZO1X-1 and
// their hash (CMD_QUERY_DATA, CMD_READ_DATA, CMD_FREE_DATA), uploads
// (CMD_PREPARE_DATA, CMD_DATA, CMD_QUERY_DATA_HASH) and the piece-by-piece
// read of the template set (2017-2019).
#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>

#include "terminal_state.h"
#include "terminal_time.h"

namespace ovx::sim {

using namespace term;
using Impl = TerminalSim::Impl;

namespace {

// The limit is 67,108,864 bytes; an announcement of exactly that size is accepted, and one byte
// more is refused before the session's upload state is touched.
constexpr uint32_t kMaxUpload = 64u << 20;

bool allZero(const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (p[i]) return false;
  return true;
}

TermResp code(uint16_t c) {
  return replyCode(c);
}

// The device time of an older-form time parameter.
uint32_t fromOldTime(uint32_t v) {
  return encodeDeviceTime(decodeOldDeviceTime(static_cast<int32_t>(v)));
}

}  // namespace

// The data set a read command names. `padded`: the parameters came through
// CMD_QUERY_DATA, zero-padded to 8 bytes, so all zeros means none.
SharedBytes TerminalSim::Impl::dataSet(uint16_t cmd, const uint8_t* param, size_t len,
                                       bool padded) const {
  if (cmd == 1702) {  // a file by name: the stored set itself, not a copy
    const auto it = files.files.find(fieldText(param, len));
    return it == files.files.end() ? nullptr : it->second;
  }
  if (const DataSetFn* f = commands.findDataSet(cmd)) return (*f)(*this, param, len);
  if (SharedBytes logSet = logDataSet(cmd, param, len, padded)) return logSet;
  Bytes set;
  if (!recordSet(cmd, param, len, padded, &set)) return nullptr;
  return std::make_shared<const Bytes>(std::move(set));
}

// The data sets built from the records.
bool TerminalSim::Impl::recordSet(uint16_t cmd, const uint8_t* param, size_t len, bool padded,
                                  Bytes* out) const {
  if (padded && allZero(param, len)) len = 0;
  const uint8_t table = len ? param[0] : 0;
  switch (cmd) {
    case kCmdDbRrq:
    case kCmdUserTempRrq:
    case kCmdDataSetRrq:
      if (cmd == kCmdUserTempRrq && len >= 3 && !padded) {  // one template: PIN, finger
        const uint16_t pin = getU16(param);
        const TerminalTemplate* t = prints.find(pin, param[2]);
        if (t == nullptr) return false;
        *out = t->data;
        return true;
      }
      if (cmd == kCmdUserTempRrq && len == 0) {
        *out = people.table();
        return true;
      }
      switch (table) {
        case 1:
          *out = logs.attRecords(people, 0, 0);
          return true;
        case 2: {
          const Bytes t = prints.records(-1);
          out->clear();
          appendU32(*out, static_cast<uint32_t>(t.size()));
          out->insert(out->end(), t.begin(), t.end());
          return true;
        }
        case 4:
          *out = logs.opRecords(people);
          return true;
        case 5:
          *out = people.table();
          return true;
        default:
          return false;
      }
    case kCmdAttLogRrq:
      if (len >= 8) {
        const uint32_t from = fromOldTime(getU32(param));
        *out = logs.attRecords(people, from ? from : 1, getU32(param + 4));
      } else {
        *out = logs.attRecords(people, 0, 0);
      }
      return true;
    case kCmdOpLogRrq:
      *out = logs.opRecords(people);
      return true;
    case 2012:
      if (len < 12) return false;
      *out = logs.rangedOpRecords(getU32(param + 4), getU32(param + 8));
      return true;
    case 6: {  // one user's templates
      if (len < 2) return false;
      const Bytes t = prints.records(getU16(param));
      out->clear();
      appendU32(*out, static_cast<uint32_t>(t.size()));
      out->insert(out->end(), t.begin(), t.end());
      return true;
    }
    case 150: {  // a face: id (24), 0, index
      if (len < 26) return false;
      const std::string id = fieldText(param, 24);
      for (const auto& f : people.faces)
        if (f.userId == id && f.index == param[25]) {
          *out = f.data;
          return true;
        }
      return false;
    }
    case 86: {  // short keys
      Bytes r;
      for (const auto& kv : tables.records)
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

Bytes TermPacketOut::whole() const {
  if (!isSlice()) return bytes;
  Bytes b(size());
  std::memcpy(b.data(), header, kHeaderSize);
  if (length) std::memcpy(b.data() + kHeaderSize, source->data() + offset, length);
  return b;
}

const std::vector<uint32_t>& BulkCache::sumsOf(const SharedBytes& data, size_t offset,
                                               size_t length, size_t bs) {
  for (const auto& c : sums)
    if (c.source == data && c.offset == offset && c.length == length && c.blockSize == bs)
      return c.sums;
  BlockSums c;
  c.source = data;
  c.offset = offset;
  c.length = length;
  c.blockSize = bs;
  for (size_t off = 0; off < length; off += bs)
    c.sums.push_back(onesSum(data->data() + offset + off, std::min(bs, length - off)));
  // Enough for every range of a buffered read of a large set.
  if (sums.size() >= 256) sums.pop_front();
  sums.push_back(std::move(c));
  return sums.back().sums;
}

// A reply `prepare` (CMD_PREPARE_DATA) followed by the blocks of
// `length` bytes of `data` at `offset` and a closing CMD_ACK_OK, with the
// block faults applied. The blocks refer to `data`; only a damaged one is
// copied.
TermResp TerminalSim::Impl::blockStream(uint16_t replyId, uint16_t sessionId,
                                        const SharedBytes& data, size_t offset, size_t length,
                                        const Bytes& prepare) {
  TermResp r;
  r.code = kCmdPrepareData;
  r.data = prepare;
  const size_t bs = std::max<size_t>(1, blockSize);
  const std::vector<uint32_t>& sums = bulkCache.sumsOf(data, offset, length, bs);
  std::vector<TermPacketOut> blocks;
  blocks.reserve(sums.size() + 1);
  for (size_t off = 0, i = 0; off < length; off += bs, ++i) {
    TermPacketOut b;
    b.source = data;
    b.offset = offset + off;
    b.length = std::min(bs, length - off);
    const auto index = static_cast<uint16_t>(i);
    putU16(&b.header[0], kCmdData);
    putU16(&b.header[4], index);
    putU16(&b.header[6], replyId);
    uint32_t sum = sums[i] + kCmdData + index + replyId;
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    putU16(&b.header[2], static_cast<uint16_t>(~sum));
    blocks.push_back(std::move(b));
  }
  r.stream = std::move(blocks);
  r.stream.emplace_back(buildPacket(kAckOk, sessionId, replyId, nullptr, 0));
  return r;
}

// The buffered copy of `full`: LZO1X-1 when at least the threshold and
// smaller for it, else the set itself; made once per unchanged set.
const BulkCache::PreparedCopy& BulkCache::copyOf(const SharedBytes& full, size_t threshold) {
  for (const auto& c : copies)
    if (c.threshold == threshold &&
        (c.source == full || *c.source == *full))  // a record set is made anew each time
      return c;
  PreparedCopy c;
  c.source = full;
  c.threshold = threshold;
  c.copy = full;
  if (full->size() >= threshold) {
    Bytes z;
    if (lzoCompress(full->data(), full->size(), &z) && z.size() < full->size()) {
      c.copy = std::make_shared<const Bytes>(std::move(z));
      c.compressed = true;
    }
  }
  c.hash = dataHash(c.copy->data(), c.copy->size());
  if (copies.size() >= 4) copies.pop_front();
  copies.push_back(std::move(c));
  return copies.back();
}

void UploadState::begin(uint32_t n) {
  active = true;
  expected = n;
  data.clear();
  haveLastBlock = false;
}

void UploadState::clear() {
  active = false;
  expected = 0;
  data.clear();
  haveLastBlock = false;
}

namespace {

TermResp prepareUpload(Impl&, Request& q) {  // an upload announced
  if (q.d.size() < 4) return code(kAckError);
  const uint32_t n = getU32(q.d.data());
  if (n > kMaxUpload) return code(kAckError);
  q.s.upload.begin(n);
  return code(kAckOk);
}

TermResp uploadBlock(Impl& m, Request& q) {
  UploadState& up = q.s.upload;
  if (!up.active) return code(kAckError);
  // A block sent again with the same reply id replaces the last one.
  size_t at = up.data.size();
  if (up.haveLastBlock && q.h.replyId == up.lastBlockReplyId) at = up.lastBlockOffset;
  if (at + q.d.size() > up.expected) return code(kAckError);
  up.data.resize(at);
  up.data.insert(up.data.end(), q.d.begin(), q.d.end());
  up.haveLastBlock = true;
  up.lastBlockReplyId = q.h.replyId;
  up.lastBlockOffset = at;
  if (up.data.size() == up.expected) m.files.lastUpload = up.data;
  return code(kAckOk);
}

TermResp uploadHash(Impl&, Request& q) {
  if (!q.s.upload.active) return code(kAckError);
  TermResp r;
  appendU32(r.data, dataHash(q.s.upload.data.data(), q.s.upload.data.size()));
  return r;
}

TermResp freeData(Impl&, Request& q) {
  q.s.upload.clear();
  q.s.query.reset();
  q.s.large.reset();
  return code(kAckOk);
}

TermResp queryData(Impl& m, Request& q) {
  if (!m.buffered) return code(kAckUnknown);
  const Bytes& d = q.d;
  if (d.size() < 3 || d[0] != 1) return code(kAckError);
  const SharedBytes full = m.dataSet(getU16(&d[1]), d.data() + 3, d.size() - 3, true);
  if (!full) return code(kAckError);
  const BulkCache::PreparedCopy& c = m.bulkCache.copyOf(full, m.compressThreshold);
  q.s.query = c.copy;
  TermResp r;
  r.data.push_back(c.compressed ? 1 : 0);
  appendU32(r.data, static_cast<uint32_t>(c.copy->size()));
  appendU32(r.data, static_cast<uint32_t>(full->size()));
  appendU32(r.data, c.hash);
  return r;
}

TermResp readRange(Impl& m, Request& q) {
  const Bytes& d = q.d;
  if (!q.s.query || d.size() < 8) return code(kAckError);
  const uint64_t start = getU32(d.data()), len = getU32(&d[4]);
  if (start + len > q.s.query->size()) return code(kAckError);
  if (len <= m.blockSize) {  // fits one packet: the range comes inline
    TermResp r;
    r.code = kCmdData;
    r.data.assign(q.s.query->begin() + static_cast<long>(start),
                  q.s.query->begin() + static_cast<long>(start + len));
    return r;
  }
  Bytes prep;
  appendU32(prep, static_cast<uint32_t>(len));
  appendU32(prep, static_cast<uint32_t>(m.blockSize));
  return m.blockStream(q.h.replyId, q.s.id, q.s.query, start, len, prep);
}

TermResp largeBegin(Impl& m, Request& q) {
  if (!m.largeTemplates) return code(kAckError);
  q.s.large = std::make_shared<const Bytes>(m.prints.records(-1));
  TermResp r;
  appendU32(r.data, static_cast<uint32_t>(q.s.large->size()));
  return r;
}

TermResp largeRead(Impl& m, Request& q) {
  const Bytes& d = q.d;
  if (!q.s.large || d.size() < 8) return code(kAckError);
  const uint64_t start = getU32(d.data()), len = getU32(&d[4]);
  if (start + len > q.s.large->size()) return code(kAckError);
  Bytes prep;
  appendU32(prep, static_cast<uint32_t>(len));
  appendU16(prep, packetChecksum(q.s.large->data() + start, len));
  return m.blockStream(q.h.replyId, q.s.id, q.s.large, start, len, prep);
}

TermResp applyUpload(Impl& m, Request& q) {  // apply the uploaded data
  const Bytes& d = q.d;
  const UploadState& up = q.s.upload;
  if (d.size() < 4 || !up.active || up.data.size() != up.expected) return code(kAckError);
  const uint32_t kind = getU32(d.data());
  if (kind == 12) {  // batch update of users and templates
    if (!m.applyBatch(up.data)) return code(kAckError);
  }
  std::string name =
      d.size() > 8 || (d.size() > 4 && d[4] >= 0x20) ? fieldText(&d[4], d.size() - 4) : "";
  if (name.empty())
    name = kind == 2 ? "firmware" : kind == 7 ? "restore" : kind == 12 ? "batch" : "update";
  m.files.files[name] = std::make_shared<const Bytes>(up.data);
  return code(kAckOk);
}

// Direct reads: the data set announced and sent in blocks.
TermResp directRead(Impl& m, Request& q) {
  const SharedBytes set = m.dataSet(q.command(), q.d.data(), q.d.size(), false);
  if (!set) return code(kAckError);
  Bytes prep;
  appendU32(prep, static_cast<uint32_t>(set->size()));
  appendU32(prep, static_cast<uint32_t>(m.blockSize));
  return m.blockStream(q.h.replyId, q.s.id, set, 0, set->size(), prep);
}

}  // namespace

void addBulkCommands(CommandTable& t) {
  t.add(kCmdPrepareData, prepareUpload);
  t.add(kCmdData, uploadBlock);
  t.add(kCmdQueryDataHash, uploadHash);
  t.add(kCmdFreeData, freeData);
  t.add(kCmdQueryData, queryData);
  t.add(kCmdReadData, readRange);
  t.add(kCmdLargeProbe,
        [](Impl& m, Request&) { return code(m.largeTemplates ? kAckOk : kAckError); });
  t.add(kCmdLargeBegin, largeBegin);
  t.add(kCmdLargeRead, largeRead);
  t.add(kCmdLargeEnd, [](Impl&, Request& q) {
    q.s.large.reset();
    return code(kAckOk);
  });
  t.add(kCmdDataSetEnd, [](Impl&, Request&) { return code(kAckOk); });
  t.add(110, applyUpload);
  for (uint16_t c :
       std::initializer_list<uint16_t>{kCmdDbRrq, kCmdAttLogRrq, kCmdOpLogRrq, kCmdDataSetRrq, 2012,
                                       6, 1702, 150, 86, 35, 36, 37})
    t.add(c, directRead);
  // Command 9: PIN and finger read one template inline, except on terminals
  // of algorithm 10, which send it as a set; otherwise the user set.
  t.add(kCmdUserTempRrq, [](Impl& m, Request& q) {
    if (q.d.size() >= 3 && !m.device.algorithm10()) return readSingleTemplate(m, q);
    return directRead(m, q);
  });
}

}  // namespace ovx::sim
