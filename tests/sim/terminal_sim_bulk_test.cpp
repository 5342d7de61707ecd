// Bulk transfers of the terminal simulator: the direct method with its
// block faults, the buffered method with LZO and the hash, uploads and the
// piece-by-piece template read.
#include <memory>

#include "terminal_link_fixture.h"

namespace ovx::test::term {
namespace {

// Drives the simulator's large transfers over a TCP link and compares the reassembled bytes with
// expected tables. Every test starts with 32-byte blocks and a connected peer, so even the 88-byte
// user table spans several blocks. Direct reads go through readBlocks; buffered reads prepare a
// copy, fetch it in ranges and check its hash; uploads announce a size, send data and are applied
// by a further command before the buffer is freed. Faults are armed on the shared sim just before
// the transfer they should hit.
class BulkTcp : public TerminalFixture {
 protected:
  void SetUp() override {
    TerminalFixture::SetUp();
    sim.setBlockSize(32);
    reconnect();
  }
  void reconnect() {
    p = std::make_unique<TermPeer>(false, sim.tcpPort());
    ASSERT_EQ(p->connect().cmd, kOk);
  }
  std::unique_ptr<TermPeer> p;
};

TEST_F(BulkTcp, DirectReadOfTheUserTable) {
  BlockRead r = p->readBlocks(9, {5});
  ASSERT_EQ(r.first.cmd, kPrepare);
  // The total is the 4-byte length word plus three 28-byte records, which 32-byte blocks split
  // into 32, 32 and 24. The length word itself holds 84, as it does not count its own four bytes.
  EXPECT_EQ(r.total, 4u + 3 * 28);
  EXPECT_EQ(r.blockSize, 32u);
  EXPECT_EQ(r.blocks.size(), 3u);
  EXPECT_TRUE(r.allBlocks);
  EXPECT_EQ(r.end.cmd, kOk);
  for (size_t i = 0; i < r.blocks.size(); ++i) EXPECT_EQ(r.blocks[i].sid, i);
  ASSERT_EQ(r.data.size(), 88u);
  EXPECT_EQ(rd32(r.data.data()), 84u);
  // Little-endian fields: PIN 1 in front, the name from byte 8, card 0x1092 from byte 16 and 0x3E9
  // = 1001 at the end. The name fills its eight bytes, so no zero follows it.
  const Bytes alice = {1,   0,   14,   '1',  '2', '3', 0, 0, 'A', 'l', 'i',  'c',  'e', ' ',
                       'A', 'd', 0x92, 0x10, 0,   0,   0, 1, 0,   0,   0xE9, 0x03, 0,   0};
  EXPECT_EQ(Bytes(r.data.begin() + 4, r.data.begin() + 32), alice);
}

TEST_F(BulkTcp, BlockFaults) {
  const Bytes good = p->readBlocks(9, {5}).data;
  ASSERT_EQ(good.size(), 88u);

  // The three blocks now arrive as 2, 1, 0. Each carries its index in the sid field, and the
  // reader must use that and not the order of arrival.
  sim.blocksOutOfOrder(1);
  BlockRead r = p->readBlocks(9, {5});
  ASSERT_EQ(r.blocks.size(), 3u);
  EXPECT_EQ(r.blocks[0].sid, 2);
  EXPECT_EQ(r.blocks[2].sid, 0);
  EXPECT_TRUE(r.allBlocks);
  EXPECT_EQ(r.data, good) << "blocks are placed by their index";

  sim.skipBlock(1);
  r = p->readBlocks(9, {5});
  ASSERT_EQ(r.blocks.size(), 2u);
  EXPECT_EQ(r.blocks[0].sid, 0);
  EXPECT_EQ(r.blocks[1].sid, 2);
  EXPECT_FALSE(r.allBlocks);

  sim.damageBlock(0);
  r = p->readBlocks(9, {5});
  ASSERT_EQ(r.blocks.size(), 3u);
  EXPECT_FALSE(r.blocks[0].checksumOk);
  EXPECT_TRUE(r.blocks[1].checksumOk);
  EXPECT_FALSE(r.allBlocks);

  // The faults were for one transfer each.
  r = p->readBlocks(9, {5});
  EXPECT_TRUE(r.allBlocks);
  EXPECT_EQ(r.data, good);
}

TEST_F(BulkTcp, DisconnectMidTransfer) {
  // The link drops after two of the three blocks, so the closing reply is missing; the 1000 ms
  // limit keeps the wait for it short.
  sim.disconnectMidTransfer(2);
  BlockRead r = p->readBlocks(9, {5}, 1000);
  EXPECT_EQ(r.first.cmd, kPrepare);
  EXPECT_EQ(r.blocks.size(), 2u);
  EXPECT_FALSE(r.end.got);
  EXPECT_TRUE(p->closedByTerminal(1000));
  reconnect();  // the terminal takes new links
  EXPECT_TRUE(p->readBlocks(9, {5}).allBlocks);
}

TEST_F(BulkTcp, UnknownDataSetsAreRefused) {
  EXPECT_EQ(p->exchange(7, {9}).cmd, kError);              // no such table
  EXPECT_EQ(p->exchange(1702, cstr("nope")).cmd, kError);  // no such file
  EXPECT_EQ(p->exchange(kRead, cat(le32(0), le32(4))).cmd, kError) << "no prepared copy";
}

TEST_F(BulkTcp, BufferedReadWithLzoAndHash) {
  // A short attendance record holds the gap to the previous punch in ten bits, at most 1023
  // seconds, so steps of 3000 seconds force the 8-byte form with a full time.
  for (int i = 0; i < 400; ++i) {
    ovx::sim::TerminalAttLog l;
    l.pin = static_cast<uint16_t>(1 + i % 3);
    l.time = 849000000u + static_cast<uint32_t>(i) * 3000u;  // long records, 3000 s apart
    l.codeA = 1;
    sim.addAttLog(l);
  }
  sim.setBlockSize(1024);
  sim.setCompressThreshold(256);
  const BlockRead direct = p->readBlocks(13, {});
  ASSERT_TRUE(direct.allBlocks);
  // A length word of 4, then 402 long records (the 400 added and two of the fixture's) and one
  // short record of 4 bytes: 3224 in all.
  ASSERT_EQ(direct.data.size(), 4u + 402 * 8 + 4) << "one short record among the fixture's";

  for (size_t range : {size_t{700}, size_t{1500}}) {  // inline ranges, and ranges in blocks
    Bytes data;
    Pkt q;
    std::string why;
    ASSERT_TRUE(p->readBuffered(13, {}, range, &data, &q, &why)) << why;
    // The query's answer starts with a compression flag, followed by three little-endian words:
    // the size of the copy at byte 1, the plain size at byte 5 and the hash at byte 9.
    EXPECT_EQ(q.data[0], 1) << "compressed";
    EXPECT_LT(rd32(&q.data[1]), rd32(&q.data[5]));
    EXPECT_EQ(rd32(&q.data[5]), direct.data.size());
    EXPECT_EQ(data, direct.data);
  }

  // Below the threshold the copy goes plain, its hash over the plain bytes.
  sim.setCompressThreshold(1u << 20);
  Bytes data;
  Pkt q;
  std::string why;
  ASSERT_TRUE(p->readBuffered(13, {}, 2000, &data, &q, &why)) << why;
  EXPECT_EQ(q.data[0], 0);
  EXPECT_EQ(rd32(&q.data[9]), refHash(direct.data));
  EXPECT_EQ(data, direct.data);
}

TEST_F(BulkTcp, BufferedReadFaults) {
  Bytes data;
  Pkt q;
  std::string why;
  sim.wrongHash(1);
  EXPECT_FALSE(p->readBuffered(9, {5}, 4096, &data, &q, &why));
  EXPECT_EQ(why, "hash mismatch");
  EXPECT_EQ(p->exchange(kFree).cmd, kOk);
  EXPECT_TRUE(p->readBuffered(9, {5}, 4096, &data, &q, &why)) << why;
  EXPECT_EQ(data.size(), 88u);

  // A range past the copy is refused.
  ASSERT_EQ(p->exchange(kQuery, {1, 9, 0, 5, 0, 0, 0, 0, 0, 0, 0}).cmd, kOk);
  EXPECT_EQ(p->exchange(kRead, cat(le32(80), le32(9))).cmd, kError);
  // 0xFFFFFFF0 + 0x20 wraps to 0x10 in 32 bits, so a bounds check on a 32-bit sum would let this
  // range through.
  EXPECT_EQ(p->exchange(kRead, cat(le32(0xFFFFFFF0u), le32(0x20))).cmd, kError);
  EXPECT_EQ(p->exchange(kFree).cmd, kOk);

  // An older terminal does not know the buffered method.
  sim.setBuffered(false);
  EXPECT_EQ(p->exchange(kQuery, {1, 9, 0, 5, 0, 0, 0, 0, 0, 0, 0}).cmd, kUnknown);
}

TEST_F(BulkTcp, UploadWithHash) {
  Bytes data(100);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + 3);
  ASSERT_EQ(p->exchange(kPrepare, le32(100)).cmd, kOk);
  ASSERT_EQ(p->exchange(kData, Bytes(data.begin(), data.begin() + 60)).cmd, kOk);
  // The last block sent again with the same reply id replaces itself.
  const Bytes wrong(40, 0xEE);
  ASSERT_EQ(p->exchange(kData, wrong).cmd, kOk);
  // Stepping the counter back makes the next request reuse the reply id of the wrong block. The
  // terminal takes it as a resend and overwrites those 40 bytes; appended, they would make 140
  // against 100 announced.
  --p->counter;
  ASSERT_EQ(p->exchange(kData, Bytes(data.begin() + 60, data.end())).cmd, kOk);
  Pkt h = p->exchange(kHash);
  ASSERT_EQ(h.cmd, kOk);
  ASSERT_EQ(h.data.size(), 4u);
  EXPECT_EQ(rd32(h.data.data()), refHash(data));
  EXPECT_EQ(sim.lastUpload(), data);
  // More than announced is refused.
  EXPECT_EQ(p->exchange(kData, {1}).cmd, kError);

