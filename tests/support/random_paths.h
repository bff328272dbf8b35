// Random paths and rows for the tests that hold a fast algorithm against a plain one.
#pragma once

#include <random>
#include <string>
#include <vector>

#include "engine/row_store.h"

namespace kelvane::test {

// Paths over a tiny alphabet, most of them made from earlier ones (a prefix, a piece from the
// middle, an extension, a repeat), so that nearly every kind of overlap turns up. Now and then
// a path is empty. Most seeds write with five bytes, every third one with twenty-four (some
// prefixes are then followed by many different bytes). The same seed gives the same paths.
class PathMaker {
  public:
    explicit PathMaker(unsigned seed);

    std::string Next();
    // A row: a folder ending in '/', an empty name (a directory row) or a name without '/',
    // ticked two times in three, any reason.
    DeleteCandidate Row();
    // 1 .. maxRows rows of Row(); a sixth of them repeat an earlier row with a fresh tick
    // (the same texts twice), and a fifth of the directory rows keep an entry below them.
    std::vector<DeleteCandidate> Rows(int maxRows);
    // 0 .. below-1.
    int Pick(int below);

  private:
    std::string Fresh(int length);
    const std::string& Some();

    std::mt19937 rng_;
    int alphabet_;
    std::vector<std::string> pool_;
};

}  // namespace kelvane::test
