// Where FreedesktopTrash puts items of the home trash, under which names, and what it refuses.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <set>

#include "platform/open_path.h"
#include "platform/trash.h"
#include "platform/trash_info.h"
#include "tests/support/file_bytes.h"
#include "tests/support/loop_volume.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_trash.h"

namespace kelvane {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

bool Exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// What a command prints on its standard output.
std::string CommandOutput(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return out;
    }
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        out.append(buffer, got);
    }
    pclose(pipe);
    return out;
}

// `text` as a reader that decodes UTF-8 with replacement shows it: each byte that starts no
// valid sequence becomes U+FFFD.
std::string AsShownByUtf8Reader(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t length = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
        bool valid = length != 0 && i + length <= text.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
        }
        if (valid) {
            out.append(text, i, length);
            i += length;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

class HomeTrash : public ::testing::Test {
  protected:
    void SetUp() override {
        home_ = std::make_unique<TempDir>(test::ScratchBase());
        if (test::OnTmpfs(home_->path())) {
            GTEST_SKIP() << "the build folder is on tmpfs, which keeps no trash";
        }
        tree_ = std::make_unique<TempDir>(test::ScratchBase());
        env_.xdgDataHome = home_->path() + "/data";
        env_.home = "/nonexistent-home";
        env_.uid = geteuid();
        trashFolder_ = env_.xdgDataHome + "/Trash";
    }

    std::unique_ptr<TempDir> home_;
    std::unique_ptr<TempDir> tree_;
    TrashEnvironment env_;
    std::string trashFolder_;
};

// trash-cli, a reader written by others, must read every info file back to the exact path:
// blanks, '%', an escape look-alike, a newline, bytes that are not UTF-8, Japanese. (trash-cli
// shows bytes that are not UTF-8 as U+FFFD; the info files hold them exactly, as our reader
// shows.)
TEST_F(HomeTrash, TrashListShowsEveryItemWithItsExactPath) {
    if (system("command -v trash-list >/dev/null 2>&1") != 0) {
        GTEST_FAIL() << "trash-list (trash-cli) is not installed; scripts/setup.sh installs it";
    }
    const std::vector<std::string> names{"plain.txt",        "100% sure",   "%41%2F",
                                         " blanks  around ", "line\nbreak", "bad\xff\xfe name",
                                         "日本語.txt",       "tab\there"};
    FreedesktopTrash trash(env_);
    std::vector<std::string> paths;
    for (const auto& name : names) {
        paths.push_back(tree_->File("sub dir %/" + name, 3));
        const TrashResult result = trash.MoveToTrash(paths.back());
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_EQ(result.record, (TrashRecord{trashFolder_, name, paths.back()}));
        EXPECT_FALSE(Exists(paths.back()));
    }
    const std::string listed =
        CommandOutput("env XDG_DATA_HOME='" + env_.xdgDataHome + "' trash-list 2>&1");
    for (const auto& path : paths) {
        const std::string shown = AsShownByUtf8Reader(path);
        EXPECT_NE(listed.find(" " + shown + "\n"), std::string::npos) << shown << "\n" << listed;
    }
    EXPECT_EQ(listed.find("arse"), std::string::npos) << listed;  // no parse error reported
    std::set<std::string> recorded;
    for (const auto& item : test::ListTrash(trashFolder_)) {
        EXPECT_TRUE(item.infoComplete) << item.name;
        EXPECT_TRUE(item.inFiles) << item.name;
        recorded.insert(item.path);
    }
    EXPECT_EQ(recorded, std::set<std::string>(paths.begin(), paths.end()));
}

// Many items of one name: the first keeps it, every other gets its own name with the
// extension kept, each info file recording its own path.
TEST_F(HomeTrash, SameNamedItemsEachGetTheirOwnName) {
    constexpr int kCount = 300;
    FreedesktopTrash trash(env_);
    std::set<std::string> names;
    for (int i = 0; i < kCount; ++i) {
        const std::string path = tree_->File("p" + std::to_string(i) + "/__init__.py", 0);
        const TrashResult result = trash.MoveToTrash(path);
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_EQ(result.record.originalPath, path);
        names.insert(result.record.nameInTrash);
    }
    EXPECT_EQ(names.size(), static_cast<std::size_t>(kCount));
    EXPECT_EQ(names.count("__init__.py"), 1u);
    const std::regex unique(R"(__init__\.[0-9a-f]{16}\.py)");
    std::set<std::string> paths;
    for (const auto& item : test::ListTrash(trashFolder_)) {
        EXPECT_TRUE(item.name == "__init__.py" || std::regex_match(item.name, unique)) << item.name;
        EXPECT_TRUE(item.inFiles && item.infoComplete) << item.name;
        paths.insert(item.path);
    }
    EXPECT_EQ(paths.size(), static_cast<std::size_t>(kCount));
}

// An item in files/ without its info file (a crash between the two) is never overwritten:
// the new item takes another name.
TEST_F(HomeTrash, OrphanInFilesSurvives) {
    FreedesktopTrash trash(env_);
    ASSERT_TRUE(trash.MoveToTrash(tree_->File("first/x", 1)).ok);  // makes the trash
    ASSERT_EQ(unlink((trashFolder_ + "/info/x.trashinfo").c_str()), 0);
    test::WriteBytes(tree_->path() + "/x", "new");
    test::WriteBytes(trashFolder_ + "/files/x", "orphan");

    const TrashResult result = trash.MoveToTrash(tree_->path() + "/x");
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_NE(result.record.nameInTrash, "x");
    EXPECT_EQ(test::ReadBytes(trashFolder_ + "/files/x"), "orphan");
    EXPECT_EQ(test::ReadBytes(trashFolder_ + "/files/" + result.record.nameInTrash), "new");
    EXPECT_FALSE(Exists(trashFolder_ + "/info/x.trashinfo"));
    EXPECT_EQ(test::FolderNames(trashFolder_ + "/info"),
              (std::vector<std::string>{result.record.nameInTrash + ".trashinfo"}));
}

// A name too long to take ".trashinfo" goes under a shortened one; the path stays whole.
TEST_F(HomeTrash, OverlongNameIsShortened) {
    const std::string name = std::string(240, 'n') + "日本.txt";  // 250 bytes
    const std::string path = tree_->File(name, 1);
    FreedesktopTrash trash(env_);
    const TrashResult result = trash.MoveToTrash(path);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_LE(result.record.nameInTrash.size(), kMaxTrashName);
    EXPECT_EQ(result.record.nameInTrash.substr(result.record.nameInTrash.size() - 4), ".txt");
    const auto items = test::ListTrash(trashFolder_);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].path, path);
}

