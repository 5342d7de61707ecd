// Table requests against the simulated panel: byte-coded reads with fields,
// filters and options, new-record reads, writes, deletes, counts, and the
// chunked transfers in both directions.
#include "panel_link_fixture.h"

namespace ovx::test {
namespace {

// The tests share the peer that tcpPeer() hands out after the base set-up; `peer` only points to
// it and owns nothing. read() sends command 8 and returns the reply as it came, refusals included.
class PanelTablesTest : public PanelSimTest {
 protected:
  void SetUp() override {
    PanelSimTest::SetUp();
    peer = &tcpPeer();
  }
  PanelReply read(const Bytes& req) { return peer->exchange(8, req); }
  PanelPeer* peer = nullptr;
};

TEST_F(PanelTablesTest, TableStructureIsHandedOutAsLoaded) {
  Bytes got;
  std::string why;
  ASSERT_TRUE(peer->readAnswer(6, {}, &got, &why)) << why;
  // The number after each type letter is the field number that byte-coded requests use: i2 makes
  // CardNo field 2, B5 makes Photo field 5.
  EXPECT_EQ(std::string(got.begin(), got.end()),
            "user=1,Pin=i1,CardNo=i2,Password=s3,Name=S4,Photo=B5\r\n"
            "event=2,Index=i1,Pin=i2,DoorId=i3,Note=b4\r\nfileopt=1\r\naccessrtlog=10,Time=t1");
}

TEST_F(PanelTablesTest, ReadAnswersTheRowsByteCoded) {
  // Fields CardNo and Password, no options, no filter.
  const PanelReply r = read({0x01, 0x02, 0x02, 0x03, 0x00, 0x00});
  ASSERT_EQ(r.command, 200);
  // Values follow one another with no row separator, so a reader finds the next row by counting
  // the two fields. An integer is a length byte and little-endian bytes, a short text a length
  // byte and its characters. CardNo 0 comes back as one zero byte, not as an empty value.
  EXPECT_EQ(r.data, Bytes({0x01, 0x02, 0x02, 0x03,   // table, fields
                           0x01, 0x64, 0x02, 'a', 'b',  // 100, "ab"
                           0x01, 0xC8, 0x01, 'c',       // 200, "c"
                           0x01, 0x00, 0x00}));         // 0, ""
  // Long text and long byte block take a two-byte length.
  const PanelReply all = read({0x01, 0x02, 0x04, 0x05, 0x00, 0x00});
  ASSERT_EQ(all.command, 200);
  EXPECT_EQ(Bytes(all.data.begin(), all.data.begin() + 13),
            Bytes({0x01, 0x02, 0x04, 0x05, 0x05, 0x00, 'A', 'l', 'i', 'c', 'e', 0x00, 0x00}));
}

// The tail holds the options part, led by its length in bytes, then the filter: a count, that many
// field numbers, then one value per field. Pin=2 and CardNo=100 is thus 02, 01 02, then 01 02 and
// 01 64. Both conditions must hold, so the pair finds nothing although each value is in the table.
TEST_F(PanelTablesTest, FilterAndOptionConditionsSelectRows) {
  struct Case {
    const char* what;
    Bytes tail;  // options part and filter part
    Bytes rows;  // expected CardNo values after the answer head
  };
  const Case cases[] = {
      {"no filter", {0x00, 0x00}, {0x01, 0x64, 0x01, 0xC8, 0x01, 0x00}},
      {"Pin=2", {0x00, 0x01, 0x01, 0x01, 0x02}, {0x01, 0xC8}},
      {"Pin=300", {0x00, 0x01, 0x01, 0x02, 0x2C, 0x01}, {0x01, 0x00}},
      {"Name=Bob (long text)", {0x00, 0x01, 0x04, 0x03, 0x00, 'B', 'o', 'b'}, {0x01, 0xC8}},
      {"Pin=2 and CardNo=100", {0x00, 0x02, 0x01, 0x02, 0x01, 0x02, 0x01, 0x64}, {}},
      {"Pin=7 matches nothing", {0x00, 0x01, 0x01, 0x01, 0x07}, {}},
      {"option Pin=1", {0x03, 0x01, 0x01, 0x01, 0x00}, {0x01, 0x64}},
  };
  for (const Case& c : cases) {
    Bytes req = {0x01, 0x01, 0x02};
    req.insert(req.end(), c.tail.begin(), c.tail.end());
    const PanelReply r = read(req);
    ASSERT_EQ(r.command, 200) << c.what;
    Bytes want = {0x01, 0x01, 0x02};
    want.insert(want.end(), c.rows.begin(), c.rows.end());
    EXPECT_EQ(r.data, want) << c.what;
  }
}

// Code -11 answers a request that names a table or field the panel lacks; -10 answers bytes that
// break the layout, such as a value announced as two bytes with one left.
TEST_F(PanelTablesTest, MalformedOrUnknownReadsAreRefused) {
  struct Case {
    const char* what;
    Bytes req;
    int8_t code;
  };
  const Case cases[] = {
      {"unknown table", {0x09, 0x01, 0x01, 0x00, 0x00}, -11},
      {"unknown field", {0x01, 0x01, 0x09, 0x00, 0x00}, -11},
      {"filter on unknown field", {0x01, 0x01, 0x01, 0x00, 0x01, 0x09, 0x01, 0x01}, -11},
      {"cut filter value", {0x01, 0x01, 0x01, 0x00, 0x01, 0x01, 0x02, 0x01}, -10},
      {"integer of five bytes", {0x01, 0x01, 0x01, 0x00, 0x01, 0x01, 0x05, 1, 2, 3, 4, 5}, -10},
      {"no filter part", {0x01, 0x01, 0x01, 0x00}, -10},
      {"trailing bytes", {0x01, 0x01, 0x01, 0x00, 0x00, 0x00}, -10},
  };
  for (const Case& c : cases) {
    const PanelReply r = read(c.req);
    EXPECT_EQ(r.command, 201) << c.what;
    EXPECT_EQ(r.code(), c.code) << c.what;
  }
}

// Command 25 with the table number acknowledges the read, 26 reports it as failed. Only 25 moves
// the mark past the rows handed out, so a client that loses an answer can ask again without
// missing any.
TEST_F(PanelTablesTest, NewRecordReadsRowsAddedSinceTheLastAcknowledgedRead) {
  // The options part is one byte long and holds 1, which asks for new records; the closing 0 is an
  // empty filter.
  const Bytes newRecord = {0x01, 0x01, 0x01, 0x01, 0x01, 0x00};
  const Bytes allThree = {0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x02, 0x02, 0x2C, 0x01};
  EXPECT_EQ(read(newRecord).data, allThree);
  // Not acknowledged: the same rows again.
  EXPECT_EQ(read(newRecord).data, allThree);
  EXPECT_EQ(peer->exchange(25, {0x01}).command, 200);
  EXPECT_EQ(read(newRecord).data, Bytes({0x01, 0x01, 0x01}));

  ASSERT_TRUE(sim.addRow("user", "Pin=9\tName=Dora"));
  const Bytes one = {0x01, 0x01, 0x01, 0x01, 0x09};
  EXPECT_EQ(read(newRecord).data, one);
  // A failed read is reported: the rows stay new.
  EXPECT_EQ(peer->exchange(26, {0x01}).command, 200);
  EXPECT_EQ(read(newRecord).data, one);
  EXPECT_EQ(peer->exchange(25, {0x01}).command, 200);
  EXPECT_EQ(read(newRecord).data, Bytes({0x01, 0x01, 0x01}));
  // A plain read still sees every row.
  EXPECT_EQ(read({0x01, 0x01, 0x01, 0x00, 0x00}).data.size(), 3u + 2 + 2 + 3 + 2);
}

// A row whose first field matches a stored one replaces it whole: Pin=1 loses its CardNo and Name
// because the request carries neither. It keeps its place, while the unknown Pin=4 goes to the
// end.
TEST_F(PanelTablesTest, WriteInsertsOrReplacesByTheFirstField) {
  // Pin=1 Password=ab, Pin=300 Password=c, Pin=4 Password=(empty).
  const Bytes rows = {0x01, 0x02, 0x01, 0x03, 0x01, 0x01, 0x02, 'a', 'b', 0x02, 0x2C, 0x01, 0x01, 'c',
                      0x01, 0x04, 0x00};
  const PanelReply r = peer->exchange(7, rows);
  EXPECT_EQ(r.command, 200);
  EXPECT_TRUE(r.data.empty());
  EXPECT_EQ(sim.rows("user"), std::vector<std::string>({"Pin=1\tPassword=ab", "Pin=2\tCardNo=200\tPassword=c\tName=Bob",
                                                         "Pin=300\tPassword=c", "Pin=4\tPassword="}));
  // Zero travels as an empty integer in row data.
  EXPECT_EQ(peer->exchange(7, {0x02, 0x02, 0x01, 0x03, 0x00, 0x01, 0x05}).command, 200);
  EXPECT_EQ(sim.rows("event"), std::vector<std::string>({"Index=0\tDoorId=5"}));
  // Short text of 128 bytes or more is refused: no client could read it back.
  Bytes longText = {0x01, 0x02, 0x01, 0x03, 0x01, 0x07, 0x80};
  longText.insert(longText.end(), 0x80, 'x');
  EXPECT_EQ(peer->exchange(7, longText).code(), -11);
  EXPECT_EQ(peer->exchange(7, {0x01, 0x01, 0x01, 0x01}).code(), -10);  // cut row
}

// Count and delete share one request form: table, field numbers, then rows of values to match.
// Several rows are alternatives, unlike the conditions of a read filter, and a field count of 0
// covers the whole table.
TEST_F(PanelTablesTest, CountAndDeleteMatchRowsOrTakeTheWholeTable) {
  // A reply of another size gives 0xFFFFFFFF instead of a read past its end; no expected count
  // equals that, so the caller's check fails too.
  auto count = [&](const Bytes& req) {
    const PanelReply r = peer->exchange(10, req);
    EXPECT_EQ(r.command, 200);
    EXPECT_EQ(r.data.size(), 4u);
    return r.data.size() == 4 ? getU32le(r.data.data()) : 0xFFFFFFFFu;
  };
  EXPECT_EQ(count({0x01, 0x00}), 3u);
  EXPECT_EQ(count({0x01, 0x01, 0x01, 0x01, 0x02}), 1u);
  EXPECT_EQ(count({0x01, 0x01, 0x01, 0x01, 0x02, 0x02, 0x2C, 0x01}), 2u);  // either row
  EXPECT_EQ(count({0x01, 0x01, 0x02, 0x00}), 1u);                          // CardNo=0
  EXPECT_EQ(peer->exchange(9, {0x01, 0x01, 0x01, 0x01, 0x02}).command, 200);
  EXPECT_EQ(sim.rowCount("user"), 2u);
  EXPECT_EQ(peer->exchange(9, {0x01, 0x00}).command, 200);
  EXPECT_EQ(sim.rowCount("user"), 0u);
  EXPECT_EQ(peer->exchange(9, {0x07, 0x00}).code(), -11);
}

// Rows with compressible names, and the answer to reading Pin and Name
// coded here independently.
Bytes addRowsAndExpect(ovx::sim::PanelSim& sim, int count) {
  sim.clearRows("user");
  Bytes want = {0x01, 0x02, 0x01, 0x04};
  for (int i = 0; i < count; ++i) {
    // Starting at 1000 gives each Pin two bytes, so the length byte can stay 0x02: 1000 goes out
    // as E8 03.
    const uint32_t pin = 1000 + static_cast<uint32_t>(i);
    const std::string name = "Employee number " + std::to_string(i) + " of the night shift";
    EXPECT_TRUE(sim.addRow("user", "Pin=" + std::to_string(pin) + "\tName=" + name));
    want.insert(want.end(), {0x02, static_cast<uint8_t>(pin), static_cast<uint8_t>(pin >> 8)});
    want.insert(want.end(), {static_cast<uint8_t>(name.size()), 0x00});
    want.insert(want.end(), name.begin(), name.end());
  }
  return want;
}

// The answer is too large for one frame, so command 13 announces it in 17 bytes: a compression
// flag, then transfer size, plain size, CRC-32 and chunk size as little-endian 32-bit numbers.
TEST_F(PanelTablesTest, LargeAnswerIsAnnouncedCompressedAndFetchedInChunks) {
  const Bytes want = addRowsAndExpect(sim, 400);
  ASSERT_GT(want.size(), 4096u);
  const PanelReply a = read({0x01, 0x02, 0x01, 0x04, 0x00, 0x00});
  ASSERT_EQ(a.command, 13);
  ASSERT_EQ(a.data.size(), 17u);
  EXPECT_EQ(a.data[0], 1);  // LZO1X
  EXPECT_LT(getU32le(&a.data[1]), want.size());
  EXPECT_EQ(getU32le(&a.data[5]), want.size());
  // The checksum covers the plain bytes, so a client can check it only after expansion.
  EXPECT_EQ(getU32le(&a.data[9]), refCrc32(want.data(), want.size()));
  EXPECT_EQ(getU32le(&a.data[13]), 4096u);
  Bytes got;
  std::string why;
  ASSERT_TRUE(peer->fetch(a, &got, &why)) << why;
  EXPECT_EQ(got, want);
  // After the free no chunk is served any more.
  EXPECT_EQ(peer->exchange(14, u32le(0)).command, 201);
}

// The threshold of 1 GiB lies far above the 17094 bytes of the answer, so the flag is 0 and the
// transfer size equals the plain size. The frame limit comes back as the chunk size.
TEST_F(PanelTablesTest, AnswerBelowTheCompressionThresholdTravelsPlain) {
  const Bytes want = addRowsAndExpect(sim, 400);
  sim.setCompressThreshold(1u << 30);
  sim.setFrameLimit(ovx::sim::PanelLink::Tcp, 1000);
  const PanelReply a = read({0x01, 0x02, 0x01, 0x04, 0x00, 0x00});
  ASSERT_EQ(a.command, 13);
  EXPECT_EQ(a.data[0], 0);
  EXPECT_EQ(getU32le(&a.data[1]), want.size());
  EXPECT_EQ(getU32le(&a.data[13]), 1000u);
  Bytes got;
  std::string why;
  ASSERT_TRUE(peer->fetch(a, &got, &why)) << why;
  EXPECT_EQ(got, want);
}

// A write request of 40 rows with long texts: more than one frame.
Bytes bigWrite() {
  Bytes req = {0x01, 0x02, 0x01, 0x04};
  for (int i = 0; i < 40; ++i) {
    // Each row takes 204 bytes: two for the Pin, two for the length C8 00 and 200 characters. With
    // the four-byte head, 40 rows make 8164 bytes. Pins 50 to 89 each fit one value byte.
    const std::string name(200, static_cast<char>('a' + i % 26));
    req.insert(req.end(), {0x01, static_cast<uint8_t>(50 + i), 200, 0x00});
    req.insert(req.end(), name.begin(), name.end());
  }
  return req;
}

TEST_F(PanelTablesTest, ChunkedUploadIsHashedAndRunsAtTheFree) {
  const Bytes req = bigWrite();
  ASSERT_GT(req.size(), 5120u);
  uint32_t hash = 0;
  const PanelReply r = peer->upload(7, req, 5120, &hash);
  EXPECT_EQ(hash, refCrc32(req.data(), req.size()));
  EXPECT_EQ(r.command, 200);
  EXPECT_EQ(sim.rowCount("user"), 3u + 40u);
  // Chunks at 0, 5104, ...: the recorded offsets.
  std::vector<uint32_t> offsets;
  for (const auto& f : sim.frames())
    if (f.command == 17) offsets.push_back(getU32le(f.data.data()));
  // A chunk carries 16 bytes less than the 5120 given to upload(), so the 8164 bytes go as 5104
  // and 3060.
  EXPECT_EQ(offsets, std::vector<uint32_t>({0, 5104}));
}

TEST_F(PanelTablesTest, PanelWithoutHashAnswers209AndStillRunsTheUpload) {
  sim.setHash(false);
  const Bytes req = bigWrite();
  // Starts at 1 so that the 0 expected below must come from upload() itself.
  uint32_t hash = 1;
  const PanelReply r = peer->upload(7, req, 5120, &hash);
  EXPECT_EQ(hash, 0u);
  EXPECT_EQ(r.command, 200);
  EXPECT_EQ(sim.rowCount("user"), 43u);
  bool saw209 = false;
  for (const auto& f : sim.replies()) saw209 |= f.command == 209;
  EXPECT_TRUE(saw209);
}

TEST_F(PanelTablesTest, UploadChunksMayRepeatButNotLeaveGaps) {
  Bytes announce = u32le(100);
  const Bytes pkg = u32le(5120);
  announce.insert(announce.end(), pkg.begin(), pkg.end());
  ASSERT_EQ(peer->exchange(13, announce).command, 200);
  Bytes chunk = u32le(0);
  chunk.insert(chunk.end(), 60, 0x11);
  EXPECT_EQ(peer->exchange(17, chunk).command, 200);
  EXPECT_EQ(peer->exchange(17, chunk).command, 200);  // sent again
  // Bytes 0 to 59 have arrived, so offset 70 would leave 60 to 69 empty. The chunk after this one
  // starts in the right place but ends at 101, past the announced 100.
  Bytes gap = u32le(70);
  gap.insert(gap.end(), 10, 0x22);
  EXPECT_EQ(peer->exchange(17, gap).code(), -11);
  Bytes over = u32le(60);
  over.insert(over.end(), 41, 0x22);
  EXPECT_EQ(peer->exchange(17, over).code(), -11);
  // Incomplete: the free runs nothing.
  EXPECT_EQ(peer->exchange(119, {7}).command, 200);
  EXPECT_EQ(peer->exchange(15, {}).command, 200);
  // With 60 of 100 bytes held, commands 119 and 15 are still answered with 200, so only the row
  // count shows that no write ran.
  EXPECT_EQ(sim.rowCount("user"), 3u);
  // Announcing more than the panel holds.
  EXPECT_EQ(peer->exchange(13, Bytes({0xFF, 0xFF, 0xFF, 0x7F, 0, 0x14, 0, 0})).code(), -18);
}

}  // namespace
}  // namespace ovx::test
