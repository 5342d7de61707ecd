// String list against a plain vector model: random adds, deletes, value
// changes and lookups, seeded and bounded.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ovx/strlist.h"
#include "runtime/strlist.h"

namespace {

// The list as the simplest thing that could work. `added_` holds every text
// added since the last clear (the all-texts array), `origin_` the all-texts
// position of each entry.
class Model {
 public:
  void add(const std::string& t) {
    origin_.push_back(static_cast<int>(added_.size()));
    added_.push_back(t);
    items_.push_back(t);
  }
  void deleteAt(size_t i) {
    items_.erase(items_.begin() + static_cast<long>(i));
    origin_.erase(origin_.begin() + static_cast<long>(i));
  }
  void clear() {
    items_.clear();
    origin_.clear();
    added_.clear();
  }
  size_t size() const { return items_.size(); }
  const std::string& at(size_t i) const { return items_[i]; }
  size_t addedCount() const { return added_.size(); }

  // All-texts positions of the texts named `name`, removed ones included.
  std::vector<int> allNamed(const std::string& name) const {
    std::vector<int> out;
    for (size_t p = 0; p < added_.size(); ++p) {
      if (named(added_[p], name)) out.push_back(static_cast<int>(p));
    }
    return out;
  }
  // List position of the text at all-texts position `p`, or -1.
  int listPositionOf(int p) const {
    for (size_t i = 0; i < origin_.size(); ++i) {
      if (origin_[i] == p) return static_cast<int>(i);
    }
    return -1;
  }

  int indexOf(const std::string& t) const {
    for (size_t i = 0; i < items_.size(); ++i) {
      if (items_[i] == t) return static_cast<int>(i);
    }
    return -1;
  }
  static bool named(const std::string& t, const std::string& name) {
    const size_t sep = t.find('=');
    return sep != std::string::npos && t.compare(0, sep, name) == 0 && sep == name.size();
  }
  int indexOfName(const std::string& name) const {
    for (size_t i = 0; i < items_.size(); ++i) {
      if (named(items_[i], name)) return static_cast<int>(i);
    }
    return -1;
  }
  const char* value(const std::string& name) const {
    const int i = indexOfName(name);
    return i < 0 ? nullptr : items_[static_cast<size_t>(i)].c_str() + name.size() + 1;
  }
  void setValue(const std::string& name, const std::string& v) {
    const int i = indexOfName(name);
    if (i >= 0 && std::strcmp(value(name), v.c_str()) == 0) return;
    add(name + "=" + v);
    if (i >= 0) deleteAt(static_cast<size_t>(i));
  }

 private:
  std::vector<std::string> items_;
  std::vector<int> origin_;
  std::vector<std::string> added_;
};

class Fuzzer {
 public:
  // `manyNames`: besides the few short names, a quarter of the names are
  // drawn from that many distinct ones, so the list grows past its tables.
  explicit Fuzzer(unsigned seed, int manyNames = 0) : rng_(seed), manyNames_(manyNames) {}
  int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  // Few distinct names and values, so that lookups hit, miss and repeat.
  std::string name() {
    static const char* const kNames[] = {"a", "b", "ab", "port", "Port", "x y", "", "ip", "ba", "a=b"};
    if (manyNames_ > 0 && below(4) != 0) return "f" + std::to_string(below(manyNames_));
    return kNames[below(10)];
  }
  std::string value() { return below(4) == 0 ? "" : std::to_string(below(6)); }
  std::string text() {
    switch (below(4)) {
      case 0: return name();  // no separator (or one inside the name)
      case 1: return name() + "=" + value() + "=" + value();
      default: return name() + "=" + value();
    }
  }