// The home trash is where XDG_DATA_HOME says only when that is an absolute path; a relative
// or empty one means ~/.local/share (never a trash inside the current folder), and without
// an absolute home there is no home trash at all.
TEST_F(HomeTrash, RelativeDataHomeIsIgnored) {
    struct Case {
        const char* label;
        std::string dataHome;
        std::string home;
        bool ok;
    };
    const std::string home = home_->Folder("user");
    const std::vector<Case> cases{
        {"relative", "relative/data", home, true},
        {"dot", ".", home, true},
        {"empty", "", home, true},
        {"relative and no home", "relative/data", "", false},
        {"relative home", "", "home/user", false},
    };
    const std::string cwd = fs::current_path();
    ASSERT_EQ(chdir(tree_->path().c_str()), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = tree_->File(std::string("item ") + c.label, 2);
        FreedesktopTrash trash(TrashEnvironment{c.dataHome, c.home, env_.uid});
        const TrashResult result = trash.MoveToTrash(path);
        EXPECT_EQ(result.ok, c.ok) << result.error;
        EXPECT_EQ(Exists(path), !c.ok);
        if (c.ok) {
            EXPECT_EQ(result.record.trashFolder, home + "/.local/share/Trash");
            EXPECT_TRUE(Exists(home + "/.local/share/Trash/files/" + result.record.nameInTrash));
        } else {
            EXPECT_FALSE(result.error.empty());
        }
        EXPECT_FALSE(Exists(tree_->path() + "/relative"));
        EXPECT_FALSE(Exists(tree_->path() + "/Trash"));
    }
    ASSERT_EQ(chdir(cwd.c_str()), 0);
}

// What is never moved: the trash itself and anything in it, the folders above the search
// root, a path through a symbolic link, a mount point, paths that name no entry.
TEST_F(HomeTrash, RefusalsLeaveEverythingInPlace) {
    FreedesktopTrash trash(env_);
    ASSERT_TRUE(trash.MoveToTrash(tree_->File("seed", 1)).ok);
    test::WriteBytes(trashFolder_ + "/files/orphan", "o");
    const std::string outside = tree_->File("real/secret", 4);
    ASSERT_EQ(symlink((tree_->path() + "/real").c_str(), (tree_->path() + "/link").c_str()), 0);
    const std::string root = tree_->Folder("a/b/root");
    tree_->File("a/b/root/inside", 1);
    struct Case {
        std::string path;
        std::string searchRoot;
    };
    const std::vector<Case> cases{
        {trashFolder_, ""},
        {trashFolder_ + "/files", ""},
        {trashFolder_ + "/info", ""},
        {trashFolder_ + "/files/orphan", ""},
        {trashFolder_ + "/info/seed.trashinfo", ""},
        {tree_->path() + "/a", root},
        {tree_->path() + "/a/b", root},
        {tree_->path() + "/link/secret", ""},
        {tree_->path() + "/a/../real/secret", ""},
        {"relative/path", ""},
        {"/", ""},
        {tree_->path() + "/no-such-entry", ""},
    };
    const auto before = test::ListTrash(trashFolder_).size();
    for (const auto& c : cases) {
        const bool existed = Exists(c.path);
        const TrashResult result = trash.MoveToTrashBelow(c.path, c.searchRoot);
        EXPECT_FALSE(result.ok) << c.path;
        EXPECT_FALSE(result.error.empty()) << c.path;
        EXPECT_EQ(Exists(c.path), existed) << c.path;
    }
    EXPECT_EQ(test::ReadBytes(outside), "xxxx");
    EXPECT_EQ(test::ReadBytes(trashFolder_ + "/files/orphan"), "o");
    EXPECT_EQ(test::ListTrash(trashFolder_).size(), before);
    // Below the root is where a run may move things.
    EXPECT_TRUE(trash.MoveToTrashBelow(root + "/inside", root).ok);

    std::string why;
    const auto mounted = test::MountedVolume::Tmpfs(tree_->path(), why);
    if (!mounted) {
        GTEST_SKIP() << why;
    }
    const TrashResult result = trash.MoveToTrash(mounted->path());
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find("マウント"), std::string::npos) << result.error;
    EXPECT_TRUE(Exists(mounted->path()));
}

