// The Linux opener, run against a stand-in "xdg-open" placed first on PATH that records the
// arguments it receives.

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tessix/core/browser.h"

using namespace tessix;

namespace {

// Generous limit for the stand-in to run; reaching it means it never ran or never ended.
constexpr int kPatienceMs = 20000;

void sleepMs(int ms)
{
    timespec t{ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&t, nullptr);
}

bool exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

bool waitForFile(const std::string& path)
{
    for (int waited = 0; waited < kPatienceMs; waited += 5)
    {
        if (exists(path))
            return true;
        sleepMs(5);
    }
    return false;
}

/// Children of this process that have ended and were not collected.
int zombieChildren()
{
    int zombies = 0;
    DIR* proc = opendir("/proc");
    if (proc == nullptr)
        return 0;
    const long self = static_cast<long>(getpid());
    while (dirent* entry = readdir(proc))
    {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
            continue;
        std::ifstream statFile(std::string("/proc/") + entry->d_name + "/stat");
        std::string line;
        if (!std::getline(statFile, line))
            continue;
        // "pid (name) state ppid ..."; the name may hold blanks and parentheses.
        size_t close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 1));
        char state = 0;
        long parent = 0;
        rest >> state >> parent;
        if (state == 'Z' && parent == self)
            ++zombies;
    }
    closedir(proc);
    return zombies;
}

/// Zombie children left once every opener that has ended had the time to be collected.
int zombiesAfterCollection()
{
    int zombies = zombieChildren();
    for (int waited = 0; zombies != 0 && waited < kPatienceMs; waited += 5)
    {
        sleepMs(5);
        zombies = zombieChildren();
    }
    return zombies;
}

class LinuxOpener : public testing::Test
{
protected:
    void SetUp() override
    {
        char dirTemplate[] = "/tmp/tessix-opener-XXXXXX";
        ASSERT_NE(mkdtemp(dirTemplate), nullptr);
        dir_ = dirTemplate;
        log_ = dir_ + "/arguments";
        const char* path = getenv("PATH");
        savedPath_ = path != nullptr ? path : "";
        hadPath_ = path != nullptr;
        setenv("TESSIX_OPENER_LOG", log_.c_str(), 1);
    }

    void TearDown() override
    {
        if (hadPath_)
            setenv("PATH", savedPath_.c_str(), 1);
        else
            unsetenv("PATH");
        unsetenv("TESSIX_OPENER_LOG");
        for (const char* name : {"/xdg-open", "/arguments", "/arguments.part", "/arguments.stdin",
                                 "/injected"})
            unlink((dir_ + name).c_str());
        rmdir(dir_.c_str());
    }

    /// Puts a stand-in opener first on PATH: it writes each argument followed by a 0 byte,
    /// then renames the file, so the whole record appears at once.
    void installStandIn()
    {
        std::string script = dir_ + "/xdg-open";
        std::ofstream out(script);
        out << "#!/bin/sh\n"
               "readlink /proc/$$/fd/0 > \"$TESSIX_OPENER_LOG\".stdin 2>/dev/null\n"
               "for a in \"$@\"; do printf '%s' \"$a\"; printf '\\000'; done"
               " > \"$TESSIX_OPENER_LOG.part\"\n"
               "mv \"$TESSIX_OPENER_LOG.part\" \"$TESSIX_OPENER_LOG\"\n";
        out.close();
        ASSERT_EQ(chmod(script.c_str(), 0755), 0);
        setenv("PATH", (dir_ + ":" + savedPath_).c_str(), 1);
    }

    /// The arguments the stand-in received, waiting for it to have run.
    std::vector<std::string> recordedArguments()
    {
        std::vector<std::string> arguments;
        if (!waitForFile(log_))
        {
            ADD_FAILURE() << "the opener never ran";
            return arguments;
        }
        std::ifstream in(log_, std::ios::binary);
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        size_t start = 0;
        for (size_t i = 0; i < all.size(); ++i)
        {
            if (all[i] == 0)
            {
                arguments.push_back(all.substr(start, i - start));
                start = i + 1;
            }
        }
        return arguments;
    }

