#pragma once

// The networking classes' tests: the player's script core on the newest API with movie code
// running, recording system services that carry the socket engine, the RTMP connection core and the
// device's file references, and short forms of the script calls the tests make.

#include "tests/api/natives/system/SystemNativesFixture.h"

#include "api/natives/net/NetConnectionObject.h"
#include "gc/GCRoot.h"
#include "net/p2p/RtmfpConnection.h"
#include "net/rtmp/RtmpConnection.h"
#include "net/rtmp/RtmpConnectionEngine.h"

#include "platform/host/core/Clock.h"
#include "platform/host/testing/LoopbackHttpServer.h"
#include "platform/ios/app/DeviceFileReferenceManager.h"
#include "platform/ios/app/DeviceHttpPosts.h"
#include "platform/ios/app/DeviceSocketEngine.h"
#include "player/core/script/PermissionHost.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/Toplevel.h"

#include <chrono>
#include <functional>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace api::testing {

// Grants every permission but those the test refuses.
// Grants what a test does not refuse; "httpAll" only as the services' sandbox does.
class NetPermissions final : public player::PermissionHost {
public:
    explicit NetPermissions(player::PlayerSystemServices* services) : services_(services) {}
    std::optional<std::string> checkPermission(const std::string& permission, player::SecurityContext* context) override
    {
        asked.push_back(permission);
        if (refused.count(permission) || (permission == "httpAll" && !grantsHttpAll(services_, context)))
            return permission;
        return std::nullopt;
    }
    std::set<std::string> refused;
    std::vector<std::string> asked;

private:
    player::PlayerSystemServices* services_;
};

class NetServices final : public RecordingSystemServices {
public:
    NetServices()
    {
        rtmp.setPeerToPeerCore([](net::ConnectionListener& listener) { return std::make_unique<net::p2p::RtmfpConnection>(listener); });
    }
    net::SocketEngine* socketEngine() override { return &sockets; }
    net::ConnectionEngine* connectionEngine() override
    {
        return withConnections ? &rtmp : nullptr;
    }
    net::FileReferenceManager* fileReferenceManager() override { return otherFiles ? otherFiles : &files; }
    platform::DeviceSocketEngine sockets {[] { return 40; }};
    // The HTTP proxy of every destination: this port of 127.0.0.1, none while 0.
    int32_t proxyPort = 0;
    // The real connection core.
    net::rtmp::RtmpConnectionEngine rtmp {[] { return uint32_t(platform::host::Clock::current().monotonicNanoseconds() / 1000000); },
                                          "IOS 19,0,0,169", [this](const std::string&, int32_t, std::string& host, int32_t& port) {
                                              host = "127.0.0.1";
                                              port = proxyPort;
                                              return proxyPort != 0;
                                          },
                                          platform::deviceHttpPosts([] { return int64_t(platform::host::Clock::current().monotonicNanoseconds() / 1000000); })};
    platform::DeviceFileReferenceManager files {"Ravelmoor test"};
    // Another manager in place of the device's, while set.
    net::FileReferenceManager* otherFiles = nullptr;
    NetPermissions permissions {this};
    bool withConnections = true;
};

class NetClassesTest : public SystemNativesTest {
protected:
    void SetUp() override
    {
        setUpCore(vm::VMCore::kApiVersionCount - 1, &net);
        static_cast<player::PlayerQvmCore*>(core)->permissionHost = &net.permissions;
        enterMovieCode();
    }
    // The transports' threads wait on the host's clock: they end before the host goes with it.
    void TearDown() override
    {
        net.rtmp.shutdownAll();
        SystemNativesTest::TearDown();
    }

    vm::Atom str(const char* value) { return text(value)->toAtom(); }
    vm::Atom integer(int32_t value) { return core->intToAtom(value); }
    vm::VMObject* make(uint32_t classId, std::initializer_list<vm::Atom> arguments = {})
    {
        return static_cast<vm::VMObject*>(vm::atomPointer(construct(classId, arguments)));
    }
    vm::VMObject* classObject(uint32_t classId) { return toplevel->playerClass(int32_t(classId)); }
    vm::Atom get(vm::VMObject* object, const char* name) { return toplevel->getPublicProperty(object->toAtom(), text(name)); }
    std::string getText(vm::VMObject* object, const char* name) { return textOf(get(object, name)); }
    void set(vm::VMObject* object, const char* name, vm::Atom value) { toplevel->setPublicProperty(object->toAtom(), text(name), value); }
    vm::Atom invoke(vm::VMObject* object, const char* name, std::vector<vm::Atom> arguments = {})
    {
        arguments.insert(arguments.begin(), object->toAtom());
        // Held where a reap looks: finding the method allocates, and fresh arguments counted by
        // nothing would otherwise be freed before the call.
        gc::GCRoot held(collector, gc::GCRoot::kStackMemory, arguments.data(), arguments.size() * sizeof(vm::Atom));
        return toplevel->callValue(get(object, name), int32_t(arguments.size() - 1), arguments.data());
    }
    std::string invokeText(vm::VMObject* object, const char* name, std::vector<vm::Atom> arguments = {})
    {
        return textOf(invoke(object, name, std::move(arguments)));
    }
    // Records each event of the types on the object as "type" or "type:detail", the detail read
    // by the given function while the event is dispatched.
    void listen(vm::VMObject* object, std::initializer_list<const char*> types,
                std::function<std::string(vm::VMObject* event)> detail = nullptr)
    {
        for (const char* type : types) {
            const std::string name = type;
            vm::VMObject* listener = scriptFunction([this, name, detail](int32_t, vm::Atom* argv) {
                auto* event = static_cast<vm::VMObject*>(vm::atomPointer(argv[1]));
                seen.push_back(detail ? name + ":" + detail(event) : name);
            });
            invoke(object, "addEventListener", {str(type), listener->toAtom()});
        }
    }

    // Services the socket engine, as frames do, until done holds; peers answer in real time.
    bool serviceSocketsUntil(const std::function<bool()>& done)
    {
        for (int attempt = 0; attempt < 2000; ++attempt) {
            net.sockets.service();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // Services the file references, as frames do, until done holds.
    bool serviceFilesUntil(const std::function<bool()>& done)
    {
        return platform::host::testing::runMainLoopUntil([&] {
            net.files.service();
            return done();
        });
    }

    NetServices net;
    platform::DeviceSocketEngine& sockets = net.sockets;
    platform::DeviceFileReferenceManager& files = net.files;
    std::vector<std::string> seen;
};

// "rtmfp:" connections of the real connection core, whose network threads run in real time.
class RtmfpNetClassesTest : public NetClassesTest {
protected:
    void SetUp() override
    {
        NetClassesTest::SetUp();
        manualClock_ = &platform::host::Clock::current();
        platform::host::Clock::setCurrent(nullptr);
    }
    void TearDown() override
    {
        // The connections end on the clock they started on.
        for (net::rtmp::RtmpConnection* connection : net.rtmp.connections())
            connection->command(1, nullptr, 0);
        platform::host::Clock::setCurrent(manualClock_);
        NetClassesTest::TearDown();
    }
    static net::p2p::RtmfpConnection& rtmfpOf(vm::VMObject* connection)
    {
        auto* core = static_cast<net::rtmp::RtmpConnection*>(static_cast<NetConnectionObject*>(connection)->peer());
        return *static_cast<net::p2p::RtmfpConnection*>(core->handed());
    }
    platform::host::Clock* manualClock_ = nullptr;
};

} // namespace api::testing