// A batch finds the folders above its search root once, for its moves: they are refused
// through the batch and after it, while a move under another root is bounded by that root.
TEST_F(HomeTrash, BatchRefusesTheFoldersAboveItsRoot) {
    const std::string root = tree_->Folder("a/b/root");
    const std::string inside = tree_->File("a/b/root/inside", 1);
    const std::string otherRoot = tree_->Folder("c/root");
    const std::string a = tree_->path() + "/a";
    const std::string b = a + "/b";
    const std::string c = tree_->path() + "/c";
    const std::string refusal = "検索場所を含むフォルダはごみ箱に移しません。";
    FreedesktopTrash trash(env_);
    trash.PrepareBatch({a, b, c, inside}, root);
    EXPECT_EQ(trash.MoveToTrashBelow(a, root).error, refusal);
    EXPECT_EQ(trash.MoveToTrashBelow(c, otherRoot).error, refusal);
    EXPECT_TRUE(trash.MoveToTrashBelow(inside, root).ok);
    trash.DiscardBatch();
    EXPECT_EQ(trash.MoveToTrashBelow(b, root).error, refusal);
    EXPECT_TRUE(Exists(a) && Exists(b) && Exists(c));
    EXPECT_TRUE(trash.MoveToTrashBelow(b, otherRoot).ok);
    EXPECT_FALSE(Exists(b));
}

// The descriptor call takes the entry from its parent's descriptor, whatever became of the
// path text meanwhile: the folder renamed away still gives up the entry it holds, and a new
// folder put in its place is left alone.
TEST_F(HomeTrash, EntryIsTakenFromItsParentDescriptor) {
    const std::string folder = tree_->Folder("listed");
    test::WriteBytes(folder + "/item", "seen");
    int error = 0;
    OwnedFd parent = OpenFolderNoLinks(folder, error);
    ASSERT_TRUE(parent.Valid()) << error;
    ASSERT_EQ(rename(folder.c_str(), (tree_->path() + "/moved").c_str()), 0);
    tree_->Folder("listed");
    test::WriteBytes(folder + "/item", "new in its place");

    FreedesktopTrash trash(env_);
    const TrashResult result =
        trash.MoveEntryToTrash(parent.Get(), "item", folder + "/item", tree_->path());
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_FALSE(Exists(tree_->path() + "/moved/item"));
    EXPECT_EQ(test::ReadBytes(folder + "/item"), "new in its place");
    EXPECT_EQ(test::ReadBytes(trashFolder_ + "/files/item"), "seen");
}

TEST(TrashInfo, PathsAreEncodedByteForByteAndReadBack) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"/a/b.txt", "/a/b.txt"}, {"/a b/%", "/a%20b/%25"}, {"/x\ny\t", "/x%0Ay%09"},
        {"/\xff\x80", "/%FF%80"}, {"/日", "/%E6%97%A5"},    {"/-._~+", "/-._~%2B"},
    };
    for (const auto& [path, encoded] : cases) {
        EXPECT_EQ(PercentEncodePath(path), encoded);
        EXPECT_EQ(PercentDecode(encoded), path);
        const auto read = TrashInfoPath(TrashInfoText(path, 0));
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(*read, path);
    }
    EXPECT_FALSE(TrashInfoPath("Path=/a\n").has_value());
    EXPECT_FALSE(TrashInfoPath("[Other]\nPath=/a\n").has_value());
    EXPECT_EQ(TrashInfoPath("[Other]\nPath=/b\n[Trash Info]\nPath=/a\n").value_or(""), "/a");
    EXPECT_TRUE(std::regex_match(TrashInfoText("/p", 0),
                                 std::regex("\\[Trash Info\\]\nPath=/p\nDeletionDate="
                                            "\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n")));
}

}  // namespace
}  // namespace kelvane
