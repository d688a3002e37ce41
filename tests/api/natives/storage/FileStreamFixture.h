#pragma once

// A movie that may use files, a platform factory whose streams reach the real file system, and
// the application's home, application and storage directories under a fresh temporary folder,
// which is the whole of the sandbox.

#include "tests/api/natives/system/SystemNativesFixture.h"

#include "api/natives/system/PlatformFactory.h"
#include "platform/host/core/Container.h"
#include "platform/host/core/SystemClock.h"
#include "platform/ios/base/PlatformFileAccess.h"

#include "PlayerApiFixtureBlock.h"

#include "player/core/ASyncManager.h"
#include "player/core/NetworkASync.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PermissionHost.h"
#include "player/core/script/PlayerQvmCore.h"

#include "tests/support/TemporaryFolder.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/types/Toplevel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace api::testing {

class GrantingPermissions final : public player::PermissionHost {
public:
    std::optional<std::string> checkPermission(const std::string& permission, player::SecurityContext*) override
    {
        return refused == permission ? std::optional<std::string>(permission) : std::nullopt;
    }
    std::string refused;
};

class FileServices final : public RecordingSystemServices {
public:
    std::string applicationDirectory() override { return appDir; }
    std::string appDir;
};

class FileSystemFactory final : public PlatformFactory {
public:
    std::unique_ptr<FileAccess> makeFileAccess() override { return std::make_unique<platform::PlatformFileAccess>(); }
};

class FileStreamTest : public SystemNativesTest {
protected:
    using Block = PlayerApiFixtureBlock;

    void SetUp() override
    {
        std::string pattern = tests::temporaryPattern("ravelmoor-files");
        root = mkdtemp(pattern.data());
        fileServices.appDir = root + "/App.app";
        fileServices.storageBase = root + "/Support";
        std::filesystem::create_directories(fileServices.appDir);
        setUpCore(vm::VMCore::kApiVersionCount - 1, &fileServices);
        // In place of the host's own container, which lies elsewhere.
        hostContainer = platform::host::Container::current();
        container = std::make_unique<platform::host::Container>(root);
        platform::host::Container::setCurrent(container.get());
        enterMovieCode();
        static_cast<player::PlayerQvmCore*>(core)->permissionHost = &permissions;
        player->platformFactory = &factory;
    }

    void TearDown() override
    {
        stopStreamWorkers();
        player->platformFactory = nullptr;
        platform::host::Container::setCurrent(hostContainer);
        SystemNativesTest::TearDown();
        container.reset();
        std::filesystem::remove_all(root);
    }

    // The player goes before the collector that finalizes the streams' owners, while an
    // asynchronous stream's worker may still post to it: busy targets stop first, as they do when
    // the player's own teardown shuts its targets down.
    void stopStreamWorkers()
    {
        std::vector<player::NetworkASync*> busy;
        {
            player::ASyncTargetIterator targets(manager, player.get());
            while (player::NetworkASync* target = targets.next())
                if (!target->idle)
                    busy.push_back(target);
        }
        for (player::NetworkASync* target : busy) {
            target->beginShutdown();
            target->waitForShutdown(0, player::ASyncManager::kShutdownLimitMs);
            while (!target->idle)
                std::this_thread::yield();
        }
    }

    vm::Atom get(vm::Atom object, const char* name) { return toplevel->getPublicProperty(object, text(name)); }
    void set(vm::Atom object, const char* name, vm::Atom value) { toplevel->setPublicProperty(object, text(name), value); }
    vm::Atom invoke(vm::Atom object, const char* method, std::initializer_list<vm::Atom> arguments = {})
    {
        std::vector<vm::Atom> argv {object};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return toplevel->callValue(get(object, method), int32_t(arguments.size()), argv.data());
    }
    vm::Atom str(const char* value) { return text(value)->toAtom(); }
    vm::Atom number(double value) { return core->doubleToAtom(value); }
    vm::Atom file(const std::string& path) { return construct(Block::ClassId::File, {str(path.c_str())}); }
    vm::Atom newStream() { return construct(Block::ClassId::FileStream, {}); }
    vm::Atom opened(const std::string& path, const char* mode, const char* how = "open")
    {
        const vm::Atom stream = newStream();
        invoke(stream, how, {file(path), mode ? str(mode) : vm::kNullObjectAtom});
        return stream;
    }
    double numberOf(vm::Atom value) { return core->atomToNumber(value); }
    // "<class> <id>" of the error a call raises, empty when it raises nothing.
    std::string failure(const std::function<void()>& work)
    {
        const std::string raised = errorOf(work);
        if (raised.empty())
            return raised;
        static const std::pair<int32_t, const char*> classes[] = {
            {vm::kClassEOFError, "EOFError"},         {vm::kClassIOError, "IOError"},
            {vm::kClassIllegalOperationError, "IllegalOperationError"}, {vm::kClassArgumentError, "ArgumentError"},
            {vm::kClassTypeError, "TypeError"},       {vm::kClassSecurityError, "SecurityError"},
        };
        std::string name = "Error";
        for (const auto& [id, className] : classes) {
            if (lastThrownIs(id)) {
                name = className;
                break;
            }
        }
        return name + " " + raised.substr(raised.find('#') + 1);
    }

    // Every event of the stream, as "type" with the figures that matter to it.
    void record(vm::Atom stream)
    {
        for (const char* type : {"progress", "outputProgress", "complete", "close", "ioError"}) {
            vm::VMObject* listener = scriptFunction([this](int32_t, vm::Atom* argv) {
                const vm::Atom event = argv[1];
                std::string line = textOf(get(event, "type"));
                if (line == "ioError")
                    line += " " + textOf(get(event, "errorID"));
                else if (line == "progress")
                    line += " " + textOf(get(event, "bytesLoaded")) + "/" + textOf(get(event, "bytesTotal"));
                else if (line == "outputProgress")
                    line += " " + textOf(get(event, "bytesPending")) + "/" + textOf(get(event, "bytesTotal"));
                heard.push_back(line);
            });
            invoke(stream, "addEventListener", {str(type), listener->toAtom()});
        }
    }
    // Drains the message queue until the condition holds or five seconds pass.
    bool drainUntil(const std::function<bool()>& done)
    {
        const uint64_t deadline = platform::host::SystemClock::realMonotonicNanoseconds() + 5'000'000'000u;
        while (platform::host::SystemClock::realMonotonicNanoseconds() < deadline) {
            player->processAsyncMessages(100);
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    // Lets the worker and the queue run a while, for checking that nothing more happens.
    void settle()
    {
        const uint64_t until = platform::host::SystemClock::realMonotonicNanoseconds() + 300'000'000u;
        while (platform::host::SystemClock::realMonotonicNanoseconds() < until) {
            player->processAsyncMessages(100);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    bool heardLine(const std::string& line) { return std::find(heard.begin(), heard.end(), line) != heard.end(); }

    std::string at(const std::string& name) { return root + "/" + name; }
    void writeFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
    std::string readFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::string root;
    std::unique_ptr<platform::host::Container> container;
    const platform::host::Container* hostContainer = nullptr;
    FileServices fileServices;
    GrantingPermissions permissions;
    FileSystemFactory factory;
    std::vector<std::string> heard;
};

} // namespace api::testing