    std::string dir_, log_, savedPath_;
    bool hadPath_ = false;
};

const char* const kHostileAddresses[] = {
    "https://example.com/a page with spaces",
    "https://example.com/\"double\" and 'single' quotes",
    "https://example.com/;touch ${TESSIX_OPENER_LOG%/*}/injected;",
    "https://example.com/$(touch ${TESSIX_OPENER_LOG%/*}/injected)",
    "https://example.com/`touch injected` | cat > injected && echo || true & *",
    "https://example.com/caf\xc3\xa9?q=\\x\\0",
};

class LinuxOpenerAddresses : public LinuxOpener,
                             public testing::WithParamInterface<const char*>
{
};

} // namespace

TEST_P(LinuxOpenerAddresses, ArriveAsOneVerbatimArgument)
{
    installStandIn();
    std::string address = GetParam();
    ASSERT_TRUE(openInBrowser(address.size(), address.c_str()));
    std::vector<std::string> arguments = recordedArguments();
    ASSERT_EQ(arguments.size(), 1u);
    EXPECT_EQ(arguments[0], address);
    EXPECT_FALSE(exists(dir_ + "/injected"));
}

INSTANTIATE_TEST_SUITE_P(Hostile, LinuxOpenerAddresses, testing::ValuesIn(kHostileAddresses));

TEST_F(LinuxOpener, UsesOnlyTheGivenBytesAndNoShorterLimit)
{
    installStandIn();
    // Longer than the 246 characters a fixed 256-byte command line would have held, and
    // followed by bytes that are not part of it.
    std::string address = "https://example.com/" + std::string(400, 'p');
    std::string buffer = address + "TRAILING";
    ASSERT_TRUE(openInBrowser(address.size(), buffer.data()));
    std::vector<std::string> arguments = recordedArguments();
    ASSERT_EQ(arguments.size(), 1u);
    EXPECT_EQ(arguments[0], address);
}

TEST_F(LinuxOpener, OpenerReadsNothingFromTheHostsInput)
{
    installStandIn();
    ASSERT_TRUE(openInBrowser(strlen("https://example.com/"), "https://example.com/"));
    recordedArguments();
    std::ifstream in(log_ + ".stdin");
    std::string input;
    std::getline(in, input);
    EXPECT_EQ(input, "/dev/null");
}

TEST_F(LinuxOpener, EndedOpenerIsCollectedWithoutTheCaller)
{
    installStandIn();
    ASSERT_EQ(zombiesAfterCollection(), 0); // openers of earlier tests
    for (int i = 0; i < 3; ++i)
    {
        unlink(log_.c_str());
        ASSERT_TRUE(openInBrowser(strlen("https://example.com/"), "https://example.com/"));
        recordedArguments();
    }
    // The stand-in ends right after writing its record; the reaper must collect each one.
    EXPECT_EQ(zombiesAfterCollection(), 0);
}

TEST_F(LinuxOpener, RefusedAddressesNeverReachTheOpener)
{
    installStandIn();
    EXPECT_FALSE(openInBrowser(0, "https://example.com/"));
    EXPECT_FALSE(openInBrowser(6, "--help"));
    EXPECT_FALSE(openInBrowser(3, nullptr));
    EXPECT_FALSE(openInBrowser(5, "ab\ncd"));
    // Nothing was started, so nothing can appear later either.
    EXPECT_FALSE(exists(log_));
}

TEST_F(LinuxOpener, MissingOpenerIsReportedAndLeavesNoChild)
{
    // Only a folder without any opener on PATH.
    setenv("PATH", dir_.c_str(), 1);
    EXPECT_FALSE(openInBrowser(strlen("https://example.com/"), "https://example.com/"));
    EXPECT_EQ(zombiesAfterCollection(), 0);
}
