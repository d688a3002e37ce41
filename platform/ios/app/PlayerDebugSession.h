#pragma once

#include "diagnostics/debugger/DebuggerHost.h"
#include "diagnostics/debugger/MovieDebugInfo.h"
#include "diagnostics/debugger/PlayerDebugger.h"
#include "platform/ios/base/CTDoActionsManager.h"
#include "player/core/DebuggerSession.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace display {
class ScriptPlayer;
}

namespace player {
class CorePlayer;
struct ScriptPlayerHandle;
}

namespace vm {
class Exception;
class MethodInfo;
class Namespace;
class String;
class ScriptStackNode;
class VMObject;
}

namespace platform {

class LegacyDebugInspector;

// How the run was told to meet its debugger: the machine to dial (DebugHost), or a port on this
// machine to wait on.
struct DebuggerLaunch {
    std::string host;
    bool listen = false;
    int32_t listenPort = 0;
};

// The debugger session of the application's player: the connection, the player's halting through
// its DoActionsManager and the script VM's debugger, which halts on breakpoints and steps.
class PlayerDebugSession final : public player::DebuggerSession,
                                 private diag::DebuggerHost,
                                 private diag::DebuggerTarget,
                                 private DoActionsManager::Host
{
public:
    // The main player's session, which makes the process's connection.
    PlayerDebugSession(player::CorePlayer& player, const DebuggerLaunch& launch);
    // A worker's session, sharing the main session's agent.
    PlayerDebugSession(player::CorePlayer& worker, std::shared_ptr<diag::PlayerDebuggerAgent> agent);
    ~PlayerDebugSession() override;
    PlayerDebugSession(const PlayerDebugSession&) = delete;
    PlayerDebugSession& operator=(const PlayerDebugSession&) = delete;

    void setMoviePassword(const std::string& text) override;
    bool poll() override;
    void tagProcessed() override { session_.noteTagProcessed(); }
    void scriptCoreChanged(player::PlayerQvmCore* core) override;
    void trace(const std::string& line) override;
    void movieUnloaded(display::ScriptPlayer* movie) override;
    void displayObjectRemoved(display::SObject* node) override;
    // A first-generation clip joins the display tree: the client hears of it and its members.
    void displayObjectPlaced(display::SObject* node) override;
    // While connected and not squelched.
    void reportAccessors(legacy::ScriptObject* object) override;
    // While connected; message 3 unless squelched.
    void objectCreated(legacy::ScriptObject* object) override;
    // While connected: a watch on the member may stop at the write; messages 28 or 10 unless
    // squelched.
    void memberAssigned(legacy::ScriptObject* object, legacy::ScriptSlot& slot, bool created) override;
    // Message 11, while connected and not squelched.
    void memberDeleted(legacy::ScriptObject* object, legacy::ScriptAtom name) override;
    // Message 24 with the URL of the content refused.
    void accessDenied(const std::string& url) override;
    // Joins the movie to the list with its scripts, lines and breakpoints, told to the client.
    void debugFileLoaded(display::ScriptPlayer* movie, const uint8_t* bytes, int32_t length) override;
    player::DebuggerSession* workerSession(player::CorePlayer& worker) override;

private:
    class ScriptDebugger;

    // DebuggerHost
    diag::DebuggerSettings debuggerSettings() override;
    std::string promptDebuggerAddress() override;
    int32_t waitForDebugger(const std::string& host, int32_t port) override;
    void sleepMs(uint32_t milliseconds) override;
    uint32_t contentVersion() override;
    std::string rootMovieUrl() override;
    void requestHalt() override { haltPending_ = true; }
    void resume() override { manager_.resumeAll(); }
    bool isHalted() override { return halted_; }
    // The application object's exit with code 0 (which the device never lets end the application).
    void terminate() override;
    bool canTerminate() override;
    // A request that comes while script is halted waits for the player's next frame step: the
    // view and the timeline never change under halted script.
    void viewCommand(uint32_t message, const std::string& text) override;
    void toggleHighQuality() override;
    diag::DebuggerViewState viewState() override;
    void applyViewCommand(uint32_t message, const std::string& text);
    void runOrHold(std::function<void()> change);
    int32_t scriptTimeLimit() override;
    void setScriptTimeLimit(int32_t milliseconds) override;
    bool scriptStuckDisabled() override { return false; }
    bool scriptStuckDialogDisabled() override { return stuckDialogDisabled_; }
    void setScriptStuckDialogDisabled(bool disabled) override { stuckDialogDisabled_ = disabled; }

    // DebuggerTarget
    void writeScripts(diag::DataRecorder& out, bool wideLines) override;
    bool setBreakpoint(uint32_t fileIndex, uint32_t line) override;
    void clearBreakpoint(uint32_t fileIndex, uint32_t line) override;
    void clearAllBreakpoints() override;
    bool step(StepMode mode) override;
    void writeFrame(diag::DataRecorder& out, int32_t depth) override;
    void writeFunctionNames(diag::DataRecorder& out, uint32_t fileIndex, int32_t line) override;
    void writeVariable(diag::DataRecorder& out, uint64_t id, const char* name, uint32_t flags) override;
    bool setWatch(uint64_t id, const char* name, uint16_t flags, uint16_t tag, uint16_t& previousFlags,
                  uint16_t& previousTag) override;
    bool setVariable(uint64_t id, const char* name, const char* typeName, const char* valueText,
                     diag::DebuggerValue& stored) override;
    void evaluateOperator(diag::DataRecorder& out, uint8_t op, const char* leftType, const char* leftText,
                          const char* rightType, const char* rightText) override;
    bool placedObjects(std::vector<diag::DebuggerPlacedObject>& objects) override;
    void takeReportedObjects(std::vector<diag::DebuggerPlacedObject>& objects) override;
    void globalObjects(std::vector<diag::DebuggerPlacedObject>& objects) override;
    bool setFocus(uint64_t id) override;
    bool focusProperties(std::array<std::optional<std::string>, 22>& texts) override;
    void setProperty(int32_t index, const char* typeName, const char* valueText) override;
    void callFunction(diag::DataRecorder& out, bool construct, int32_t frame, const diag::DebuggerArgument& self,
                      const char* name, const std::vector<diag::DebuggerArgument>& arguments) override;
    uint32_t movieCount() override { return uint32_t(movies_.size()); }
    bool movieRecord(uint32_t index, diag::DebuggerMovieRecord& record) override;
    void movieFile(uint32_t index, bool debugInfo, std::vector<uint8_t>& bytes) override;
    int32_t breakMovieIndex() override { return breakMovie_; }
    bool debugInformationInStep() override;
    bool consoleTraceLevel(int32_t* level) override;
    void setConsoleTraceLevel(int32_t level) override;
    void haltForFault() override { haltPending_ = true; }
    bool verbose(bool*) override { return false; }
    void setVerbose(bool) override {}
    bool setPassAllExceptions(bool on) override;
    int32_t evaluationTimeLimit(bool setter) override { return evaluationLimits_[setter]; }
    void setEvaluationTimeLimit(bool setter, int32_t milliseconds) override { evaluationLimits_[setter] = milliseconds; }

    // DoActionsManager::Host: the manager's thread never runs, as the script VM halts on its own
    // thread.
    void haltWork(int32_t) override {}
    void setHalted(bool halted) override { halted_ = halted; }
    void serviceWhileHalted() override { session_.serviceWhileHalted(); }
    void sendContinued() override { session_.sendContinued(); }
    void waitSafely(const std::function<void()>& wait) override { wait(); }

    // The inspector of first-generation content, while the root movie is such content.
    LegacyDebugInspector* legacyInspector();
    // The script VM's halt: the break report, then the client's requests until it resumes.
    void haltScript();
    // A thrown value, told to the client with its text (and stack) and its value record.
    bool reportThrow(vm::Exception* exception, bool willBeCaught);
    // The file index (from 1) of a source file, given on first sight to the movie whose block
    // names it.
    uint32_t fileIndexOf(const std::string& name);
    // A movie's index in the session's movie list, which it joins on first sight.
    uint32_t movieIndexOf(display::ScriptPlayer* movie);
    // Whether the file (by position) came with a movie that has left the list since.
    bool fileOfGoneMovie(size_t at) const;
    void announceScripts(size_t firstNew);
    // One variable record of a value; objects and namespaces written become ids the client may
    // name back until the halt ends.
    void writeRecord(diag::DataRecorder& out, uint64_t parentId, const std::string& name, uintptr_t value, uint32_t flags);
    // One member of an object as its enumeration reports it.
    struct Member {
        // A class header begins the members of one level of the object's type.
        enum Kind { kSlot, kMethod, kAccessor, kClass } kind = kSlot;
        // As the client sees it: qualified unless public.
        std::string name;
        uint32_t flags = 0;
        uintptr_t value = 0;
        // The traits binding word of a declared member; its namespace (none for a dynamic one).
        intptr_t binding = 0;
        vm::Namespace* ns = nullptr;
        vm::String* localName = nullptr;
        vm::MethodInfo* method = nullptr;
        // A declared slot's index, else -1.
        int32_t slot = -1;
    };
    // The object's members: its traits' slots, accessors and methods (those only with
    // includeFunctions), each level after its class header (with withClassHeaders), then its
    // dynamic properties, its prototypes' and the statics of the classes around its code.
    void enumerateMembers(vm::VMObject* object, bool includeFunctions, bool withClassHeaders,
                          const std::function<void(const Member&)>& visit);
    // The members an owner's type declares: each level from its own (only that one for a class's
    // statics).
    void walkTraits(vm::VMObject* owner, bool isStatic, bool includeFunctions, bool withClassHeaders,
                    const std::function<void(const Member&)>& visit);
    void writeMembers(diag::DataRecorder& out, uint64_t parentId, vm::VMObject* object, bool includeFunctions,
                      bool withClassHeaders);
    // The member the client names: as reported, else the qualified one with that local name.
    bool findMember(vm::VMObject* object, const std::string& wanted, Member& found, bool includeFunctions = false);
    // The object a name means in a frame: its `this`, then its scopes from the innermost; the
    // member's name to read or call it by.
    uintptr_t resolveInFrame(int32_t depth, const std::string& name, Member& found);
    // Reads a member through its getter under the getter's time limit.
    uintptr_t readMember(vm::VMObject* object, const Member& member, uint32_t& flags);
    // Runs script for the client; a throw or a timeout gives its text, flagged.
    uintptr_t evaluate(int32_t limitMs, uint32_t& flags, const std::function<uintptr_t()>& work);
    // A value the client gives: an id this halt reported, or a text of its type.
    uintptr_t clientValue(const char* typeName, const char* text);
    // A value as the session's variable messages carry it; an object becomes nameable.
    diag::DebuggerValue legacyValue(uintptr_t value);
    bool watchHit();
    void refreshWatches();
    void holdWatchedObjects();
    // Register index of a frame (0 is `this`) as a value.
    uintptr_t frameValue(vm::ScriptStackNode* node, int32_t index);
    void writeScriptMessages(diag::DataRecorder& out, size_t first);

    player::CorePlayer& player_;
    // Shared with the workers' sessions, whichever goes last.
    std::shared_ptr<diag::PlayerDebuggerAgent> agent_;
    diag::PlayerDebugger session_;
    CTDoActionsManager manager_ {*this};
    std::unique_ptr<ScriptDebugger> script_;
    std::unique_ptr<LegacyDebugInspector> legacy_;
    // Source files in the order of their file indices, with the index of the movie of each.
    std::vector<std::string> files_;
    std::vector<uint32_t> fileMovies_;
    // The movies whose blocks were registered, each keeping its index once it has gone.
    std::vector<player::ScriptPlayerHandle*> movies_;
    // The movie of the block being registered, and that of the halted code (-1 for none).
    uint32_t registeringMovie_ = 0;
    int32_t breakMovie_ = -1;
    // First-generation movies' debug information by movie index, with the file as it came.
    struct LegacyMovieDebug {
        std::unique_ptr<diag::MovieDebugInfo> info;
        std::vector<uint8_t> bytes;
    };
    std::map<uint32_t, LegacyMovieDebug> legacyDebug_;
    diag::FileIndexCounter fileCounter_;
    // The debug information of the movie a file (by index) came with, or null.
    diag::MovieDebugInfo* legacyInfoOfFile(uint32_t fileIndex);
    // Breakpoints set, as narrow locations.
    std::vector<uint32_t> breakpoints_;
    // The values the current halt reported.
    std::set<uintptr_t> reported_;
    // Write watches on declared slots.
    struct Watch {
        uint16_t tag = 0;
        uintptr_t object = 0;
        std::string name;
        int32_t slot = -1;
        uintptr_t lastValue = 0;
    };
    class HeldObjects;
    void report(uintptr_t value);
    // Lets go of the values reported after the first `keep`.
    void forgetReported(size_t keep);
    std::vector<Watch> watches_;
    std::unique_ptr<HeldObjects> held_;
    // View changes asked for while script was halted, for the next frame step.
    std::vector<std::function<void()>> heldViewChanges_;
    bool halted_ = false;
    bool haltPending_ = false;
    bool inHalt_ = false;
    bool reportingThrow_ = false;
    bool scriptsAnnounced_ = false;
    bool stuckDialogDisabled_ = false;
    int32_t evaluationLimits_[2] = {1500, 5000};
};

} // namespace platform
