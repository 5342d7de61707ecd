// Bulk transfers, terminal side: data sets answered by CMD_PREPARE_DATA and
// numbered CMD_DATA blocks (direct method), buffered copies with LZO1X-1 and
// their hash (CMD_QUERY_DATA, CMD_READ_DATA, CMD_FREE_DATA), uploads
// (CMD_PREPARE_DATA, CMD_DATA, CMD_QUERY_DATA_HASH) and the piece-by-piece
// read of the template set (2017-2019).
#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>

#include "runtime/devtime.h"
#include "runtime/lzo_buffer.h"
#include "terminal_state.h"

namespace ovx::sim {

using namespace term;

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
  TermResp r;
  r.code = c;
  return r;
}

// The device time of an older-form time parameter.
uint32_t fromOldTime(uint32_t v) {
  std::tm tm{};
  oldDecodeDevTime(static_cast<int32_t>(v), tm);
  // The two helpers count months differently: the decoded month has to go up by one before
  // encodeDevTime takes it, or each converted time would land a month early.
  tm.tm_mon += 1;
  return encodeDevTime(tm);
}

}  // namespace

uint32_t TerminalSim::Impl::hashOut(const Bytes& b) {
  return faultHash(dataHash(b.data(), b.size()));
}

// A hash as sent: made wrong while the fault lasts.
uint32_t TerminalSim::Impl::faultHash(uint32_t h) {
  // Each hash sent uses up one count, whether it comes from hashOut or straight from the buffered
  // query. The result differs from h for every input: 0xFEFFFE, for example, becomes 0.
  if (wrongHashCount > 0) {
    --wrongHashCount;
    h = (h + 1) % 0xFEFFFFu;
  }
  return h;
}

// The data set a read command names. `padded`: the parameters came through
// CMD_QUERY_DATA, zero-padded to 8 bytes, so all zeros means none.
SharedBytes TerminalSim::Impl::dataSet(uint16_t cmd, const uint8_t* param, size_t len,
                                       bool padded) const {
  if (cmd == 1702) {  // a file by name: the stored set itself, not a copy
    // Handing out the stored pointer lets sumsOf, which compares pointers, find its sums again
    // when the same file is read twice. An unknown name gives null, which bulk answers with
    // kAckError.
    const auto it = files.find(fieldText(param, len));
    return it == files.end() ? nullptr : it->second;
  }
  Bytes set;
  if (!recordSet(cmd, param, len, padded, &set)) return nullptr;
  return std::make_shared<const Bytes>(std::move(set));
}

