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

// The list as the simplest thing that could work.
class Model {
 public:
  void add(const std::string& t) { items_.push_back(t); }
  // Later entries move down by one and keep their order, as the list must do too.
  void deleteAt(size_t i) { items_.erase(items_.begin() + static_cast<long>(i)); }
  void clear() { items_.clear(); }
  size_t size() const { return items_.size(); }
  const std::string& at(size_t i) const { return items_[i]; }

  // The first match wins, so with duplicates the lowest index is returned.
  int indexOf(const std::string& t) const {
    for (size_t i = 0; i < items_.size(); ++i) {
      if (items_[i] == t) return static_cast<int>(i);
    }
    return -1;
  }
  // The name ends at the first '=', and a text without one has no name at all. "=5" has the empty
  // name, while "a=b=5" is named "a", so looking up the name "a=b" finds nothing.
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
  // The result points into items_ and is valid only until the next change. For "ab=5" the offset
  // is 2 + 1, past the name and the '='.
  const char* value(const std::string& name) const {
    const int i = indexOfName(name);
    return i < 0 ? nullptr : items_[static_cast<size_t>(i)].c_str() + name.size() + 1;
  }
  // An equal value leaves everything as it is. Otherwise the new entry goes to the end before the
  // old one is erased; appending does not shift i, so the index found earlier still holds.
  void setValue(const std::string& name, const std::string& v) {
    const int i = indexOfName(name);
    if (i >= 0 && std::strcmp(value(name), v.c_str()) == 0) return;
    items_.push_back(name + "=" + v);
    if (i >= 0) deleteAt(static_cast<size_t>(i));
  }

 private:
  std::vector<std::string> items_;
};

// The generator is seeded explicitly, so a failing seed and step can be replayed with the same
// standard library.
class Fuzzer {
 public:
  explicit Fuzzer(unsigned seed) : rng_(seed) {}
  // Gives 0 to n - 1; n must be at least 1, which is why callers check for an empty model first.
  int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  // Few distinct names and values, so that lookups hit, miss and repeat.
  std::string name() {
    static const char* const kNames[] = {"a", "b", "ab", "port", "Port", "x y", "", "ip", "ba", "a=b"};
    return kNames[below(10)];
  }
  // A quarter of the values are empty, the rest are "0" to "5".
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
};

// The whole list is compared, not just the entry touched, so a wrong shift elsewhere shows up at
// the step that caused it.
void expectSame(const Model& m, const _strList_* list, int step) {
  ASSERT_EQ(static_cast<size_t>(list->count), m.size()) << "step " << step;
  for (size_t i = 0; i < m.size(); ++i) ASSERT_EQ(m.at(i), list->strings[i]) << "step " << step;
}

// Each step applies one random operation to both sides. The model changes first, so m.size() in
// the assertions is the count the list should return after the same change.
void runModel(unsigned seed, int steps) {
  Fuzzer f(seed);
  Model m;
  ovx::StrListPtr list = ovx::makeStrList();
  for (int step = 0; step < steps; ++step) {
    const int op = f.below(100);
    if (op < 30) {
      const std::string t = f.text();
      m.add(t);
      ASSERT_EQ(slAdd(list.get(), t.c_str()), static_cast<int>(m.size()));
    } else if (op < 40 && m.size() > 0) {
      const size_t i = static_cast<size_t>(f.below(static_cast<int>(m.size())));
      m.deleteAt(i);
      ASSERT_EQ(slDeleteAt(list.get(), static_cast<int>(i)), static_cast<int>(m.size()));
    } else if (op < 45) {
      const std::string t = f.text();
      const int i = m.indexOf(t);
      if (i >= 0) m.deleteAt(static_cast<size_t>(i));
      ASSERT_EQ(slDelete(list.get(), t.c_str()), i < 0 ? -1 : static_cast<int>(m.size()));
    } else if (op < 50) {
      const std::string n = f.name();
      const int i = m.indexOfName(n);
      if (i >= 0) m.deleteAt(static_cast<size_t>(i));
      ASSERT_EQ(slDeleteName(list.get(), n.c_str()), i < 0 ? -1 : static_cast<int>(m.size()));
    } else if (op < 65) {
      const std::string n = f.name(), v = f.value();
      m.setValue(n, v);
      ASSERT_EQ(slSetValue(list.get(), n.c_str(), v.c_str()), static_cast<int>(m.size()));
    } else if (op < 70) {
      const std::string n = f.name();
      const int v = f.below(6);
      // The int form also keeps a value that only reads as v ("3=1" gives 3),
      // where the model would replace it: skip those steps.
      const char* old = slGetValue(list.get(), n.c_str());
      // An empty old value is not skipped: atoi reads it as 0, yet setting 0 must still turn "a="
      // into "a=0". Skipping here is harmless to the comparison, since neither side has changed
      // yet.
      if (old != nullptr && *old != '\0' && std::atoi(old) == v && std::to_string(v) != old) continue;
      m.setValue(n, std::to_string(v));
      ASSERT_EQ(slSetValueInt(list.get(), n.c_str(), v), static_cast<int>(m.size()));
    } else if (op < 85) {
      const std::string n = f.name();
      ASSERT_EQ(slIndexOfName(list.get(), n.c_str()), m.indexOfName(n)) << "step " << step << " " << n;
      const char* want = m.value(n);
      const char* got = slGetValue(list.get(), n.c_str());
      // A missing name (null) and an empty value ("") are different answers, so presence is
      // compared before the text.
      ASSERT_EQ(want == nullptr, got == nullptr) << "step " << step;
      if (want != nullptr) {
        ASSERT_STREQ(want, got);
      }
    } else if (op < 99) {
      const std::string t = f.text();
      ASSERT_EQ(slIndexOf(list.get(), t.c_str()), m.indexOf(t)) << "step " << step << " " << t;
    } else {
      m.clear();
      slClear(list.get());
    }
    expectSame(m, list.get(), step);
  }
}

TEST(StrListModel, RandomEditsAndLookupsAgreeWithAVector) {
  for (unsigned seed : {1u, 7u, 2024u}) {
    // Adds the seed to any failure message from this round.
    SCOPED_TRACE(seed);
    runModel(seed, 6000);
  }
}

TEST(StrListModel, ManyEntriesSpillOverArenaAndCapacity) {
  // Long runs without clears: thousands of entries, hundreds of removed texts.
  runModel(99u, 20000);
}

}  // namespace
