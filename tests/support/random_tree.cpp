/*
 * Builds a random tree on the real disk by recursion. Fill() draws an entry count for a folder,
 * then makes a subfolder and descends, or leaves a file or link. Permissions are taken away from a
 * subfolder only after it has been filled. The entry count is shared by the whole recursion, so
 * the cap holds for the tree, not for one folder.
 */
#include "tests/support/random_tree.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvane::test {

void TreeMaker::Fill(const std::string& folder, int depth) {
    const int count = Pick(rule_.maxEntries + 1);
    for (int i = 0; i < count && made_ < 3000; ++i) {
        ++made_;
        const std::string path = folder + "/" + Name(i);
        if (depth < rule_.maxDepth && Pick(100) < rule_.folderPercent) {
            ASSERT_EQ(mkdir(path.c_str(), 0755), 0) << path;
            Fill(path, depth + 1);
            // Must follow the Fill() above: without write and search permission an ordinary user
            // could not create entries inside.
            LockSome(path);
        } else {
            MakeFile(path);
        }
    }
}

int TreeMaker::Pick(int below) {
    return std::uniform_int_distribution<int>(0, below - 1)(rng_);
}

std::string TreeMaker::Name(int i) {
    static const char* const kNames[] = {"a", "KEEP",    "x.bak",    ".git", ".h",
                                         "n", "old.BAK", "keep.txt", "z"};
    std::string name = kNames[Pick(9)];
    // With hiddenEvery at 50, a hidden name is drawn two times in nine and kept once in fifty of
    // those, so about one entry in 225 is hidden.
    if (hiddenEvery > 0 && name[0] == '.' && Pick(hiddenEvery) != 0) {
        name = name == ".git" ? "g" : "h";
    }
    // The index makes names unique within a folder, so mkdir and symlink do not meet an existing
    // entry.
    return name + std::to_string(i);
}

void TreeMaker::MakeFile(const std::string& path) {
    switch (Pick(5)) {
        case 0:
            // The target is relative to the folder holding the link, so it points back up the
            // tree; a walk that followed it would go round.
            ASSERT_EQ(symlink("..", path.c_str()), 0) << path;
            return;
        case 1:
        case 2: {
            const int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0644);
            ASSERT_GE(fd, 0) << path;
            close(fd);
            return;
        }
        default: {
            const int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0644);
            ASSERT_GE(fd, 0) << path;
            ASSERT_EQ(write(fd, "data", 4), 4);
            close(fd);
        }
    }
}

void TreeMaker::LockSome(const std::string& path) {
    // Drawn before the lockSome test, so that turning locking off leaves the later draws, and with
    // them the rest of the tree, unchanged.
    const int pick = Pick(20);
    if (!lockSome) {
        return;
    }
    if (pick == 0) {
        chmod(path.c_str(), 0);
    } else if (pick == 1) {
        chmod(path.c_str(), 0444);
    }
}

}  // namespace kelvane::test
