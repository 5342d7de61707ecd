// Writes a few valid templates and containers as fuzz seeds:
//   template_corpus_gen <fuzz/corpus directory>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "template/container.h"
#include "template/template_codec.h"

namespace {

using namespace ovx::tpl;
using Bytes = std::vector<uint8_t>;

// Does nothing if the file cannot be opened, so the target subdirectories must exist beforehand.
void save(const std::string& dir, const std::string& name, const Bytes& b) {
  std::string path = dir + "/" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  std::fwrite(b.data(), 1, b.size(), f);
  std::fclose(f);
}

void randomFeature(std::mt19937& rng, Features& f, int minutiae, int singular, int field) {
  std::memset(&f, 0, sizeof f);
  std::memset(f.BO.Field, 255, sizeof f.BO.Field);
  f.G = 60;
  f.MinutiaCount = minutiae;
  for (int i = 0; i < minutiae; ++i) {
    f.X[i] = static_cast<int>(rng() % 300);
    // Each point lies in its own band of ten, so Y never falls and grows by at most 19 per point.
    // oldTemplate relies on this, as it stores the step in 7 bits.
    f.Y[i] = 10 * i + static_cast<int>(rng() % 10);
    f.T[i] = static_cast<int>(rng() % 3);
    f.D[i] = static_cast<int>(rng() % 240);
    f.C[i] = static_cast<int>(rng() % 100);
  }
  f.SingularCount = singular;
  for (int i = 0; i < singular; ++i) {
    f.SX[i] = 100 + i;
    f.SY[i] = 120 + i;
    f.SD[i] = 90;
    f.ST[i] = i;
  }
  f.BO.Width = f.BO.Height = field;
  int base = static_cast<int>(rng() % 120);
  for (int r = 0; r < field; ++r)
    for (int c = 0; c < field; ++c) {
      int dx = 2 * c - field, dy = 2 * r - field;
      // Only cells inside the circle get a direction from 0 to 119; the rest keep 255. With field
      // 8 the corner gives 64 + 64, not below 64, and stays 255.
      if (dx * dx + dy * dy < field * field) f.BO.Field[r][c] = static_cast<uint8_t>((base + r + c / 3) % 120);
    }
}

// Builds the bytes by hand: a 10-byte header, four bytes per minutia, four per singular point,
// then the field rows. The field size must not exceed the one in f.
Bytes oldTemplate(const Features& f, int field) {
  Bytes t(10, 0);
  t[0] = 0x2A;
  t[1] = 0x43;
  t[2] = static_cast<uint8_t>(field << 2);
  t[3] = static_cast<uint8_t>(f.SingularCount | (f.MinutiaCount << 2));
  // The singular count has the low two bits and the minutia count the six above: 3 and 40 give
  // 163.
  t[4] = f.G;
  int prevY = 0;
  for (int i = 0; i < f.MinutiaCount; ++i) {
    int step = (f.Y[i] - prevY) & 0x7F;
    prevY = f.Y[i];
    // X sits above the 7-bit Y step: X 200 with step 12 is 25612, stored as 0C 64.
    uint16_t w = static_cast<uint16_t>((f.X[i] << 7) | step), v = static_cast<uint16_t>((45 << 7) | 50);
    for (uint16_t x : {w, v}) {
      t.push_back(static_cast<uint8_t>(x & 0xFF));
      t.push_back(static_cast<uint8_t>(x >> 8));
    }
  }
  for (int i = 0; i < f.SingularCount; ++i)
    for (int b = 0; b < 4; ++b) t.push_back(static_cast<uint8_t>(((90u | (1u << 9) | (100u << 12) | (100u << 21)) >> (8 * b))));
  t.push_back(static_cast<uint8_t>(field));
  for (int visit = 0; visit <= field; ++visit) {
    // Rows run from the middle outwards. For field 6 the order is 3, 4, 2, 5, 1, 6; the seventh
    // visit gives row 0 and is skipped.
    int k = (visit + 1) / 2, row = visit % 2 ? field / 2 + k : field / 2 - k;
    if (row < 1 || row > field) continue;
    t.push_back(0);
    t.push_back(static_cast<uint8_t>(field - 1));
    for (int c = 0; c < field; ++c) t.push_back(f.BO.Field[row - 1][c]);
  }
  return t;
}

Bytes container(std::mt19937& rng, const std::vector<size_t>& subs) {
  size_t total = 24;
  for (size_t n : subs) total += n;
  Bytes c(24, 0);
  std::memcpy(c.data(), "TLKV58", 6);
  // High byte first, unlike the old template: a total of 294 is stored as 01 26.
  c[8] = static_cast<uint8_t>(total >> 8);
  c[9] = static_cast<uint8_t>(total & 0xFF);
  c[10] = static_cast<uint8_t>(subs.size());
  c[16] = c[18] = 0xC5;
  c[20] = 1;
  c[22] = 2;
  for (size_t i = 0; i < subs.size(); ++i) {
    Bytes s(subs[i]);
    for (auto& b : s) b = static_cast<uint8_t>(rng());
    // Index and length overwrite the random bytes, so they must come after the fill. The length
    // has 12 bits, which limits a piece to 4095 bytes.
    s[2] = static_cast<uint8_t>(i);
    s[3] = static_cast<uint8_t>((subs[i] >> 8) & 0x0F);
    s[4] = static_cast<uint8_t>(subs[i] & 0xFF);
    c.insert(c.end(), s.begin(), s.end());
  }
  // Encodes in place, so it has to be the last step, when header and pieces are complete.
  encodeContainer(c.data(), c.size());
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <corpus dir>\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  // A fixed seed makes every run produce the same corpus.
  std::mt19937 rng(2024);
  static Features f;
  uint8_t out[kMaxTemplateSize];
  for (int i = 0; i < 3; ++i) {
    // The rounds use 10, 25 and 40 minutiae, 1 to 3 singular points and fields of 8, 14 and 20.
    randomFeature(rng, f, 10 + 15 * i, i + 1, 8 + 6 * i);
    int n = writeFormat32(1 + i % 2, true, f, out, kMaxFormat32Size);
    save(dir + "/template_32", "seed" + std::to_string(i), Bytes(out, out + n));
    n = writeFormat33(true, f, out, sizeof out);
    save(dir + "/template_33", "seed" + std::to_string(i), Bytes(out, out + n));
    save(dir + "/template_old", "seed" + std::to_string(i), oldTemplate(f, 6 + 4 * i));
    save(dir + "/template_split", "seed" + std::to_string(i),
         container(rng, i == 0 ? std::vector<size_t>{120} : std::vector<size_t>(static_cast<size_t>(i + 1), 90)));
  }
  return 0;
}
