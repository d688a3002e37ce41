#pragma once

// The player's script core with the fixture player API block, recording system services and a
// code-context frame standing for running movie code.

#include "tests/player/core/script/ScriptCoreFixture.h"

#include "api/natives/system/PlayerScriptApi.h"

#include "player/core/script/PermissionHost.h"
#include "player/core/script/PlayerSystemServices.h"
#include "player/core/script/SecurityDomainRecord.h"

#include "gc/GCRoot.h"

#include "vm/core/Atom.h"
#include "vm/core/ConsoleSink.h"
#include "vm/core/VMDebugger.h"
#include "vm/objects/FunctionObject.h"

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vm {
struct MethodFrame;
}

namespace api::testing {

class RecordingSystemServices : public player::PlayerSystemServices {
public:
    std::vector<std::string> log;
    std::vector<player::NavigationRequest> queued;
    std::vector<player::NavigationRequest> policyChecked;
    std::map<std::string, player::CapabilityMember> capabilities;
    int32_t sandbox = kApplication;
    int32_t networking = kNetworkingAll;
    int32_t schemeCode = 1;
    bool navigation = true;
    bool scriptAccess = true;
    bool queueAccepts = true;
    bool editResult = true;
    bool exact = true;
    bool exactUsed = false;
    std::string appId = "org.example.game";
    std::string publisher;
    std::string storageBase;
    // The context of every movie, and the one domain record it has.
    player::SecurityContext* context = nullptr;
    std::shared_ptr<player::SecurityDomainRecord> domainRecord = std::make_shared<player::SecurityDomainRecord>();
    // Movies of a context of their own.
    std::map<display::ScriptPlayer*, player::SecurityContext*> movieContexts;
    // Contexts that may not script each other's content.
    std::vector<std::pair<player::SecurityContext*, player::SecurityContext*>> refusedAccess;
    api::URLTransport* transport = nullptr;

    api::URLTransport* urlTransport() override { return transport; }

    player::SecurityContext* securityContextOf(display::ScriptPlayer* movie) override
    {
        const auto own = movieContexts.find(movie);
        return own == movieContexts.end() ? context : own->second;
    }
    std::string contextUrl(player::SecurityContext* context) override
    {
        const auto own = contextUrls.find(context);
        return own == contextUrls.end() ? contentUrl : own->second;
    }
    std::string contentUrl = "app:/game.swf";
    // Contexts of a URL of their own.
    std::map<player::SecurityContext*, std::string> contextUrls;
    player::PolicyFileManager* policyManager = nullptr;
    player::PolicyFileManager* policyFiles() override { return policyManager; }
    // The player's sound side, when the test gives one.
    api::SoundHost* sounds = nullptr;
    api::SoundHost* soundHost() override { return sounds; }
    int32_t sandboxType(player::SecurityContext*) override { return sandbox; }
    bool isPrivilegedContext(player::SecurityContext*) override { return privileged; }
    bool privileged = true;
    int32_t allowNetworking() override { return networking; }
    int32_t checkUrlSchemePolicy(const std::string&, player::SecurityContext*, int32_t, bool) override { return schemeCode; }
    bool navigationSwitch() override { return navigation; }
    std::string hostPageUrl() override { return ""; }
    bool isScriptAccessAllowed(player::SecurityContext*, bool) override { return scriptAccess; }
    int32_t allowScriptAccess() override { return kScriptAccessNever; }
    bool addUrlRequest(const player::NavigationRequest& request) override
    {
        if (queueAccepts)
            queued.push_back(request);
        return queueAccepts;
    }
    void checkSandbox(const player::NavigationRequest& request, const std::vector<std::string>&, bool) override
    {
        policyChecked.push_back(request);
    }
    void startFireAndForget(const player::NavigationRequest& request, const std::vector<std::string>&, bool) override
    {
        queued.push_back(request);
    }
    bool performEditCommand(int32_t code) override
    {
        log.push_back("edit " + std::to_string(code));
        return editResult;
    }
    void showRedrawRegions(bool on, uint32_t color) override
    {
        log.push_back("redraw " + std::to_string(on) + " " + std::to_string(color));
    }
    void flushSharedObjects() override { log.push_back("flush shared objects"); }
    void closeDatabases() override { log.push_back("close databases"); }
    void runSecurityCommand(player::SecurityContext*, int32_t kind, const std::vector<std::string>& entries) override
    {
        std::string line = "security " + std::to_string(kind);
        for (const std::string& entry : entries)
            line += " " + entry;
        log.push_back(line);
    }
    std::string applicationId() override { return appId; }
    std::string publisherId() override { return publisher; }
    bool applicationDescriptor(std::string& text, std::string& version) override
    {
        text = descriptorText;
        version = descriptorVersion;
        return !descriptorText.empty();
    }
    std::string descriptorText;
    std::string descriptorVersion;
    std::string storageBaseDirectory() override { return storageBase; }
    std::string launchedFilePath() override { return launchedPath; }
    std::string launchedPath;
    std::string runtimeVersion() override { return "19.0.0.241"; }
    bool executeInBackground() override { return background; }
    void setExecuteInBackground(bool execute) override { background = execute; }
    bool background = false;
    bool exactSettings(player::SecurityContext*) override { return exact; }
    bool exactSettingsUsed(player::SecurityContext*) override { return exactUsed; }
    void setExactSettings(player::SecurityContext*, bool value) override { exact = value; }
    bool canAccess(player::SecurityContext* accessor, player::SecurityContext* target) override
    {
        return std::find(refusedAccess.begin(), refusedAccess.end(), std::make_pair(accessor, target)) == refusedAccess.end();
    }
    std::shared_ptr<player::SecurityDomainRecord> securityDomainRecord(player::SecurityContext*) override { return domainRecord; }
    player::CapabilityMember capabilityMember(const std::string& name) override
    {
        const auto found = capabilities.find(name);
        return found == capabilities.end() ? player::CapabilityMember {} : found->second;
    }
};

// The script console's text, appended to a string the test reads.
class RecordingConsole final : public vm::ConsoleSink {
public:
    explicit RecordingConsole(std::string& out) : out_(out) {}
    void writeText(const char* text) override { out_ += text; }
    void writeText(const char* text, size_t length) override { out_.append(text, length); }

private:
    std::string& out_;
};

// A script function whose calls the test sees: the receiver first, then the arguments. Its
// answer is undefined unless the test gives one.
class TestFunction final : public vm::FunctionObject {
public:
    using Body = std::function<void(int32_t argc, vm::Atom* argv)>;
    using AnsweringBody = std::function<vm::Atom(int32_t argc, vm::Atom* argv)>;

