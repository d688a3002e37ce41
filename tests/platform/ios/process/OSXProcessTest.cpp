// Real children through the spawn handler: output into the rings, input through the pipe, exit
// codes, signals, the bounded ring and the unbounded final drain, and what a child inherits.

#include "platform/ios/process/OSXProcess.h"
#include "platform/ios/process/SpawnTaskHandler.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace platform {
namespace {

using namespace std::chrono_literals;

class RecordingCallbacks final : public ProcessCallbacks {
public:
    void standardOutputData() override
    {
        note("out");
        if (onOutputData)
            std::exchange(onOutputData, nullptr)();
    }
    void standardOutputClose() override { note("outClose"); }
    void standardOutputReadError() override { note("outError"); }
    void standardErrorData() override { note("err"); }
    void standardErrorReadError() override { note("errError"); }
    void standardErrorClose() override { note("errClose"); }
    void exit(int32_t code) override { note("exit " + std::to_string(code)); }

    std::vector<std::string> events()
    {
        std::lock_guard<std::mutex> hold(lock);
        return log;
    }
    bool saw(const std::string& event)
    {
        const auto all = events();
        return std::find(all.begin(), all.end(), event) != all.end();
    }

    // Run once, on the reader thread, at the first output.
    std::function<void()> onOutputData;

private:
    void note(std::string event)
    {
        std::lock_guard<std::mutex> hold(lock);
        log.push_back(std::move(event));
    }
    std::mutex lock;
    std::vector<std::string> log;
};

std::string drain(DataInputBuffer& buffer)
{
    std::string bytes(buffer.available(), '\0');
    buffer.read(bytes.data(), uint32_t(bytes.size()));
    return bytes;
}

template <typename Condition>
bool eventually(Condition condition)
{
    for (int i = 0; i < 1000; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(5ms);
    }
    return condition();
}

class OSXProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = tests::temporaryPattern("processtest");
        folder = mkdtemp(pattern.data());
        removedScript = folder + "/removed.sh";
        std::ofstream(removedScript) << "#!/bin/sh\n";
        chmod(removedScript.c_str(), 0755);
        handler = std::make_unique<SpawnTaskHandler>(
            std::vector<std::string>{"/bin/cat", "/bin/sh", "/bin/true", "/usr/bin/env", "/tmp", removedScript, folder + "/plain"},
            SpawnTaskHandler::fixedEnvironment(folder, folder));
        addTaskHandler(handler.get());
    }
    void TearDown() override
    {
        if (reader.joinable()) {
            process.detach();
            reader.join();
        }
        removeTaskHandler(handler.get());
        std::filesystem::remove_all(folder);
    }

    bool start(const std::string& path, const std::vector<std::string>& arguments, const std::string& directory = "")
    {
        // Every start hands the buffers over again: an ended process lets go of them.
        process.setStandardOutputBuffer(&output);
        process.setStandardErrorBuffer(&error);
        if (!process.start(path, arguments, directory))
            return false;
        reader = std::thread([this] { process.readLoop(callbacks); });
        return true;
    }
    void waitForEnd() { reader.join(); }

    std::string folder;
    std::string removedScript;
    std::unique_ptr<SpawnTaskHandler> handler;
    DataInputBuffer output{nullptr, DataInputBuffer::kPipeCapacity};
    DataInputBuffer error{nullptr, DataInputBuffer::kPipeCapacity};
    RecordingCallbacks callbacks;
    OSXProcess process;
    std::thread reader;
};

TEST_F(OSXProcessTest, OutputErrorAndTheExitCodeArriveInOrder)
{
    // The child waits for its input to close, so it is still running when the second start comes.
    ASSERT_TRUE(start("/bin/sh", {"-c", "read line; printf abc; printf oops >&2; exit 7"}));
    EXPECT_TRUE(process.isRunning());
    EXPECT_FALSE(process.start("/bin/true", {}, ""));
    process.standardInput().close();
    waitForEnd();
    const auto events = callbacks.events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), "exit 7");
    EXPECT_TRUE(callbacks.saw("outClose"));
    EXPECT_TRUE(callbacks.saw("errClose"));
    EXPECT_EQ(drain(output), "abc");
    EXPECT_EQ(drain(error), "oops");
    EXPECT_FALSE(process.isRunning());
}

