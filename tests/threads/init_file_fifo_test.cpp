// An init file that blocks (a FIFO with nobody at its other end, as a hung
// network file system would) holds up only the call that opened it: another
// thread's sets and queries on an instrument complete meanwhile. Decided by
// counts: the other thread finishes all its calls while the file call is
// still blocked in its open or write; then the FIFO's other end is opened to
// release it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

#include "ZQ5082drive.h"
#include "sim_process.h"

namespace {

constexpr int kCalls = 40;  // the other thread's set-and-query pairs

// The system call thread `tid` of this process is in, or -1 when it runs.
long syscallOf(pid_t tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
    long number = -1;
    if (!(in >> number)) return -1;
    return number;
}

// Waits until the thread sits in the system call; false if it never does
// (a bound, not the decision: the counts below decide).
bool waitUntilIn(pid_t tid, long call) {
    for (int i = 0; i < 20000; ++i) {
        if (syscallOf(tid) == call) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

enum class FileCall { Load, Save };

class InitFileFifo : public ::testing::TestWithParam<FileCall> {
protected:
    void SetUp() override {
        InitialOtherVar(1);
        fifo_ = ::testing::TempDir() + "zq5082_fifo_" + std::to_string(getpid()) + ".ini";
        std::remove(fifo_.c_str());
        ASSERT_EQ(mkfifo(fifo_.c_str(), 0600), 0) << std::strerror(errno);
    }
    void TearDown() override { std::remove(fifo_.c_str()); }
    std::string fifo_;
};

TEST_P(InitFileFifo, AnotherThreadsCallsCompleteWhileTheFileBlocks) {
    SimProcess sim;
    ASSERT_NE(sim.port(), 0u);
    unsigned long h = 0;
    ASSERT_EQ(ZQ5082_init(const_cast<char *>(sim.resource().c_str()), 0, 0, &h), 0);

    const bool load = GetParam() == FileCall::Load;
    std::atomic<pid_t> fileTid{0};
    std::atomic<bool> fileDone{false};
    long fileResult = 1;
    std::thread fileThread([&] {
        fileTid = static_cast<pid_t>(syscall(SYS_gettid));
        char *name = const_cast<char *>(fifo_.c_str());
        // Load: the open waits for a writer. Save: the open succeeds (read and
        // write), and the writes stop once the pipe holds what it can.
        fileResult = load ? ZQ5082_LoadInitFile(h, name) : ZQ5082_SaveInitFile(h, name);
        fileDone = true;
    });
    while (fileTid == 0) std::this_thread::yield();
    ASSERT_TRUE(waitUntilIn(fileTid, load ? SYS_openat : SYS_write)) << "the file call never blocked";

    std::mutex m;
    std::condition_variable cv;
    int completed = 0;
    int failed = 0;
    std::thread other([&] {
        for (int i = 0; i < kCalls; ++i) {
            double level = -10.0 - i * 0.25;
            double read = 0;
            const bool ok = ZQ5082_SetPowLev(h, level) == 0 && ZQ5082_QurPowLev(h, &read) == 0 && read == level;
            std::lock_guard<std::mutex> lock(m);
            ++completed;
            if (!ok) ++failed;
            cv.notify_all();
        }
    });
    {
        // The bound only keeps a broken build from hanging; the counts decide.
        std::unique_lock<std::mutex> lock(m);
        cv.wait_for(lock, std::chrono::seconds(60), [&] { return completed == kCalls; });
        EXPECT_EQ(completed, kCalls) << "the other thread's calls waited for the file";
        EXPECT_EQ(failed, 0);
    }
    EXPECT_FALSE(fileDone) << "the file call should still be blocked";
    EXPECT_EQ(syscallOf(fileTid), load ? SYS_openat : SYS_write);

    // Release: a writer for the loader (closed at once: an empty file), a
    // reader for the saver (drained to its end).
    std::string drained;
    if (load) {
        const int fd = open(fifo_.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        close(fd);
    } else {
        const int fd = open(fifo_.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        char buf[65536];
        ssize_t n;
        while ((n = read(fd, buf, sizeof buf)) > 0) drained.append(buf, static_cast<std::size_t>(n));
        close(fd);
    }
    fileThread.join();
    other.join();
    EXPECT_EQ(fileResult, 0);
    if (!load) {
        EXPECT_NE(drained.find("init file end"), std::string::npos) << "the whole file went through the FIFO";
    }
    EXPECT_EQ(ZQ5082_close(h), 0);
}

// The store as the file call copied it, and what it puts back: a load puts
// into the store what the file changed, so a setting another thread set while
// the file was blocked keeps that value unless the file changes it too; a
// save writes the store as it was when the call began.
TEST_P(InitFileFifo, TheStoreIsCopiedOnceAndOnlyTheFilesChangesComeBack) {
    const bool load = GetParam() == FileCall::Load;
    InitialDrvVar(1);
    std::string file;
    if (load) {
        // A file that changes FreqCw and leaves PowLev at the value the store has now.
        zq5082Number.FreqCw[0] = 2.5e9;
        std::string plain = fifo_ + ".plain";
        ASSERT_EQ(ZQ5082_SaveInitFile(0, const_cast<char *>(plain.c_str())), 0);
        std::ifstream in(plain, std::ios::binary);
        file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        std::remove(plain.c_str());
        zq5082Number.FreqCw[0] = 1e9;
    }
    std::atomic<pid_t> fileTid{0};
    long fileResult = 1;
    std::thread fileThread([&] {
        fileTid = static_cast<pid_t>(syscall(SYS_gettid));
        char *name = const_cast<char *>(fifo_.c_str());
        fileResult = load ? ZQ5082_LoadInitFile(0, name) : ZQ5082_SaveInitFile(0, name);
    });
    while (fileTid == 0) std::this_thread::yield();
    ASSERT_TRUE(waitUntilIn(fileTid, load ? SYS_openat : SYS_write));
    // Another thread's writes while the file call is blocked.
    ZQ5082_LockSharedData();
    zq5082Number.PowLev[0] = -42.5;
    zq5082Number.FreqCw[0] = 3e9;
    ZQ5082_UnlockSharedData();

    std::string drained;
    if (load) {
        const int fd = open(fifo_.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, file.data(), file.size()), static_cast<ssize_t>(file.size()));
        close(fd);
    } else {
        const int fd = open(fifo_.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        char buf[65536];
        ssize_t n;
        while ((n = read(fd, buf, sizeof buf)) > 0) drained.append(buf, static_cast<std::size_t>(n));
        close(fd);
    }
    fileThread.join();
    EXPECT_EQ(fileResult, 0);
    if (load) {
        EXPECT_EQ(zq5082Number.FreqCw[0], 2.5e9) << "the file's value";
        EXPECT_EQ(zq5082Number.PowLev[0], -42.5) << "the file left it: the other thread's value stays";
    } else {
        EXPECT_NE(drained.find("点频频率(Hz) 1000000000.000000\n"), std::string::npos) << "FreqCw as the call began";
        EXPECT_NE(drained.find("功率电平(dBm) -127.000000\n"), std::string::npos) << "PowLev as the call began";
    }
    InitialDrvVar(1);
}

INSTANTIATE_TEST_SUITE_P(LoadAndSave, InitFileFifo, ::testing::Values(FileCall::Load, FileCall::Save),
                         [](const auto &info) { return info.param == FileCall::Load ? "Load" : "Save"; });

}  // namespace
