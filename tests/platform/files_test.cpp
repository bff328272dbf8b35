/*
 * Checks reading files, making folders, questions about paths and the process's own paths, against
 * real entries in a temporary directory. ReadFileChunks hands the file to a callback piece by
 * piece until the callback returns false, the file ends or a read fails; ReadWholeFile reports
 * through the same ReadOutcome, with the errno beside it. Cases that might block, or that need a
 * user without root's rights, run in a child process. The parent then checks that the child ended
 * as Passed, which is how a failure in there reaches the test.
 */
#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tests/support/child_run.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace kelvane {
namespace {

// The only slash in "/kelvane" is the first character; cutting there would leave nothing, so the
// root is kept. A name without a slash lies in the current folder, hence ".".
TEST(FolderOf, Paths) {
    EXPECT_EQ(FolderOf("/usr/bin/kelvane"), "/usr/bin");
    EXPECT_EQ(FolderOf("/kelvane"), "/");
    EXPECT_EQ(FolderOf("kelvane"), ".");
    EXPECT_EQ(FolderOf("a/b"), "a");
}

TEST(ReadFileChunks, OutcomesAndPieces) {
    test::TempDir dir;
    const std::string path = dir.path() + "/f";
    // More than the 64 KiB that one read takes, so the callback must run more than once.
    const std::string bytes(200000, 'r');
    test::WriteBytes(path, bytes);
    std::string got;
    int pieces = 0;
    // Neither 0 nor an errno, so the check below proves that success sets it to 0.
    int error = -1;
    EXPECT_EQ(ReadFileChunks(
                  path,
                  [&](std::string_view piece) {
                      got.append(piece);
                      ++pieces;
                      return true;
                  },
                  error),
              ReadOutcome::Complete);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(got, bytes);
    EXPECT_GT(pieces, 1);

    // Stopping early is no failure.
    pieces = 0;
    EXPECT_EQ(ReadFileChunks(
                  path,
                  [&](std::string_view) {
                      ++pieces;
                      return false;
                  },
                  error),
              ReadOutcome::Complete);
    // One piece was delivered and the rest of the file was not, yet the outcome is Complete. A
    // caller that stops early can't take Complete to mean that it saw every byte.
    EXPECT_EQ(pieces, 1);

    EXPECT_EQ(ReadWholeFile(dir.path() + "/missing", got, error), ReadOutcome::NotOpened);
    EXPECT_EQ(error, ENOENT);
    // An empty path fails like a missing file and doesn't stand for the current folder.
    EXPECT_EQ(ReadWholeFile("", got, error), ReadOutcome::NotOpened);
    EXPECT_EQ(error, ENOENT);
}

// Only a regular file is read; anything else in its place is refused without blocking: the
// child is killed, and the test fails, if a FIFO with no writer holds up an open or a read.
TEST(ReadFileChunks, OnlyRegularFilesAndNothingBlocks) {
    test::TempDir dir;
    const std::string fifo = dir.path() + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string socketPath = dir.path() + "/socket";
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path is a short fixed array. The strict comparison keeps room for the closing zero byte,
    // which address{} has already set; a very long temporary path stops the test here instead of
    // overrunning the array.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    // bind creates the socket's node in the folder, which is what the test needs. Nothing ever
    // listens or connects.
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    test::WriteBytes(dir.path() + "/real", "text");
    // Each case fills either linkTo or path. A folder has its own errno, EISDIR, and a dangling
    // link gives kNotRegularFile, unlike a path where nothing stands at all, which gives ENOENT in
    // the test above.
    const struct {
        const char* name;
        std::string linkTo;  // read through a symbolic link to this unless empty
        std::string path;
        ReadOutcome outcome;
        int error;
    } cases[] = {
        {"FIFO", "", fifo, ReadOutcome::NotOpened, kNotRegularFile},
        {"socket", "", socketPath, ReadOutcome::NotOpened, kNotRegularFile},
        {"device", "", "/dev/null", ReadOutcome::NotOpened, kNotRegularFile},
        {"folder", "", dir.path(), ReadOutcome::NotOpened, EISDIR},
        {"link to FIFO", fifo, "", ReadOutcome::NotOpened, kNotRegularFile},
        {"link to /dev/null", "/dev/null", "", ReadOutcome::NotOpened, kNotRegularFile},
        {"dangling link", dir.path() + "/none", "", ReadOutcome::NotOpened, kNotRegularFile},
        {"link to a regular file", dir.path() + "/real", "", ReadOutcome::Complete, 0},
    };
    int links = 0;
    for (const auto& c : cases) {
        std::string path = c.path;
        if (!c.linkTo.empty()) {
            // The counter gives each link case a name of its own, since symlink fails on a name
            // already taken.
            path = dir.path() + "/link" + std::to_string(++links);
            ASSERT_EQ(symlink(c.linkTo.c_str(), path.c_str()), 0) << c.name;
        }
        const auto end =
            test::RunInChild(test::ChildOptions::Within(std::chrono::seconds(10)), [&] {
                std::string text;
                // Starting from -1, the one successful case also has to show that error is set to
                // 0.
                int error = -1;
                EXPECT_EQ(ReadWholeFile(path, text, error), c.outcome) << c.name;
                EXPECT_EQ(error, c.error) << c.name;
                EXPECT_EQ(text, c.outcome == ReadOutcome::Complete ? "text" : "") << c.name;
            });
        EXPECT_EQ(end, test::ChildEnd::Passed) << c.name;
    }
    close(sock);
    struct stat st {};
    // The refused reads must leave the FIFO in place and still a FIFO.
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A read that fails part way is FailedPart with its errno; the pieces before it stand.
TEST(ReadFileChunks, ReadFailingPartWay) {
    test::TempDir dir;
    const std::string path = dir.path() + "/f";
    test::WriteBytes(path, std::string(200000, 'r'));
    FileReadCalls calls;
    int reads = 0;
    // Stands in for the system's read and counts its calls through the captured reference: the
    // first goes through to the real one, the second fails with EIO.
    calls.read = [&reads](int fd, void* buffer, std::size_t size) -> ssize_t {
        if (++reads == 2) {
            errno = EIO;
            return -1;
        }
        return ::read(fd, buffer, size);
    };
    std::string got;
    int error = 0;
    EXPECT_EQ(ReadFileChunks(
                  path,
                  [&got](std::string_view piece) {
                      got.append(piece);
                      return true;
                  },
                  error, calls),
              ReadOutcome::FailedPart);
    EXPECT_EQ(error, EIO);
    // Exactly the first read's bytes: 65,536 of the 200,000. This ties the test to the size of one
    // read, so a change of that size has to be made here too.
    EXPECT_EQ(got, std::string(64 * 1024, 'r'));
}

// No read access, as an ordinary user (root reads anything): NotOpened with EACCES.
TEST(ReadFileChunks, NoReadAccess) {
    test::TempDir dir;
    // The file is made inside the child so that the ordinary user owns it and may change its mode.
    const auto end = test::RunInChild(test::ChildOptions::OrdinaryUser(dir.path()), [&] {
        const std::string path = dir.path() + "/secret";
        test::WriteBytes(path, "x");
        // The owner may write but not read.
        ASSERT_EQ(chmod(path.c_str(), 0200), 0);
        std::string text;
        int error = 0;
        EXPECT_EQ(ReadWholeFile(path, text, error), ReadOutcome::NotOpened);
        EXPECT_EQ(error, EACCES);
    });
    EXPECT_EQ(end, test::ChildEnd::Passed);
}

TEST(FileErrorText, Reasons) {
    // This value gets a text of its own; an ordinary errno gets the system's wording.
    EXPECT_EQ(FileErrorText(kNotRegularFile), "not a regular file");
    EXPECT_EQ(FileErrorText(EACCES), std::strerror(EACCES));
}

TEST(MakeFolders, MakesParentsAndRefusesFiles) {
    test::TempDir dir;
    int error = -1;
    // Neither "config" nor "kelvane" exists yet, so both levels have to be made.
    const std::string deep = dir.path() + "/config/kelvane";
    ASSERT_TRUE(MakeFolders(deep, error));
    struct stat st {};
    ASSERT_EQ(stat(deep.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // Access for the owner alone. A usual umask such as 022 takes nothing away from 0700.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(MakeFolders(deep, error));  // already there
    EXPECT_TRUE(MakeFolders(deep + "/", error));

    test::WriteBytes(dir.path() + "/file", "x");
    // A folder already there is success, but a file in its place is not, so finding that the name
    // exists isn't enough. The error is ENOTDIR whether the file is the last part of the path or a
    // parent.
    EXPECT_FALSE(MakeFolders(dir.path() + "/file", error));
    EXPECT_EQ(error, ENOTDIR);
    EXPECT_FALSE(MakeFolders(dir.path() + "/file/sub", error));
    EXPECT_EQ(error, ENOTDIR);
}

TEST(PathFacts, ExistsAndWritable) {
    test::TempDir dir;
    EXPECT_TRUE(PathExists(dir.path()));
    EXPECT_FALSE(PathExists(dir.path() + "/none"));
    ASSERT_EQ(symlink("none", (dir.path() + "/dangling").c_str()), 0);
    // The entry itself counts, not its target, so a link to nothing exists.
    EXPECT_TRUE(PathExists(dir.path() + "/dangling"));

    EXPECT_TRUE(FolderWritable(dir.path()));
    EXPECT_FALSE(FolderWritable(dir.path() + "/none"));
    test::WriteBytes(dir.path() + "/file", "x");
    // The file can be written, but it isn't a folder.
    EXPECT_FALSE(FolderWritable(dir.path() + "/file"));
    // As an ordinary user: root writes into any folder.
    const auto end = test::RunInChild(test::ChildOptions::OrdinaryUser(dir.path()), [&] {
        // Made by the child, so the ordinary user owns it and is refused only because of the
        // missing write bit.
        const std::string locked = dir.Folder("locked");
        ASSERT_EQ(chmod(locked.c_str(), 0555), 0);
        EXPECT_FALSE(FolderWritable(locked));
    });
    EXPECT_EQ(end, test::ChildEnd::Passed);
}

TEST(ProcessPaths, ProgramAndCurrentDirectory) {
    const std::string program = ProgramPath();
    ASSERT_FALSE(program.empty());
    EXPECT_EQ(program.front(), '/');
    // The text after the last slash is the file name, so this test holds only while the test
    // program is called platform_tests.
    EXPECT_EQ(program.substr(program.rfind('/') + 1), "platform_tests");
    const std::string current = CurrentDirectory();
    ASSERT_FALSE(current.empty());
    EXPECT_EQ(current.front(), '/');
}

}  // namespace
}  // namespace kelvane