TEST_F(OSXProcessTest, AProcessThatHasStoppedRunningStartsAgainWhileItsReaderReturns)
{
    ASSERT_TRUE(start("/bin/sh", {"-c", "printf one"}));
    // Not joined, and started again at once without buffers: nothing but the process itself
    // orders this start after the reader's end of the first run.
    while (process.isRunning())
        std::this_thread::yield();
    std::thread first = std::move(reader);
    ASSERT_TRUE(process.start("/bin/sh", {"-c", "exit 3"}, ""));
    reader = std::thread([this] { process.readLoop(callbacks); });
    first.join();
    waitForEnd();
    EXPECT_EQ(drain(output), "one");
    EXPECT_TRUE(callbacks.saw("exit 0"));
    EXPECT_EQ(callbacks.events().back(), "exit 3");
}

TEST_F(OSXProcessTest, CatEchoesItsInputAndEndsWhenTheInputCloses)
{
    ASSERT_TRUE(start("/bin/cat", {}));
    ASSERT_TRUE(process.standardInput().write("h\xc3\xa9llo", 6));
    ASSERT_TRUE(eventually([&] { return output.available() == 6; }));
    EXPECT_EQ(drain(output), "h\xc3\xa9llo");
    process.standardInput().close();
    EXPECT_FALSE(process.standardInput().write("x", 1));
    waitForEnd();
    EXPECT_EQ(callbacks.events().back(), "exit 0");
}

TEST_F(OSXProcessTest, WritingToAChildThatClosedItsInputFailsWithoutEndingTheRuntime)
{
    ASSERT_TRUE(start("/bin/sh", {"-c", "exec 0<&-; echo closed; exec sleep 30"}));
    ASSERT_TRUE(eventually([&] { return output.available() == 7; }));
    EXPECT_FALSE(process.standardInput().write("lost", 4));
    process.exit(true);
    waitForEnd();
}

TEST_F(OSXProcessTest, AChildSeesOnlyItsPipesTheFixedEnvironmentAndItsDirectory)
{
    ASSERT_TRUE(start("/usr/bin/env", {}));
    waitForEnd();
    EXPECT_EQ(drain(output), "PATH=/usr/bin:/bin\nHOME=" + folder + "\nLANG=C.UTF-8\nTMPDIR=" + folder + "\n");

    // An open descriptor of the runtime without close-on-exec must not reach the child; it sits
    // above the few the shell opens for itself.
    const int leaked = fcntl(2, F_DUPFD, 100);
    ASSERT_GE(leaked, 100);
    ASSERT_TRUE(start("/bin/sh", {"-c", "pwd -P; cd /proc/self/fd && echo *"}, "/tmp"));
    waitForEnd();
    close(leaked);
    std::string seen = drain(output);
    std::replace(seen.begin(), seen.end(), '\n', ' ');
    // Past 0-2 only what the shell's glob opened itself.
    EXPECT_EQ(seen.substr(0, 11), "/tmp 0 1 2 ") << seen;
    EXPECT_EQ(seen.find(" " + std::to_string(leaked) + " "), std::string::npos) << seen;
}

TEST_F(OSXProcessTest, ExitSignalsTheGroupOnceAndReportsNoCode)
{
    ASSERT_TRUE(start("/bin/sh", {"-c", "trap 'echo term' TERM; sleep 30 & wait; sleep 0.2; echo done"}));
    // Let the shell install its trap before the signal.
    std::this_thread::sleep_for(200ms);
    process.exit(false);
    process.exit(true);
    waitForEnd();
    EXPECT_EQ(drain(output), "term\ndone\n");
    for (const std::string& event : callbacks.events())
        EXPECT_EQ(event.rfind("exit", 0), std::string::npos) << event;

    ASSERT_TRUE(start("/bin/sh", {"-c", "kill -9 $$"}));
    waitForEnd();
    EXPECT_FALSE(callbacks.saw("exit 0"));
    EXPECT_FALSE(callbacks.saw("exit 9"));
}

TEST_F(OSXProcessTest, ADetachedProcessKillsAndReapsItsChildWithoutAnExit)
{
    ASSERT_TRUE(start("/bin/sh", {"-c", "echo $$; exec sleep 30"}));
    ASSERT_TRUE(eventually([&] { return output.available() > 0; }));
    const std::string child = "/proc/" + std::to_string(std::stoi(drain(output)));
    ASSERT_TRUE(std::filesystem::exists(child));
    process.detach();
    waitForEnd();
    // Killed and reaped: not even a zombie is left.
    EXPECT_TRUE(eventually([&] { return !std::filesystem::exists(child); }));
    for (const std::string& event : callbacks.events())
        EXPECT_EQ(event.rfind("exit", 0), std::string::npos) << event;
}

