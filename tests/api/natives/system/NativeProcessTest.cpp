// NativeProcess against real children: /bin/sh, /bin/cat and /bin/true, started from an argument
// vector by the spawning task handler the host registers for listed executables.

#include "tests/api/natives/storage/FileStreamFixture.h"

#include "platform/ios/base/AsyncJobWorker.h"
#include "platform/ios/process/SpawnTaskHandler.h"
#include "platform/ios/process/TaskHandler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace api::testing {
namespace {

class NativeProcessTest : public FileStreamTest {
protected:
    void SetUp() override
    {
        FileStreamTest::SetUp();
        writeFile(at("plain"), "not a program");
        writeFile(at("script.sh"), "#!/nonexistent/interpreter\n");
        ::chmod(at("script.sh").c_str(), 0755);
        handler = std::make_unique<platform::SpawnTaskHandler>(
            std::vector<std::string>{"/bin/sh", "/bin/cat", "/bin/true", at("plain"), root, at("script.sh")},
            platform::SpawnTaskHandler::fixedEnvironment(root, root));
        platform::addTaskHandler(handler.get());
    }

    void TearDown() override
    {
        platform::removeTaskHandler(handler.get());
        FileStreamTest::TearDown();
    }

    vm::Atom newProcess() { return construct(Block::ClassId::NativeProcess, {}); }
    vm::Atom startupInfo(const char* executable, std::initializer_list<const char*> arguments = {})
    {
        const vm::Atom info = construct(Block::ClassId::NativeProcessStartupInfo, {});
        set(info, "executable", file(executable));
        const vm::Atom vector = get(info, "arguments");
        for (const char* argument : arguments)
            invoke(vector, "push", {str(argument)});
        return info;
    }
    bool isValid(const std::string& path)
    {
        const vm::Atom processClass = toplevelPlayerClass(Block::ClassId::NativeProcess);
        // The member's API number (710) is above every movie's level.
        const vm::Atom executable = file(path);
        bool valid = false;
        outsideMovieCode([&] { valid = invoke(processClass, "isValidExecutable", {executable}) == vm::kTrueAtom; });
        return valid;
    }
    vm::Atom toplevelPlayerClass(uint32_t id)
    {
        return static_cast<player::PlayerToplevel*>(toplevel)->playerClass(int32_t(id))->toAtom();
    }
    // Every event of the process, as "type" with the figures that matter to it.
    void recordProcess(vm::Atom process, std::initializer_list<const char*> types)
    {
        for (const char* type : types) {
            vm::VMObject* listener = scriptFunction([this](int32_t, vm::Atom* argv) {
                const vm::Atom event = argv[1];
                std::string line = textOf(get(event, "type"));
                if (line == "exit")
                    line += " " + textOf(get(event, "exitCode"));
                else if (line.find("Data") != std::string::npos || line.find("Progress") != std::string::npos)
                    line += " " + textOf(get(event, "bytesLoaded"));
                heard.push_back(line);
            });
            invoke(process, "addEventListener", {str(type), listener->toAtom()});
        }
    }
    bool exited() { return !heard.empty() && heard.back().rfind("exit", 0) == 0; }

