// The user lookups by internal number, second number and text id give what
// a first-match scan of the cached table gives, whatever the table holds
// (duplicate keys, ids of every length, a tail that is no whole record),
// across downloads, writes into the cache, drops and batch additions, and
// with the re-read before every translation while an enrolment runs.
#include <cstring>
#include <random>
#include <string>

#include "standalone/api/api_state.h"
#include "standalone/api/api_users.h"
#include "standalone/api/api_users_batch.h"
#include "users_fixture.h"

namespace ovx::test {
namespace {

uint32_t le(const uint8_t* p, int width) {
  uint32_t v = 0;
  for (int i = width - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

// The reference: first-match scans over the held records, from the layout.
struct Held {
  const uint8_t* p;
  size_t length;
};
Held held(TerminalApi& a) {
  if (a.userCapacity() == 0) return {nullptr, 0};
  return {a.userBuffer() + 4, a.userDataLength};
}
const uint8_t* scan28(Held t, int at, int width, uint32_t key) {
  for (size_t off = 0; t.p && off + 28 <= t.length; off += 28)
    if (le(t.p + off + at, width) == key) return t.p + off;
  return nullptr;
}
const uint8_t* scanId(Held t, const std::string& id) {
  for (size_t off = 0; t.p && off + 72 <= t.length; off += 72) {
    const uint8_t* f = t.p + off + 48;
    size_t n = 0;
    while (n < 24 && f[n] != 0) ++n;
    if (n == id.size() && std::memcmp(f, id.data(), n) == 0) return t.p + off;
  }
  return nullptr;
}
int refPin1(TerminalApi& a, int value) {
  if (const uint8_t* r = scan28(held(a), 24, 4, static_cast<uint32_t>(value))) return le(r, 2);
  if (a.batchMode != 0) {
    const ApiStream& s = a.batchAddedUsers;
    Held added{s.bytes.size() > 4 ? s.bytes.data() + 4 : nullptr, s.length};
    if (const uint8_t* r = scan28(added, 24, 4, static_cast<uint32_t>(value))) return le(r, 2);
  }
  return value;
}
int refPin2(TerminalApi& a, int pin) {
  const uint8_t* r = pin >= 0 && pin <= 0xFFFF ? scan28(held(a), 0, 2, static_cast<uint32_t>(pin))
                                                : nullptr;
  return r && le(r + 24, 4) != 0 ? static_cast<int>(le(r + 24, 4)) : pin;
}
int refIdPin(TerminalApi& a, const std::string& id) {
  if (id.size() > 24) return -1;
  const uint8_t* r = scanId(held(a), id);
  return r ? static_cast<int>(le(r, 2)) : -1;
}

// Keys drawn from small pools, so tables hold many duplicates.
struct Keys {
  std::mt19937 rng;
  explicit Keys(uint32_t seed) : rng(seed) {}
  int pick(int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); }
  uint16_t pin() { return static_cast<uint16_t>(pick(4) == 0 ? pick(65536) : 1 + pick(40)); }
  uint32_t pin2() { return pick(4) == 0 ? rng() : static_cast<uint32_t>(pick(30)); }
  std::string id() {
    switch (pick(5)) {
      case 0: return "";
      case 1: return std::string(24, static_cast<char>('a' + pick(3)));  // no terminator
      case 2: return std::string(25, 'a');                                // never fits
      default: return "ID-" + std::to_string(pick(25));
    }
  }
  Bytes record28() {
    return wireUser28(pin(), 0, "1", "N" + std::to_string(pick(9)), {}, 1, 0, pin2());
  }
  Bytes record72() {
    const uint16_t zones[4] = {};
    std::string i = id();
    if (i.size() > 24) i.resize(24);
    return wireUser72(pin(), 0, "1", "N" + std::to_string(pick(9)), 7, 1, zones, i);
  }
  // A table as the terminal sends it: length word, records, sometimes a
  // tail of a few bytes.
  Bytes table(bool text) {
    Bytes t(4, 0);
    const int n = pick(3) == 0 ? pick(3) : 20 + pick(200);
    for (int i = 0; i < n; ++i) {
      const Bytes r = text ? record72() : record28();
      t.insert(t.end(), r.begin(), r.end());
    }
    if (pick(4) == 0) t.resize(t.size() + 1 + static_cast<size_t>(pick(27)), 0x31);
    const uint32_t len = static_cast<uint32_t>(t.size() - 4);
    for (int i = 0; i < 4; ++i) t[static_cast<size_t>(i)] = static_cast<uint8_t>(len >> (8 * i));
    return t;
  }
};

class UsersIndexTest : public ApiSimTest {
 protected:
  void* openTcp() {
    void* h = connect(Net::Tcp);
    if (h != nullptr) api(h).pinWidth = 9;  // translations search the table
    return h;
  }
  // Every lookup of the pools against the scans; the number of mismatches.
  int compareAll(TerminalApi& a, Keys& k) {
    int bad = 0;
    for (int i = 0; i < 60; ++i) {
      const int v = static_cast<int>(k.pin2());
      if (GetPIN1(a, v) != refPin1(a, v)) ++bad;
      const int p = k.pick(10) == 0 ? -1 - k.pick(5) : k.pin();
      if (GetPIN2(a, p) != refPin2(a, p)) ++bad;
      const std::string id = k.id();
      if (ssrKnownUserPin(a, id.c_str()) != refIdPin(a, id)) ++bad;
    }
    return bad;
  }
};

TEST_F(UsersIndexTest, LookupsEqualTheScanAcrossDownloadsWritesAndDrops) {
  void* h = openTcp();
  ASSERT_NE(h, nullptr);
  TerminalApi& a = api(h);
  Keys k(20270103);
  int found = 0;
  for (int step = 0; step < 400; ++step) {
    const int op = k.pick(10);
    if (op == 0 || step == 0) {  // a new table downloaded
      sim.setUserTableBytes(k.table(k.pick(2) == 0));
      ASSERT_EQ(downloadUsers(a), 1) << step;
    } else if (op == 1) {  // the same bytes again: the same answers
      downloadUsers(a);
    } else if (op <= 4 && a.userCapacity() != 0 && a.userDataLength >= 72) {
      // A record overwritten in place: its keys kept, or new ones.
      const size_t size = k.pick(2) ? 28 : 72;
      const size_t at = static_cast<size_t>(k.pick(static_cast<int>(a.userDataLength / size))) * size;
      uint8_t* existing = a.userBuffer() + 4 + at;
      Bytes r = size == 28 ? k.record28() : k.record72();
      if (k.pick(2) == 0) {  // only the name changes
        r.assign(existing, existing + size);
        r[size == 28 ? 8 : 11] ^= 0x5A;
      }
      cacheUser(a, existing, r.data(), size);
    } else if (op <= 7) {  // a record appended
      const bool text = k.pick(2) == 0;
      const Bytes r = text ? k.record72() : k.record28();
      cacheUser(a, nullptr, r.data(), r.size());
    } else if (op == 8 && k.pick(4) == 0) {
      dropUsers(a);  // the next lookup downloads the terminal's table again
    }
    const int bad = compareAll(a, k);
    ASSERT_EQ(bad, 0) << "step " << step;
    if (GetPIN2(a, 1) != 1 || ssrKnownUserPin(a, "ID-1") >= 0) ++found;
  }
  EXPECT_GT(found, 50);  // the pools do meet the tables
  EXPECT_NE(a.heldUserIndex(), nullptr);
}

TEST_F(UsersIndexTest, FirstRecordWinsAndTheIndexIsCountedInTheHandle) {
  void* h = openTcp();
  ASSERT_NE(h, nullptr);
  TerminalApi& a = api(h);
  Bytes t(4, 0);
  for (const Bytes& r : {wireUser28(5, 0, "", "A", {}, 1, 0, 700), wireUser28(6, 0, "", "B", {}, 1, 0, 700),
                         wireUser28(5, 0, "", "C", {}, 1, 0, 800)})
    t.insert(t.end(), r.begin(), r.end());
  t[0] = static_cast<uint8_t>(t.size() - 4);
  sim.setUserTableBytes(t);
  ASSERT_EQ(downloadUsers(a), 1);
  const size_t before = a.ownedBytes();
  EXPECT_EQ(GetPIN1(a, 700), 5);
  EXPECT_EQ(GetPIN1(a, 800), 5);
  EXPECT_EQ(GetPIN2(a, 5), 700);
  EXPECT_GT(a.ownedBytes(), before);
  // The first holder of 700 takes another number: the second holder wins.
  Bytes r(a.userBuffer() + 4, a.userBuffer() + 4 + 28);
  r[24] = 0x59;
  cacheUser(a, a.userBuffer() + 4, r.data(), 28);
  EXPECT_EQ(GetPIN1(a, 700), 6);
  EXPECT_EQ(GetPIN2(a, 5), 0x259);
  // A user appended with a number already held does not take it over.
  const Bytes late = wireUser28(9, 0, "", "D", {}, 1, 0, 800);
  cacheUser(a, nullptr, late.data(), late.size());
  EXPECT_EQ(GetPIN1(a, 800), 5);
  const Bytes fresh = wireUser28(10, 0, "", "E", {}, 1, 0, 900);
  cacheUser(a, nullptr, fresh.data(), fresh.size());
  EXPECT_EQ(GetPIN1(a, 900), 10);
  a.releaseCaches();
  EXPECT_EQ(a.heldUserIndex(), nullptr);
}

TEST_F(UsersIndexTest, BatchAdditionsAreSearchedAfterTheTable) {
  void* h = openTcp();
  ASSERT_NE(h, nullptr);
  TerminalApi& a = api(h);
  Keys k(7);
  sim.setUserTableBytes(k.table(false));
  ASSERT_EQ(downloadUsers(a), 1);
  for (int round = 0; round < 3; ++round) {
    a.batchMode = 1;
    for (int i = 0; i < 40; ++i) {
      const Bytes r = k.record28();
      ASSERT_TRUE(appendAddedUser(a, r.data()));
      ASSERT_EQ(compareAll(a, k), 0) << round << " " << i;
    }
    // What a batch start or end does: the additions and the table dropped.
    a.batchMode = 0;
    EXPECT_EQ(compareAll(a, k), 0);
    a.batchAddedUsers = ApiStream{};
    a.releaseUserBuffer();
    a.userDataLength = 0;
    sim.setUserTableBytes(k.table(false));
  }
}

TEST_F(UsersIndexTest, WhileEnrollingEveryTranslationReadsTheTableAgain) {
  void* h = openTcp();
  ASSERT_NE(h, nullptr);
  TerminalApi& a = api(h);
  Keys k(99);
  sim.setUserTableBytes(k.table(false));
  ASSERT_EQ(downloadUsers(a), 1);
  EXPECT_EQ(compareAll(a, k), 0);  // the index is built over this table
  gIsEnroll.store(1);
  for (int i = 0; i < 6; ++i) {
    // The terminal's table changes; the translation sees it at once.
    Bytes t(4, 0);
    const Bytes r = wireUser28(static_cast<uint16_t>(100 + i), 0, "", "X", {}, 1, 0, 4242);
    t.insert(t.end(), r.begin(), r.end());
    t[0] = 28;
    sim.setUserTableBytes(t);
    EXPECT_EQ(GetPIN1(a, 4242), 100 + i);
    EXPECT_EQ(GetPIN2(a, 100 + i), 4242);
  }
  gIsEnroll.store(0);
  sim.setUserTableBytes(k.table(false));
  ASSERT_EQ(downloadUsers(a), 1);
  EXPECT_EQ(compareAll(a, k), 0);
}

}  // namespace
}  // namespace ovx::test
