// Random trees of real folders for the tests that hold the search to what it must list.
#pragma once

#include <random>
#include <string>

namespace kelvane::test {

enum class Shape { Wide, Deep, Chains, Mixed };

struct ShapeRule {
    Shape shape;
    const char* name;
    int maxDepth;
    int maxEntries;  // per folder
    int folderPercent;
};

inline constexpr ShapeRule kShapes[] = {
    {Shape::Wide, "wide", 2, 120, 30},
    {Shape::Deep, "deep", 12, 4, 55},
    {Shape::Chains, "chains", 60, 2, 90},
    {Shape::Mixed, "mixed", 6, 12, 35},
};

// Makes a random tree below a folder: folders (some empty, some forced or kept by name: the
// names hold "KEEP", "keep.txt", "x.bak" and "old.BAK"), empty and non-empty files, lone files,
// hidden files and folders, links, and folders that an ordinary user cannot list (mode 000) or
// can list but not enter (mode 444). At most 3,000 entries; the same seed makes the same tree.
class TreeMaker {
  public:
    TreeMaker(const ShapeRule& rule, unsigned seed) : rule_(rule), rng_(seed) {}

    // Fills `folder` (which exists), `depth` levels below the tree's top.
    void Fill(const std::string& folder, int depth);
    // Without the folders an ordinary user cannot read.
    bool lockSome = true;
    // One hidden name in `hiddenEvery` draws (a hidden entry keeps its folder and every
    // folder above it off the list); 0 for the two hidden names among the nine.
    int hiddenEvery = 0;

  private:
    int Pick(int below);
    std::string Name(int i);
    void MakeFile(const std::string& path);
    void LockSome(const std::string& path);

    ShapeRule rule_;
    std::mt19937 rng_;
    int made_ = 0;
};

}  // namespace kelvane::test