    std::unique_ptr<platform::SpawnTaskHandler> handler;
};

TEST_F(NativeProcessTest, ClassMembersAndTheStartupDescriptionChecks)
{
    EXPECT_EQ(get(toplevelPlayerClass(Block::ClassId::NativeProcess), "isSupported"), vm::kTrueAtom);
    EXPECT_TRUE(isValid("/bin/cat"));
    for (const std::string& path : {std::string("/bin/ls"), root, at("plain"), at("missing")})
        EXPECT_FALSE(isValid(path)) << path;

    const std::pair<const char*, const char*> escapes[] = {
        {"a \"b\" c", "\"a \\\"b\\\" c\""}, {"a\"b", "a\\\"b"}, {"plain", "plain"}, {"two words", "\"two words\""}};
    const vm::Atom process = newProcess();
    for (const auto& [argument, escaped] : escapes)
        EXPECT_EQ(textOf(invoke(process, "escapeArgumentIfNeeded", {str(argument)})), escaped) << argument;

    const vm::Atom info = construct(Block::ClassId::NativeProcessStartupInfo, {});
    EXPECT_EQ(failure([&] { set(info, "executable", vm::kNullObjectAtom); }), "ArgumentError 3214");
    EXPECT_EQ(failure([&] { set(info, "executable", file("/bin/ls")); }), "ArgumentError 3214");
    EXPECT_EQ(failure([&] { set(info, "workingDirectory", vm::kNullObjectAtom); }), "");
    EXPECT_EQ(failure([&] { set(info, "workingDirectory", file(at("plain"))); }), "ArgumentError 3215");
    EXPECT_EQ(failure([&] { invoke(process, "start", {info}); }), "ArgumentError 3214");
    EXPECT_EQ(failure([&] { invoke(process, "start", {vm::kNullObjectAtom}); }), "TypeError 1009");

    // A directory that became a plain file after it was accepted.
    const vm::Atom catInfo = startupInfo("/bin/cat");
    std::filesystem::create_directory(at("work"));
    set(catInfo, "workingDirectory", file(at("work")));
    std::filesystem::remove(at("work"));
    writeFile(at("work"), "");
    EXPECT_EQ(failure([&] { invoke(process, "start", {catInfo}); }), "ArgumentError 3215");

    const vm::Atom nullArgument = startupInfo("/bin/true", {"x"});
    invoke(get(nullArgument, "arguments"), "push", {vm::kNullObjectAtom});
    EXPECT_EQ(failure([&] { invoke(process, "start", {nullArgument}); }), "TypeError 2007");
    EXPECT_EQ(get(process, "running"), vm::kFalseAtom);
}

TEST_F(NativeProcessTest, AListedProgramThatCannotBeSpawnedFailsWith3219)
{
    const vm::Atom info = startupInfo(at("script.sh").c_str());
    const vm::Atom process = newProcess();
    const std::string raised = errorOf([&] { invoke(process, "start", {info}); });
    EXPECT_NE(raised.find("3219"), std::string::npos) << raised;
    EXPECT_EQ(get(process, "running"), vm::kFalseAtom);
}

TEST_F(NativeProcessTest, OutputCloseAndExitCodeOfAShellCommandInOrder)
{
    const vm::Atom process = newProcess();
    recordProcess(process, {"standardOutputData", "standardOutputClose", "exit"});
    invoke(process, "start", {startupInfo("/bin/sh", {"-c", "printf abc; exit 7"})});
    EXPECT_EQ(get(process, "running"), vm::kTrueAtom);
    EXPECT_EQ(failure([&] { invoke(process, "start", {startupInfo("/bin/true")}); }), "IllegalOperationError 3213");
    ASSERT_TRUE(drainUntil([&] { return exited(); }));
    const std::vector<std::string> expected {"standardOutputData 3", "standardOutputClose", "exit 7"};
    EXPECT_EQ(heard, expected);
    EXPECT_EQ(get(process, "running"), vm::kFalseAtom);
}

TEST_F(NativeProcessTest, ClosingInputEndsCatOnceAndExitStopsASleepingShell)
{
    const vm::Atom cat = newProcess();
    recordProcess(cat, {"standardInputClose", "exit"});
    invoke(cat, "start", {startupInfo("/bin/cat")});
    invoke(cat, "closeInput");
    invoke(cat, "closeInput");
    ASSERT_TRUE(drainUntil([&] { return exited(); }));
    EXPECT_EQ(heard, (std::vector<std::string>{"standardInputClose", "exit 0"}));

    for (const bool force : {false, true}) {
        heard.clear();
        const vm::Atom sleeper = newProcess();
        recordProcess(sleeper, {"exit"});
        invoke(sleeper, "start", {startupInfo("/bin/sh", {"-c", "sleep 30"})});
        invoke(sleeper, "exit", {force ? vm::kTrueAtom : vm::kFalseAtom});
        invoke(sleeper, "exit", {vm::kTrueAtom});
        ASSERT_TRUE(drainUntil([&] { return exited(); })) << force;
        EXPECT_EQ(heard, (std::vector<std::string>{"exit NaN"})) << force;
    }
}

TEST_F(NativeProcessTest, OutputWithoutAListenerIsDiscarded)
{
    const vm::Atom process = newProcess();
    recordProcess(process, {"exit"});
    invoke(process, "start", {startupInfo("/bin/sh", {"-c", "printf abc; read line; printf de"})});
    settle();
    recordProcess(process, {"standardOutputData"});
    invoke(process, "closeInput");
    ASSERT_TRUE(drainUntil([&] { return exited(); }));
    EXPECT_EQ(heard, (std::vector<std::string>{"standardOutputData 2", "exit 0"}));
}

TEST_F(NativeProcessTest, ValuesWrittenToCatComeBackThroughItsOutput)
{
    const vm::Atom cat = newProcess();
    recordProcess(cat, {"standardInputProgress", "standardOutputData", "exit"});
    invoke(cat, "start", {startupInfo("/bin/cat")});
    const vm::Atom input = get(cat, "standardInput");
    const vm::Atom output = get(cat, "standardOutput");
    EXPECT_EQ(get(cat, "standardInput"), input);
    invoke(input, "writeUTF", {str("h\xC3\xA9llo")});
    invoke(input, "writeInt", {core->intToAtom(-2)});
    ASSERT_TRUE(drainUntil([&] { return textOf(get(output, "bytesAvailable")) == "12"; }));
    std::vector<std::string> progress;
    std::copy_if(heard.begin(), heard.end(), std::back_inserter(progress), [](const std::string& line) { return line.find("Input") != std::string::npos; });
    EXPECT_EQ(progress, (std::vector<std::string>{"standardInputProgress 8", "standardInputProgress 4"}));
    EXPECT_EQ(textOf(invoke(output, "readUTF")), "h\xC3\xA9llo");
    EXPECT_EQ(textOf(invoke(output, "readInt")), "-2");

    for (const vm::Atom pipe : {input, output}) {
        EXPECT_EQ(failure([&] { set(pipe, "objectEncoding", core->intToAtom(1)); }), "ArgumentError 2008");
        EXPECT_EQ(failure([&] { set(pipe, "endian", str("LITTLEENDIAN")); }), "ArgumentError 2008");
        set(pipe, "endian", str("littleEndian"));
        EXPECT_EQ(textOf(get(pipe, "endian")), "littleEndian");
    }
    EXPECT_EQ(failure([&] { invoke(input, "writeUTF", {vm::kNullObjectAtom}); }), "TypeError 2007");

    heard.clear();
    invoke(cat, "closeInput");
    ASSERT_TRUE(drainUntil([&] { return exited(); }));
    EXPECT_EQ(heard, (std::vector<std::string>{"exit 0"}));
    EXPECT_EQ(failure([&] { invoke(input, "writeByte", {core->intToAtom(1)}); }), "IllegalOperationError 3212");
    // The writes' worker waits on the test's clock, which stands still: it goes now.
    static_cast<platform::AsyncJobWorker*>(player->sharedJobWorker)->retire();
}

TEST_F(NativeProcessTest, OutputStaysReadableAfterTheExitUntilItIsRead)
{
    const vm::Atom process = newProcess();
    recordProcess(process, {"standardOutputData", "exit"});
    invoke(process, "start", {startupInfo("/bin/sh", {"-c", "printf abc; exit 7"})});
    ASSERT_TRUE(drainUntil([&] { return exited(); }));
    const vm::Atom output = get(process, "standardOutput");
    EXPECT_EQ(failure([&] { invoke(output, "readUTFBytes", {core->intToAtom(4)}); }), "EOFError 2030");
    EXPECT_EQ(textOf(get(output, "bytesAvailable")), "3");
    EXPECT_EQ(textOf(invoke(output, "readUTFBytes", {core->intToAtom(3)})), "abc");
    EXPECT_EQ(failure([&] { invoke(output, "readByte"); }), "IllegalOperationError 3212");
    EXPECT_EQ(failure([&] { invoke(get(process, "standardError"), "readByte"); }), "IllegalOperationError 3212");
}

} // namespace
} // namespace api::testing