 private:
  std::mt19937 rng_;
  int manyNames_;
};

void expectSame(const Model& m, const _strList_* list, int step) {
  ASSERT_EQ(static_cast<size_t>(list->count), m.size()) << "step " << step;
  ASSERT_EQ(static_cast<size_t>(list->addedCount), m.addedCount()) << "step " << step;
  for (size_t i = 0; i < m.size(); ++i) ASSERT_EQ(m.at(i), list->strings[i]) << "step " << step;
}

// Walks a name's chain through slIndexOfAllName / slIndexOfAllNameNext and
// maps each position back with slIndexOfAllIndex.
void expectSameChain(const Model& m, _strList_* list, const std::string& n, int step) {
  std::vector<int> got;
  for (int p = slIndexOfAllName(list, n.c_str()); p >= 0 && got.size() <= m.addedCount();
       p = slIndexOfAllNameNext(list, n.c_str(), p)) {
    got.push_back(p);
  }
  ASSERT_EQ(got, m.allNamed(n)) << "step " << step << " " << n;
  for (int p : got) ASSERT_EQ(slIndexOfAllIndex(list, p), m.listPositionOf(p)) << "step " << step;
}

struct ModelRun {
  int steps;
  int manyNames = 0;     // see Fuzzer
  int clearEvery = 100;  // one step in this many clears the list
  int checkEvery = 1;    // full comparison every this many steps (and at the end)
};

void runModel(unsigned seed, const ModelRun& run, _strList_* list) {
  Fuzzer f(seed, run.manyNames);
  Model m;
  slClear(list);
  for (int step = 0; step < run.steps; ++step) {
    const int op = f.below(100);
    if (f.below(run.clearEvery) == 0) {
      m.clear();
      slClear(list);
      continue;
    }
    if (op < 30) {
      // With many names, now and then a burst of adds with no lookup between
      // them, as a bulk load makes.
      const int burst = run.manyNames > 0 && f.below(200) == 0 ? 200 : 1;
      for (int k = 0; k < burst; ++k) {
        const std::string t = f.text();
        m.add(t);
        ASSERT_EQ(slAdd(list, t.c_str()), static_cast<int>(m.size()));
      }
    } else if (op < 40 && m.size() > 0) {
      const size_t i = static_cast<size_t>(f.below(static_cast<int>(m.size())));
      m.deleteAt(i);
      ASSERT_EQ(slDeleteAt(list, static_cast<int>(i)), static_cast<int>(m.size()));
    } else if (op < 45) {
      const std::string t = f.text();
      const int i = m.indexOf(t);
      if (i >= 0) m.deleteAt(static_cast<size_t>(i));
      ASSERT_EQ(slDelete(list, t.c_str()), i < 0 ? -1 : static_cast<int>(m.size()));
    } else if (op < 50) {
      const std::string n = f.name();
      const int i = m.indexOfName(n);
      if (i >= 0) m.deleteAt(static_cast<size_t>(i));
      ASSERT_EQ(slDeleteName(list, n.c_str()), i < 0 ? -1 : static_cast<int>(m.size()));
    } else if (op < 65) {
      const std::string n = f.name(), v = f.value();
      m.setValue(n, v);
      ASSERT_EQ(slSetValue(list, n.c_str(), v.c_str()), static_cast<int>(m.size()));
    } else if (op < 70) {
      const std::string n = f.name();
      const int v = f.below(6);
      // The int form also keeps a value that only reads as v ("3=1" gives 3),
      // where the model would replace it: skip those steps.
      const char* old = slGetValue(list, n.c_str());
      if (old != nullptr && *old != '\0' && std::atoi(old) == v && std::to_string(v) != old) continue;
      m.setValue(n, std::to_string(v));
      ASSERT_EQ(slSetValueInt(list, n.c_str(), v), static_cast<int>(m.size()));
    } else if (op < 85) {
      const std::string n = f.name();
      ASSERT_EQ(slIndexOfName(list, n.c_str()), m.indexOfName(n)) << "step " << step << " " << n;
      const char* want = m.value(n);
      const char* got = slGetValue(list, n.c_str());
      ASSERT_EQ(want == nullptr, got == nullptr) << "step " << step;
      if (want != nullptr) {
        ASSERT_STREQ(want, got);
      }
    } else if (op < 97) {
      const std::string t = f.text();
      ASSERT_EQ(slIndexOf(list, t.c_str()), m.indexOf(t)) << "step " << step << " " << t;
    } else {
      ASSERT_NO_FATAL_FAILURE(expectSameChain(m, list, f.name(), step));
    }
    if (step % run.checkEvery == 0 || step + 1 == run.steps) {
      ASSERT_NO_FATAL_FAILURE(expectSame(m, list, step));
    }
  }
}

void runModel(unsigned seed, const ModelRun& run) {
  ovx::StrListPtr list = ovx::makeStrList();
  runModel(seed, run, list.get());
}

TEST(StrListModel, RandomEditsAndLookupsAgreeWithAVector) {
  for (unsigned seed : {1u, 7u, 2024u}) {
    SCOPED_TRACE(seed);
    runModel(seed, ModelRun{6000});
  }
}

TEST(StrListModel, ManyEntriesSpillOverArenaAndCapacity) {
  // Long runs without clears: thousands of entries, hundreds of removed texts.
  runModel(99u, ModelRun{20000, 0, 1 << 30, 20});
}

TEST(StrListModel, ListsGrowingPastSeveralTableSizesAgree) {
  // Tens of thousands of texts with thousands of distinct names, no clears:
  // the tables are rebuilt several times between lookups and edits.
  for (unsigned seed : {5u, 31u}) {
    SCOPED_TRACE(seed);
    ovx::StrListPtr list = ovx::makeStrList();
    runModel(seed, ModelRun{25000, 20000, 1 << 30, 1000}, list.get());
    EXPECT_GE(ovx::sl::bucketCount(list.get()), 16384u) << "the run is meant to outgrow the tables";
  }
}

TEST(StrListModel, AGrownListKeepsAgreeingAcrossClears) {
  // Grown once, then runs of a few thousand steps between clears reuse the
  // grown tables, both nearly empty and well filled.
  ovx::StrListPtr list = ovx::makeStrList();
  runModel(8u, ModelRun{30000, 20000, 1 << 30, 1000}, list.get());
  const uint32_t grown = ovx::sl::bucketCount(list.get());
  ASSERT_GT(grown, static_cast<uint32_t>(SL_HASH_BUCKETS));
  runModel(9u, ModelRun{30000, 20000, 3000, 500}, list.get());
  EXPECT_EQ(ovx::sl::bucketCount(list.get()), grown);
}

}  // namespace
