// Every way the program saves a file over an old one, on every way the save can fail: the
// settings, the rule file and the safe save under them (ReplaceFile) report the failure, the
// old file keeps every byte, and nothing is left beside it or in a folder in its place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/atomic_file.h"
#include "storage/rule_file.h"
#include "storage/settings.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace kelvane {
namespace {

using test::FolderNames;
using test::ReadBytes;
using test::WriteBytes;

struct Saver {
    const char* name;
    const char* fileName;  // the saved file's name in its folder
    std::string old;       // what the file holds before the save
    // A file-size limit below what `save` writes (which is longer than `old`), so that the
    // kernel fails a write part way, as a full disk does.
    rlim_t limit;
    // Saves new contents to `path`; sets `error` where the saver reports an errno.
    bool (*save)(const std::string& path, int& error);
    bool reportsError;  // whether `error` is the saver's
    bool makesFolder;   // whether a missing folder is made rather than a failure
};

bool SaveNewSettings(const std::string& path, int& /*error*/) {
    Settings settings;
    settings.posX = 99;
    return SaveSettings(path, settings);
}

bool SaveManyRules(const std::string& path, int& /*error*/) {
    RuleList many;
    for (int i = 0; i < 1000; ++i) {
        many.push_back(std::string("/RULE").append(std::to_string(i)));
    }
    return SaveRuleFile(path, many, {});
}

bool ReplaceWithLongContents(const std::string& path, int& error) {
    return ReplaceFile(path, std::string(8192, 'n'), error);
}

const std::string kOldSettings = "[KELVANE]\nposX=1\n[Other]\nkeep=me\n";
const std::string kOldRules = "<NODEL> /KEEP\n";

const Saver kSavers[] = {
    {"settings", "kelvane.ini", kOldSettings, kOldSettings.size(), SaveNewSettings, false, true},
    {"rule file", "kelvane.cfg", kOldRules, kOldRules.size() + 100, SaveManyRules, false, false},
    // An old file longer than the limit: only what is written counts.
    {"safe save", "rules.cfg", std::string(10000, 'o'), 4096, ReplaceWithLongContents, true, false},
};

// Where the save goes, in a folder that holds the old file (named `file`) and a folder
// `folder` with one file `inside`.
struct Failure {
    const char* what;
    std::string (*path)(const std::string& dir, const std::string& file);
    int error;  // what a saver that reports errors gives
    bool needsMissingFolder;
};

const Failure kFailures[] = {
    {"no path (CFG_FILE= left empty)",
     [](const std::string&, const std::string&) { return std::string(); }, ENOENT, false},
    {"the folder does not exist (never made)",
     [](const std::string& dir, const std::string& file) { return dir + "/missing/" + file; },
     ENOENT, true},
    {"a file where a folder should be",
     [](const std::string& dir, const std::string& file) { return dir + "/" + file + "/" + file; },
     ENOTDIR, false},
    {"a folder in place of the file",
     [](const std::string& dir, const std::string&) { return dir + "/folder"; }, EISDIR, false},
    {"a folder in place of the file, named with a '/'",
     [](const std::string& dir, const std::string&) { return dir + "/folder/"; }, EISDIR, false},
};

void ExpectNothingLost(const test::TempDir& dir, const Saver& saver, const std::string& context) {
    EXPECT_EQ(ReadBytes(dir.path() + "/" + saver.fileName), saver.old) << context;
    std::vector<std::string> names{"folder", saver.fileName};
    std::sort(names.begin(), names.end());
    EXPECT_EQ(FolderNames(dir.path()), names) << context;
    EXPECT_EQ(FolderNames(dir.path() + "/folder"), std::vector<std::string>{"inside"}) << context;
}

// The old file and a folder holding one file; returns the old file's path.
std::string MakeFolder(const test::TempDir& dir, const Saver& saver) {
    const std::string file = dir.path() + "/" + saver.fileName;
    WriteBytes(file, saver.old);
    dir.Folder("folder");
    WriteBytes(dir.path() + "/folder/inside", saver.old);
    return file;
}

TEST(SaveFailure, PathsThatCannotBeWritten) {
    for (const Saver& saver : kSavers) {
        test::TempDir dir;
        MakeFolder(dir, saver);
        for (const Failure& failure : kFailures) {
            if (failure.needsMissingFolder && saver.makesFolder) {
                continue;  // the settings make their folder (SaveSettings.MakesTheFolderOfTheFile)
            }
            const std::string context = std::string(saver.name) + ": " + failure.what;
            int error = 0;
            EXPECT_FALSE(saver.save(failure.path(dir.path(), saver.fileName), error)) << context;
            if (saver.reportsError) {
                EXPECT_EQ(error, failure.error) << context;
            }
            ExpectNothingLost(dir, saver, context);
        }
    }
}

// A real write failure from the kernel: a file-size limit makes write() fail with EFBIG part
// way through the new file, the way a full disk does.
TEST(SaveFailure, WriteFailingPartWay) {
    for (const Saver& saver : kSavers) {
        test::TempDir dir;
        const std::string file = MakeFolder(dir, saver);
        const std::string context = std::string(saver.name) + ": a write failing part way";
        int error = 0;
        {
            test::FileSizeLimit limit(saver.limit);
            if (!limit.Active()) {
                GTEST_SKIP() << "cannot set a file-size limit";
            }
            EXPECT_FALSE(saver.save(file, error)) << context;
        }
        if (saver.reportsError) {
            EXPECT_EQ(error, EFBIG) << context;
        }
        ExpectNothingLost(dir, saver, context);
    }
}

}  // namespace
}  // namespace kelvane
