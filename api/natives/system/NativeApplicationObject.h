#pragma once

#include "api/natives/events/EventDispatcherObject.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vm {
class ArrayObject;
}

namespace api {

// The application object: its identity, idle mode and edit commands, the events it keeps for
// late "invoke" listeners and the timers of its replays and network-change reports. Only the
// primordial player edits; in a worker every command answers false.
class NativeApplicationObject : public EventDispatcherObject {
public:
    enum EditCommand : int32_t { kClear = 6, kCut = 9, kCopy = 10, kPaste = 11, kSelectAll = 12 };
    enum IdleMode : int32_t { kNormal = 0, kKeepAwake = 1 };
    static constexpr int32_t kDefaultIdleThreshold = 300;

    NativeApplicationObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~NativeApplicationObject() override;

    // --- natives ---
    bool copy() { return editCommand(kCopy); }
    bool cut() { return editCommand(kCut); }
    bool paste() { return editCommand(kPaste); }
    bool clear() { return editCommand(kClear); }
    bool selectAll() { return editCommand(kSelectAll); }
    vm::String* get_systemIdleMode();
    void set_systemIdleMode(vm::String* mode);
    vm::String* get_applicationID();
    vm::String* get_publisherID();
    // The device reports no input times.
    int32_t get_timeSinceLastUserInput() { return -1; }
    bool _isRootPlayer();
    // A worker's script ends as System.exit ends it there; the device never lets the
    // application itself exit.
    void exit(int32_t errorCode);
    vm::String* get_runtimeVersion();
    uint32_t get_runtimePatchLevel();
    // The device has no application menu, windows, icon, auto-exit control, login items or key
    // equivalents: fixed answers, and settings are ignored.
    vm::VMObject* get_menu() { return nullptr; }
    void set_menu(vm::VMObject*) {}
    bool get_autoExit() { return true; }
    void set_autoExit(bool) {}
    bool get_startAtLogin() { return false; }
    void set_startAtLogin(bool) {}
    void _activate(vm::VMObject*) {}
    vm::VMObject* get_activeWindow() { return nullptr; }
    vm::ArrayObject* get_openedWindows() { return newArray(); }
    bool performKeyEquivalent(vm::VMObject*) { return false; }
    // Turning it off ends a background task the application runs.
    bool get_executeInBackground();
    void set_executeInBackground(bool execute);
    // The menu's key equivalent through the script handler (menu, event, -1): false when the
    // handler answers false or throws.
    bool _menuPerformKeyEquivalent(vm::VMObject* menu, vm::VMObject* event);
    // Whole seconds since the last mouse or keyboard input.
    int32_t _timeSinceLastMouseOrKeyboardEvent();
    // Seconds since 1970 of the last mouse or keyboard input, kept by the input handling.
    double lastInputSeconds = 0;
    // Null until the application shell sets it.
    vm::VMObject* get_applicationDescriptor() { return applicationDescriptor_; }
    // The device gives the application no icon object.
    vm::Atom get_icon() { return vm::kNullObjectAtom; }

    // --- hooks of the application shell and the player ---
    // The descriptor's text as an XML value, and its version text; TypeError of the XML parser for
    // text that is no XML (nothing is stored then).
    void setApplicationDescriptor(const std::string& text, const std::string& version);
    // At creation: the descriptor the shell read, when it has one; text that is no XML leaves
    // the descriptor null.
    void takeShellDescriptor();
    // The File of the application's main content: at creation the one the shell started, when it
    // started one; a worker's start-up gives its own. Null otherwise.
    vm::VMObject* launchedFile() const { return launchedFile_; }
    void setLaunchedFile(vm::VMObject* file);
    void takeShellLaunchedFile();
    const std::string& applicationVersion() const { return applicationVersion_; }
    // The storage directory: "<base>/<appid>[.<publisherid>]/Local Store"; empty while the
    // base is unknown. Cached after the first success.
    std::string storagePath();
    // The application was invoked: an "invoke" event with the arguments (a null one stays null)
    // and the reason when there is one, dispatched as script dispatches it, so that listeners
    // added later hear it too. True when a listener prevented its default; what a listener throws
    // is reported as uncaught and answers false.
    bool dispatchInvoke(const std::vector<const char*>& arguments, const char* reason);
    // The handler the script half registered for network changes, called with no arguments.
    void runRegisteredHandler();
    void registerClosures(vm::VMObject* handler);

    // --- the script half's state ---
    vm::ArrayObject* queuedEvents();
    // Pending replays: [timer, listener, type, useCapture, priority, useWeakReference, events].
    vm::ArrayObject* replays();
    vm::VMObject* networkChangeTimer() const { return networkChangeTimer_; }
    void setNetworkChangeTimer(vm::VMObject* timer);
    // The idle check's timer, while "userIdle" listeners exist.
    vm::VMObject* presenceChangeTimer() const { return presenceChangeTimer_; }
    void setPresenceChangeTimer(vm::VMObject* timer);
    int32_t idleThreshold = kDefaultIdleThreshold;
    int32_t presenceListeners = 0;
    bool userIsIdle = false;
    bool inDispatchInvokeEvent = false;

    // One idle check: the event it reports, if any, and the milliseconds until the next check
    // (negative when the input time is unknown and the threshold should be waited out).
    enum PresenceEvent : int32_t { kNoPresenceEvent, kUserIdle, kUserPresent };
    struct PresenceCheck {
        PresenceEvent event;
        int32_t nextDelayMs;
    };
    // While idle the check runs every half second; otherwise when the threshold would be reached.
    static PresenceCheck checkPresence(bool idle, int32_t secondsSinceInput, int32_t thresholdSeconds);

    // The first "networkChange" listener makes the player start its network monitor.
    void listenerAdded(vm::String* type) override;

private:
    bool editCommand(int32_t code);
    vm::ArrayObject* newArray();

    vm::ArrayObject* queuedEvents_ = nullptr;
    vm::ArrayObject* replays_ = nullptr;
    vm::VMObject* networkChangeTimer_ = nullptr;
    vm::VMObject* presenceChangeTimer_ = nullptr;
    vm::VMObject* closures_ = nullptr;
    vm::VMObject* applicationDescriptor_ = nullptr;
    vm::VMObject* launchedFile_ = nullptr;
    std::string applicationVersion_;
    std::string storagePath_;
};

} // namespace api
