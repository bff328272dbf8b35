// The program as a process: the signals that end a session close it as 終了 does.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"

namespace kelvane {
namespace {

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A copy of the program in its own folder (its settings and rule file live beside it),
// started on the offscreen platform.
class Program {
  public:
    explicit Program(const test::TempDir& dir) : dir_(dir.path()) {
        std::filesystem::create_directories(Bin());
        std::filesystem::copy_file(KELVANE_PROGRAM, Bin() + "/kelvane");
        std::filesystem::create_directories(dir_ + "/root");
    }
    std::string Bin() const { return dir_ + "/bin"; }
    std::string Ini() const { return Bin() + "/kelvane.ini"; }
    std::string Rules() const { return Bin() + "/kelvane.cfg"; }
    std::string Errors() const { return ReadText(dir_ + "/stderr.txt"); }

    // Starts it and waits until its window has been shown and painted (the screenshot hook
    // writes its picture from the message loop).
    bool Start(const std::vector<std::string>& args = {}) {
        const std::string shot = dir_ + "/shown.png";
        const std::string errors = dir_ + "/stderr.txt";
        const std::string program = Bin() + "/kelvane";
        const std::string root = dir_ + "/root";
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            const int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(err, 2);
            if (chdir(root.c_str()) != 0) {
                _exit(127);
            }
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            setenv("KELVANE_SCREENSHOT", shot.c_str(), 1);
            setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
            setenv("XDG_DATA_HOME", (dir_ + "/data").c_str(), 1);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        return pid_ > 0 &&
               WaitFor([&] { return std::filesystem::exists(shot); }, std::chrono::seconds(60));
    }

    // Sends `signal` and waits for the end; the exit status, or -1.
    int EndWith(int signal) {
        kill(pid_, signal);
        int status = 0;
        const bool ended = WaitFor([&] { return waitpid(pid_, &status, WNOHANG) == pid_; },
                                   std::chrono::seconds(60));
        if (!ended) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            return -1;
        }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    ~Program() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

  private:
    std::string dir_;
    pid_t pid_ = -1;
};

const int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Each signal saves both files: the settings whole (keys the old file lacked included) and
// the rules tidied.
TEST(SessionEnd, EachSignalSavesBothFiles) {
    for (const int signal : kEndSignals) {
        SCOPED_TRACE(strsignal(signal));
        test::TempDir dir;
        Program program(dir);
        WriteText(program.Ini(), "[KELVANE]\nMIRROR=/kept/root\nSPriority=64\n");
        WriteText(program.Rules(), "<XDEL> .BAK\n<XDEL> .BAK\n");
        ASSERT_TRUE(program.Start());
        EXPECT_EQ(program.EndWith(signal), 0);

        const std::string ini = ReadText(program.Ini());
        EXPECT_NE(ini.find("MIRROR=/kept/root"), std::string::npos) << ini;
        EXPECT_NE(ini.find("SPriority=64"), std::string::npos) << ini;
        EXPECT_NE(ini.find("width="), std::string::npos) << ini;
        EXPECT_NE(ini.find("DPriority="), std::string::npos) << ini;
        EXPECT_EQ(ReadText(program.Rules()), "<XDEL> .BAK\n");
        EXPECT_EQ(program.Errors().find("kelvane:"), std::string::npos) << program.Errors();
    }
}

// No box can be answered at the end of a session: a settings file that cannot be written is
// reported on stderr, the rule file is saved all the same, and the status says so.
TEST(SessionEnd, AFailedSaveGoesToStderr) {
    test::TempDir dir;
    Program program(dir);
    std::filesystem::create_directories(program.Ini());  // a folder where the file should be
    WriteText(program.Rules(), "<XDEL> .TMP\n<XDEL> .TMP\n");
    ASSERT_TRUE(program.Start());
    EXPECT_EQ(program.EndWith(SIGTERM), 1);
    EXPECT_NE(program.Errors().find("kelvane: "), std::string::npos);
    EXPECT_NE(program.Errors().find(program.Ini()), std::string::npos) << program.Errors();
    EXPECT_EQ(ReadText(program.Rules()), "<XDEL> .TMP\n");
}

// `kelvane FOLDER` (here relative to the current folder, with a Japanese name) starts on that
// folder and keeps it in the settings; one that is not there leaves the settings' folder.
TEST(SessionEnd, AFolderGivenIsKeptAsTheSearchFolder) {
    test::TempDir dir;
    {
        Program program(dir);
        std::filesystem::create_directories(dir.path() + "/root/写真 2024");
        WriteText(program.Ini(), "[KELVANE]\nMIRROR=/kept/root\n");
        ASSERT_TRUE(program.Start({"写真 2024/"}));
        EXPECT_EQ(program.EndWith(SIGTERM), 0);
        const std::string ini = ReadText(program.Ini());
        EXPECT_NE(ini.find("MIRROR=" + dir.path() + "/root/写真 2024\n"), std::string::npos) << ini;
    }
    test::TempDir other;
    Program program(other);
    WriteText(program.Ini(), "[KELVANE]\nMIRROR=/kept/root\n");
    ASSERT_TRUE(program.Start({"存在しない"}));
    EXPECT_EQ(program.EndWith(SIGTERM), 0);
    EXPECT_NE(ReadText(program.Ini()).find("MIRROR=/kept/root\n"), std::string::npos);
}

}  // namespace
}  // namespace kelvane