  // The upload applied as a file.
  Bytes apply = cat(le32(1700), cstr("logo.jpg"));
  EXPECT_EQ(p->exchange(110, apply).cmd, kOk);
  Bytes stored;
  ASSERT_TRUE(sim.file("logo.jpg", &stored));
  EXPECT_EQ(stored, data);
  EXPECT_EQ(p->exchange(kFree).cmd, kOk);
  EXPECT_EQ(p->exchange(kHash).cmd, kError) << "nothing uploaded any more";

  sim.wrongHash(1);
  ASSERT_EQ(p->exchange(kPrepare, le32(3)).cmd, kOk);
  ASSERT_EQ(p->exchange(kData, {1, 2, 3}).cmd, kOk);
  EXPECT_NE(rd32(p->exchange(kHash).data.data()), refHash({1, 2, 3}));
}

TEST_F(BulkTcp, TemplateUploadsInlineAndFromTheUploadBuffer) {
  const Bytes t1 = {0xA1, 0xCA, 1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(p->exchange(10, cat(cat({2, 0, 4}, le16(10)), t1)).cmd, kOk);
  const Bytes t2(300, 0x42);
  ASSERT_EQ(p->exchange(kPrepare, le32(300)).cmd, kOk);
  ASSERT_EQ(p->exchange(kData, t2).cmd, kOk);
  // Command 87 sends no template bytes: PIN 3, finger 5, flag 7 and the size 300 refer to the
  // upload buffer, so the upload comes first and kFree after it.
  EXPECT_EQ(p->exchange(87, cat({3, 0, 5, 7}, le16(300))).cmd, kOk);
  EXPECT_EQ(p->exchange(kFree).cmd, kOk);
  bool found1 = false, found2 = false;
  for (const auto& t : sim.templates()) {
    if (t.pin == 2 && t.finger == 4) found1 = t.data == t1;
    if (t.pin == 3 && t.finger == 5) found2 = t.data == t2 && t.flag == 7;
  }
  EXPECT_TRUE(found1);
  EXPECT_TRUE(found2);
  // Read back one template inline; an unknown user is refused with reason 2.
  Pkt k = p->exchange(9, {2, 0, 4});
  EXPECT_EQ(k.cmd, kOk);
  EXPECT_EQ(k.data, t1);
  Pkt no = p->exchange(10, cat(cat({99, 0, 4}, le16(10)), t1));
  EXPECT_EQ(no.cmd, kError);
  EXPECT_EQ(no.sid, 2);
  EXPECT_EQ(p->exchange(19, {2, 0, 4}).cmd, kOk);
  EXPECT_EQ(p->exchange(19, {2, 0, 4}).cmd, kError);
}

TEST_F(BulkTcp, PieceByPieceTemplateRead) {
  sim.setBlockSize(16);
  // The order matters: 2221 asks for the large template support, 2017 opens the read and gives the
  // total, 2018 fetches pieces and 2019 closes it.
  EXPECT_EQ(p->exchange(2221).cmd, kOk);
  Pkt b = p->exchange(2017);
  ASSERT_EQ(b.cmd, kOk);
  const uint32_t total = rd32(b.data.data());
  EXPECT_EQ(total, (6u + 22) + (6u + 16));
  Bytes all;
  // The 50 bytes are asked for as 20, 20 and 10; with 16-byte blocks a 20-byte piece arrives as 16
  // and 4. Packets are joined until kOk, each under the request's reply id.
  for (uint32_t at = 0; at < total;) {
    const uint32_t n = std::min<uint32_t>(20, total - at);
    const uint16_t rid = p->counter;
    Pkt prep = p->exchange(2018, cat(le32(at), le32(n)));
    ASSERT_EQ(prep.cmd, kPrepare);
    ASSERT_EQ(prep.data.size(), 6u);
    EXPECT_EQ(rd32(prep.data.data()), n);
    Bytes piece;
    for (;;) {
      Pkt d = p->receive(2000);
      ASSERT_TRUE(d.got);
      ASSERT_EQ(d.rid, rid);
      if (d.cmd == kOk) break;
      ASSERT_EQ(d.cmd, kData);
      ASSERT_TRUE(d.checksumOk);
      piece = cat(piece, d.data);
    }
    ASSERT_EQ(piece.size(), n);
    EXPECT_EQ(rd16(&prep.data[4]), refChecksum(piece.data(), piece.size()));
    all = cat(all, piece);
    at += n;
  }
  EXPECT_EQ(p->exchange(2018, cat(le32(total), le32(1))).cmd, kError);
  EXPECT_EQ(p->exchange(2019).cmd, kOk);
  EXPECT_EQ(p->exchange(2018, cat(le32(0), le32(1))).cmd, kError) << "ended";
  // _Template_ records: size, PIN, finger, flag, data.
  EXPECT_EQ(rd16(&all[0]), 28);
  EXPECT_EQ(rd16(&all[2]), 1);
  EXPECT_EQ(all[4], 6);
  EXPECT_EQ(rd16(&all[28]), 22);
  EXPECT_EQ(rd16(&all[30]), 2);

  sim.setLargeTemplates(false);
  EXPECT_EQ(p->exchange(2221).cmd, kError);
}

TEST_F(BulkTcp, BatchUpdate) {
  // User stream: write PIN 7, delete PIN 3. Template stream: add PIN 7
  // finger 2 from the extra stream, delete all of PIN 1's.
  Bytes user7 = {7, 0, 0, 0, 0, 0, 0, 0, 'G', 'u', 's', 0, 0, 0, 0, 0};
  user7 = cat(cat(user7, Bytes(8, 0)), le32(1007));
  ASSERT_EQ(user7.size(), 28u);
  Bytes del3(28, 0);
  del3[0] = 3;
  const Bytes users = cat(cat({2}, user7), cat({0}, del3));
  const Bytes tmpl = {0xA1, 0xCA, 9, 9, 9};
  const Bytes extra = cat(le16(5), tmpl);
  // Template entries take 8 bytes: operation, PIN, finger and an offset into the extra stream. The
  // delete uses finger 0xFF for all fingers and has no data to point at.
  const Bytes templates = cat(cat({1, 7, 0, 2}, le32(0)), cat({0, 1, 0, 0xFF}, le32(0xFFFFFFFF)));
  // The header gives the three stream lengths, 58, 16 and 7; with its own 12 bytes the image is 93
  // bytes long.
  const Bytes image =
      cat(cat(cat(cat(le32(static_cast<uint32_t>(users.size())), le32(16)), le32(7)), users),
          cat(templates, extra));
  // EXPECT is used because gtest's ASSERT cannot stand in a lambda that returns a value. kFree
  // after each try clears the upload for the next image.
  auto apply = [&](const Bytes& img) {
    EXPECT_EQ(p->exchange(kPrepare, le32(static_cast<uint32_t>(img.size()))).cmd, kOk);
    EXPECT_EQ(p->exchange(kData, img).cmd, kOk);
    const uint16_t code = p->exchange(110, cat(le32(12), le32(0x80000))).cmd;
    EXPECT_EQ(p->exchange(kFree).cmd, kOk);
    return code;
  };
  // A damaged image (lengths that do not add up) changes nothing.
  Bytes bad = image;
  // The first length becomes 59, so header and streams add up to 94 against 93 bytes sent.
  bad[0] += 1;
  EXPECT_EQ(apply(bad), kError);
  EXPECT_EQ(sim.users().size(), 3u);

  EXPECT_EQ(apply(image), kOk);
  std::vector<uint16_t> pins;
  for (const auto& u : sim.users()) pins.push_back(u.pin);
  EXPECT_EQ(pins, (std::vector<uint16_t>{1, 2, 7}));
  bool added = false;
  for (const auto& t : sim.templates()) {
    EXPECT_NE(t.pin, 1);
    if (t.pin == 7 && t.finger == 2) added = t.data == tmpl;
  }
  EXPECT_TRUE(added);
}

}  // namespace
}  // namespace ovx::test::term
