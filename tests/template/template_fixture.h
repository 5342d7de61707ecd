// Builders shared by the template tests: random feature sets, an old-format
// writer (the library only reads that format) and a literal, unmemoised
// orientation row encoder to compare the library's encoder against.
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "template/template_codec.h"

namespace ovx::test {

using tpl::Features;

std::unique_ptr<Features> emptyFeatures();

// Minutiae with X, Y in 0..511, T in 0..5, D in 0..239, C in 0..100;
// singular points in range. No field (width = height = 0).
std::unique_ptr<Features> randomFeatures(std::mt19937& rng, int minutiae, int singular);

enum class FieldKind { Uniform, Smooth, Random, Background };
// Fills a width x height field (the rest 255).
void fillField(Features& f, std::mt19937& rng, FieldKind kind, int width, int height);

// Old-format template of the feature's first minutiae (Y sorted ascending,
// at most 63), singular points (at most 3, SD taken as degrees 0..359) and a
// square field of size F holding `rows` rows. `degrees` gives each minutia's
// direction in degrees (D is ignored).
std::vector<uint8_t> writeOldTemplate(const Features& f, const std::vector<int>& degrees,
                                      int fieldSize, int rows);

// The row encoder as a plain exhaustive recursion (reference).
std::vector<uint8_t> referenceLine(int previous, const uint8_t* v, int len);

// Squared distance of each minutia to the centre the size limiter uses.
int64_t centreDistance(const Features& f, int i);

}  // namespace ovx::test