// The data sets built from the records.
bool TerminalSim::Impl::recordSet(uint16_t cmd, const uint8_t* param, size_t len, bool padded,
                                  Bytes* out) const {
  // Without this, eight zero bytes of padding would pass the len >= 8 test of the attendance log
  // below and be read as a time range instead of a request for the whole log.
  if (padded && allZero(param, len)) len = 0;
  const uint8_t table = len ? param[0] : 0;
  switch (cmd) {
    case kCmdDbRrq:
    case kCmdUserTempRrq:
    case kCmdDataSetRrq:
      // Only unpadded parameters can name one template, because padding makes the length useless
      // for telling the forms apart. The PIN is in bytes 0 and 1, the finger in byte 2; no match
      // is a failure, not an empty set.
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
          // The prefix counts the template records alone, not its own four bytes: 100 bytes of
          // records give a set of 104 bytes that starts with the number 100.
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
        // A converted start of 0 is raised to 1, so a request with a range stays distinct from the
        // call with 0, 0 that stands for no range.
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
    case 150: {  // a face: id (24), 0, index
      // The index sits in byte 25, so 26 bytes are the least that can be read; byte 24 is not
      // looked at.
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
      // Four zero bytes are a length prefix of 0, so the read succeeds with an empty set rather
      // than ending in an error.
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

// Sums cover the data of each block without its header, so one cached list serves replies with any
// reply id. An entry holds its source, which keeps the buffer alive and its address from being
// reused by another set. 2500 bytes in blocks of 1000 give three sums, the last over 500 bytes.
// The returned reference is good only until the entry is pushed out by later calls.
const std::vector<uint32_t>& TerminalSim::Impl::sumsOf(const SharedBytes& data, size_t offset,
                                                       size_t length, size_t bs) {
  for (const auto& c : blockSums)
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
  if (blockSums.size() >= 256) blockSums.pop_front();
  blockSums.push_back(std::move(c));
  return blockSums.back().sums;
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
  // A block size of 0 would keep the loops here and in sumsOf from advancing, so it is raised to
  // 1.
  const size_t bs = std::max<size_t>(1, blockSize);
  const std::vector<uint32_t>& sums = sumsOf(data, offset, length, bs);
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
    // The header words are added to the cached data sum, then carries are folded back until 16
    // bits remain. One round may not be enough: 0x2FFFF folds to 0x10001, then to 0x0002, and the
    // field gets the complement, 0xFFFD.
    uint32_t sum = sums[i] + kCmdData + index + replyId;
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    putU16(&b.header[2], static_cast<uint16_t>(~sum));
    blocks.push_back(std::move(b));
  }
  // The faults run in a fixed order: damage, skip, reverse. With equal indexes the damaged block
  // is therefore the one left out. An index past the end hits the last block, so index 9 of three
  // blocks means block 2. A stream without blocks uses up no fault.
  if (!blocks.empty()) {
    const auto last = static_cast<int>(blocks.size()) - 1;
    if (damageCount > 0) {
      --damageCount;
      TermPacketOut& b = blocks[static_cast<size_t>(std::min(damageIndex, last))];
      // The slice refers to bytes shared with the stored set and the caches, so the block gets its
      // own copy first; changing the source would spoil later reads as well.
      b = TermPacketOut(b.whole());
      b.bytes.back() ^= 0x5A;  // the checksum no longer matches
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
  // The closing packet is added after the faults, so it stays last and intact even when the blocks
  // before it are reversed.
  r.stream.emplace_back(buildPacket(kAckOk, sessionId, replyId, nullptr, 0));
  return r;
}

// The buffered copy of `full`: LZO1X-1 when at least the threshold and
// smaller for it, else the set itself; made once per unchanged set.
const TerminalSim::Impl::PreparedCopy& TerminalSim::Impl::preparedCopy(const SharedBytes& full) {
  // The pointer test comes first and spares comparing contents. A match by content returns the
  // earlier copy object, so an unchanged record set also finds its block sums again in sumsOf.
  for (const auto& c : preparedCopies)
    if (c.threshold == compressThreshold &&
        (c.source == full || *c.source == *full))  // a record set is made anew each time
      return c;
  PreparedCopy c;
  c.source = full;
  c.threshold = compressThreshold;
  c.copy = full;
  if (full->size() >= compressThreshold) {
    // LZO can make data that does not compress larger than its input, so the buffer is sized for
    // the worst case and the result is kept only if it is smaller.
    Bytes z(lzoWorstCase(full->size()));
    size_t zn = 0;
    if (lzoCompress(full->data(), full->size(), z.data(), z.size(), &zn) == kLzoOk &&
        zn < full->size()) {
      z.resize(zn);
      c.copy = std::make_shared<const Bytes>(std::move(z));
      c.compressed = true;
    }
  }
  // The hash covers the bytes that will travel, which are the compressed ones when compression was
  // kept.
  c.hash = dataHash(c.copy->data(), c.copy->size());
  if (preparedCopies.size() >= 4) preparedCopies.pop_front();
  preparedCopies.push_back(std::move(c));
  return preparedCopies.back();
}

// Commands that work on session state are answered in the switch, and plain reads fall through to
// the direct transfer below. When known comes back false, the returned reply is empty and the
// command is left to the caller.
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
      // With 1000-byte blocks, a second block resent under the same reply id goes back to offset
      // 1000, is cut off and appended again, so the upload stays at 2000 bytes. The size check
      // runs before the cut, so a refused block leaves the buffer as it was.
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
      // This ends uploads as well as reads, so command 110 has to come before it: afterwards
      // uploading is false and 110 is refused.
      s.uploading = s.queryReady = s.largeReady = false;
      s.upload.clear();
      s.query.reset();
      s.large.reset();
      return code(kAckOk);
    case kCmdQueryData: {
      if (!buffered) return code(kAckUnknown);
      if (d.size() < 3 || d[0] != 1) return code(kAckError);
      const SharedBytes full = dataSet(getU16(&d[1]), d.data() + 3, d.size() - 3, true);
      if (!full) return code(kAckError);
      const PreparedCopy& c = preparedCopy(full);
      // The session shares ownership of the copy, so it stays readable after preparedCopies drops
      // the entry. Read offsets count in this copy, compressed or not, and not in the full set.
      s.query = c.copy;
      s.queryReady = true;
      TermResp r;
      r.data.push_back(c.compressed ? 1 : 0);
      appendU32(r.data, static_cast<uint32_t>(c.copy->size()));
      appendU32(r.data, static_cast<uint32_t>(full->size()));
      appendU32(r.data, faultHash(c.hash));
      return r;
    }
    case kCmdReadData: {
      if (!s.queryReady || d.size() < 8) return code(kAckError);
      // The sum is taken in 64 bits, because in 32 bits a start of 0xFFFFFFFF with a length of 2
      // would wrap to 1 and pass the range check.
      const uint64_t start = getU32(d.data()), len = getU32(&d[4]);
      if (start + len > s.query->size()) return code(kAckError);
      if (len <= blockSize) {  // fits one packet: the range comes inline
        TermResp r;
        r.code = kCmdData;
        r.data.assign(s.query->begin() + static_cast<long>(start),
                      s.query->begin() + static_cast<long>(start + len));
        return r;
      }
      Bytes prep;
      appendU32(prep, static_cast<uint32_t>(len));
      appendU32(prep, static_cast<uint32_t>(blockSize));
      return blockStream(h.replyId, s.id, s.query, start, len, prep);
    }
    case kCmdLargeProbe:
      return code(largeTemplates ? kAckOk : kAckError);
    case kCmdLargeBegin: {
      if (!largeTemplates) return code(kAckError);
      // The set is fixed here for the session, so pieces read later fit together even if templates
      // change in between. It has no length prefix; the size goes in the reply instead.
      s.large = std::make_shared<const Bytes>(templateRecords(-1));
      s.largeReady = true;
      TermResp r;
      appendU32(r.data, static_cast<uint32_t>(s.large->size()));
      return r;
    }
    case kCmdLargeRead: {
      if (!s.largeReady || d.size() < 8) return code(kAckError);
      const uint64_t start = getU32(d.data()), len = getU32(&d[4]);
      if (start + len > s.large->size()) return code(kAckError);
      Bytes prep;
      appendU32(prep, static_cast<uint32_t>(len));
      // Here the second value is a checksum over the whole requested range, where the buffered
      // read announces its block size.
      appendU16(prep, packetChecksum(s.large->data() + start, len));
      return blockStream(h.replyId, s.id, s.large, start, len, prep);
    }
    case kCmdLargeEnd:
      s.largeReady = false;
      s.large.reset();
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
      // Up to four bytes after the kind count as a name only if the first is at least 0x20. Kind 2
      // followed by four zero bytes thus has no name and is stored as "firmware".
      std::string name =
          d.size() > 8 || (d.size() > 4 && d[4] >= 0x20) ? fieldText(&d[4], d.size() - 4) : "";
      if (name.empty())
        name = kind == 2 ? "firmware" : kind == 7 ? "restore" : kind == 12 ? "batch" : "update";
      // A new buffer replaces the entry, so a read still holding the old one under this name keeps
      // its bytes.
      files[name] = std::make_shared<const Bytes>(s.upload);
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
  // This check separates commands meant for others, reported through known, from listed reads
  // whose data set cannot be built, which end in kAckError.
  if (std::find(std::begin(kDirect), std::end(kDirect), cmd) == std::end(kDirect)) {
    *known = false;
    return TermResp();
  }
  const SharedBytes set = dataSet(cmd, d.data(), d.size(), false);
  if (!set) return code(kAckError);
  Bytes prep;
  appendU32(prep, static_cast<uint32_t>(set->size()));
  appendU32(prep, static_cast<uint32_t>(blockSize));
  return blockStream(h.replyId, s.id, set, 0, set->size(), prep);
}

}  // namespace ovx::sim