    static TestFunction* like(vm::FunctionObject* model, AnsweringBody* body);
    vm::Atom call(int32_t argc, vm::Atom* argv) override;

private:
    TestFunction(vm::VTable* vtable, vm::MethodEnv* env, AnsweringBody* body) : vm::FunctionObject(vtable, env), body_(body) {}

    AnsweringBody* body_;
};

// Error messages carry their arguments only while a debugger is attached.
class AttachedDebugger final : public vm::VMDebugger {
public:
    bool filterException(vm::Exception*, bool) override { return false; }
};

// The runtime's grant of "httpAll" in a fixture's terms: content its services place in the
// application or runtime sandbox holds it.
inline bool grantsHttpAll(player::PlayerSystemServices* services, player::SecurityContext* context)
{
    const int32_t sandbox = services ? services->sandboxType(context) : -1;
    return sandbox == player::PlayerSystemServices::kApplication || sandbox == player::PlayerSystemServices::kRuntime;
}

// "httpAll" as the core's services grant it; every other permission is refused, as by a core
// without a permission host.
class SandboxPermissions : public player::PermissionHost {
public:
    explicit SandboxPermissions(player::PlayerQvmCore& core) : core_(core) {}
    std::optional<std::string> checkPermission(const std::string& permission, player::SecurityContext* context) override
    {
        if (permission == "httpAll" && grantsHttpAll(core_.systemServices, context))
            return std::nullopt;
        return permission;
    }

private:
    player::PlayerQvmCore& core_;
};

class SystemNativesTest : public player::testing::ScriptCoreTest {
protected:
    // The player's real script API services; their console lines go to traces.
    player::ScriptApiServices& coreServices() override;
    void SetUp() override;
    void TearDown() override;
    void collectorDeleted() override;
    // The set-up for a movie on the given API version, asking the given system services.
    void setUpCore(int32_t apiVersion, player::PlayerSystemServices* systemServices);
    // Set before SetUp: the core is then the root player's.
    bool rootPlayerCore = false;
    // The fixture lives outside the scanned stack: what a member alone holds is kept alive through
    // it until TearDown.
    template <class T>
    void root(T& member)
    {
        roots_.push_back(std::make_unique<gc::GCRoot>(collector, &member, sizeof member));
    }

    // Movie code runs while the frame is entered: natives find its context.
    void enterMovieCode();
    void leaveMovieCode();
    // Runs the work as code outside every movie, at the player's own API level: members of the
    // newest API number (710) are seen there, and by no movie, whose level stops at 49.
    void outsideMovieCode(const std::function<void()>& work);

    vm::String* text(const char* value);
    std::string textOf(vm::Atom value);
    // The definition of a qualified name called with the arguments, the receiver null.
    vm::Atom call(const char* name, std::initializer_list<vm::Atom> arguments);
    // The error text a call raises, empty when it raises nothing.
    std::string errorOf(const std::function<void()>& work);
    // The message of the error a call raises, arguments filled in (a debugger is attached for the
    // call); empty when it raises nothing.
    std::string messageOf(const std::function<void()>& work);
    bool lastThrownIs(int32_t builtinClassId);
    vm::Atom construct(uint32_t classId, std::initializer_list<vm::Atom> arguments);
    // A static property of a player class.
    vm::Atom readStatic(uint32_t classId, const char* name);
    // A script function running the body; bodies live as long as the test.
    vm::VMObject* scriptFunction(TestFunction::Body body);
    vm::VMObject* answeringFunction(TestFunction::AnsweringBody body);
    // Timer passes every millisecond for the given time, as the frame step runs them.
    void runTimersFor(int32_t ms);

    RecordingSystemServices services;
    std::unique_ptr<PlayerScriptApi> scriptApi;
    std::vector<std::string> traces;
    player::PlayerToplevel* toplevel = nullptr;
    vm::Atom lastThrown = vm::kUndefinedAtom;
    AttachedDebugger debugger;
    // The core's permission host unless a test installs its own.
    std::unique_ptr<SandboxPermissions> sandboxPermissions;

private:
    vm::MethodFrame* frame_ = nullptr;
    std::vector<std::unique_ptr<TestFunction::AnsweringBody>> bodies_;    std::vector<std::unique_ptr<gc::GCRoot>> roots_;
};

} // namespace api::testing