TEST_F(OSXProcessTest, ADetachDoesNotWaitForACallbackInProgress)
{
    // A callback may wait for the player thread (posting takes the player's locks), which may
    // meanwhile be detaching the process.
    std::promise<void> entered;
    std::promise<void> released;
    callbacks.onOutputData = [&] {
        entered.set_value();
        released.get_future().wait();
    };
    ASSERT_TRUE(start("/bin/sh", {"-c", "echo ready; exec sleep 30"}));
    entered.get_future().wait();
    auto detached = std::async(std::launch::async, [&] { process.detach(); });
    const bool returned = detached.wait_for(5s) == std::future_status::ready;
    released.set_value();
    EXPECT_TRUE(returned);
    detached.wait();
    waitForEnd();
}

// 1600 numbered lines of 64 bytes: 102400 bytes the test can compare byte for byte.
constexpr const char* kHundredKiB = "i=0; while [ $i -lt 1600 ]; do printf '%063d\\n' $i; i=$((i+1)); done";

std::string hundredKiB()
{
    std::string bytes;
    char line[80];
    for (int i = 0; i < 1600; ++i) {
        std::snprintf(line, sizeof line, "%063d\n", i);
        bytes += line;
    }
    return bytes;
}

TEST_F(OSXProcessTest, AFullRingStopsTheReaderUntilScriptReads)
{
    ASSERT_TRUE(start("/bin/sh", {"-c", kHundredKiB}));
    ASSERT_TRUE(eventually([&] { return output.available() == DataInputBuffer::kPipeCapacity; }));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(output.available(), DataInputBuffer::kPipeCapacity);
    EXPECT_TRUE(process.isRunning());
    std::string received;
    std::vector<char> chunk(5000);
    while (reader.joinable() && received.size() < 102400) {
        const uint32_t count = std::min<uint32_t>(output.available(), uint32_t(chunk.size()));
        if (count == 0) {
            std::this_thread::sleep_for(1ms);
            continue;
        }
        output.read(chunk.data(), count);
        received.append(chunk.data(), count);
        // Positions wrap at the capacity (which the final drain may have grown).
        EXPECT_LT(output.readPosition(), output.capacity());
    }
    waitForEnd();
    received += drain(output);
    EXPECT_TRUE(received == hundredKiB());
    EXPECT_EQ(callbacks.events().back(), "exit 0");
}

TEST_F(OSXProcessTest, TheFinalDrainGrowsTheRingAndAGrandchildCannotHoldItBack)
{
    // 40000 bytes fit the pipe and the ring together, so the child ends with its output unread;
    // the background sleep keeps the pipe's writing end open after the shell has gone.
    ASSERT_TRUE(start("/bin/sh", {"-c", "head -c 40000 /dev/zero; sleep 30 & echo $! >&2; exit 4"}));
    waitForEnd();
    EXPECT_EQ(callbacks.events().back(), "exit 4");
    const pid_t grandchild = std::stoi(drain(error));
    EXPECT_TRUE(std::filesystem::exists("/proc/" + std::to_string(grandchild)));
    kill(grandchild, SIGKILL);
    EXPECT_EQ(output.available(), 40000u);
    EXPECT_GT(output.capacity(), DataInputBuffer::kPipeCapacity);
}

TEST_F(OSXProcessTest, OnlyListedRegularExecutablesStart)
{
    std::ofstream(folder + "/plain") << "data";
    EXPECT_FALSE(handler->accepts("/bin/ls")) << "not listed";
    EXPECT_FALSE(handler->accepts("/tmp")) << "a directory";
    EXPECT_FALSE(handler->accepts((folder + "/plain").c_str())) << "not executable";
    EXPECT_FALSE(handler->accepts("sh")) << "not absolute";
    EXPECT_TRUE(handler->accepts(removedScript.c_str()));
    std::filesystem::remove(removedScript);
    EXPECT_FALSE(process.start(removedScript, {}, ""));
    EXPECT_FALSE(process.isRunning());
    EXPECT_EQ(process.executablePath(), removedScript);
    // A refused start leaves the process able to start.
    ASSERT_TRUE(start("/bin/true", {}));
    waitForEnd();
    EXPECT_EQ(callbacks.events().back(), "exit 0");
}

} // namespace
} // namespace platform
