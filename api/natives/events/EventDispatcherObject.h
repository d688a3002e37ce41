#pragma once

#include "display/DisplayEvents.h"

#include "vm/objects/VMObject.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace display {
class DisplayList;
class SObject;
class ScriptPlayer;
}

namespace player {
class PlayerCodeContext;
class PlayerQvmCore;
class PlayerToplevel;
class SecurityContext;
}

namespace api {

class DisplayObject;
class EventObject;
class ListenerList;
class ListenerTable;

// The security context of the running code; null outside script.
player::SecurityContext* runningSecurityContext(player::PlayerQvmCore* core);

// The display nodes an event travels through: the target's own node first, then its ancestors.
using TargetChain = std::vector<display::SObject*>;

// The native part of every script object that dispatches events: its listener registry (by
// phase, priority and type) and the dispatch of events to those listeners along the display
// list. A dispatcher joins the player's broadcast lists on its first listener of a broadcast type
// and leaves them on its last.
class EventDispatcherObject : public vm::VMObject {
public:
    EventDispatcherObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~EventDispatcherObject() override;

    // The constructor's argument: the object that stands as the events' target.
    void initialize(vm::VMObject* target);

    // --- natives of EventDispatcher ---
    void addEventListener(vm::String* type, vm::VMObject* listener, bool useCapture, int32_t priority, bool useWeakReference);
    void removeEventListener(vm::String* type, vm::VMObject* listener, bool useCapture);
    // Every registration made by the movie's code goes, as removeEventListener would take it.
    void removeListenersOfMovie(const display::ScriptPlayer* movie);
    bool hasEventListener(vm::String* type);
    bool willTrigger(vm::String* type);
    bool dispatchEventFunction(vm::VMObject* event);
    // dispatchEventFunction for a new event of a dispatcher outside the display list whose
    // caller has just found a listener of the event's type: the question is not asked again.
    bool dispatchToOwnListeners(EventObject* event);

    // --- the registry ---
    virtual bool hasListenerOfType(vm::String* type, bool strict);
    virtual void listenerAdded(vm::String*) {}
    virtual void listenerRemoved(vm::String*) {}
    // The display list holding the object, for display objects.
    virtual display::DisplayList* displayList() { return nullptr; }
    virtual DisplayObject* asDisplayObject() { return nullptr; }

    // The listener list of a type at a priority; with copy, a snapshot when it holds two or more.
    ListenerList* getListenerList(vm::String* type, bool useCapture, int32_t priority, bool create, bool copy);
    void removeAllListeners();
    // A movie is unloaded: its code's listeners go.
    void removeListenersOfMovie(display::ScriptPlayer* movie);
    int32_t touchListenerCount() const;
    int32_t gestureListenerCount() const;

    // --- dispatch ---
    bool hasListenersAlongChain(vm::String* type, bool strict, TargetChain& chain);
    void buildTargetChain(TargetChain& chain);
    virtual void dispatchAlongChain(EventObject* event, const TargetChain& chain);
    virtual void callListeners(EventObject* event, bool checkSecurity);
    // Dispatches an event the engine built; answers whether a listener prevented its default.
    bool dispatchEventObject(EventObject* event, const TargetChain& chain);
    bool willTriggerType(vm::String* type, bool strict);
    bool isOnStage();
    static bool canDispatchEvents(player::PlayerQvmCore* core);
    // The object is an instance of the player class of that qualified name.
    static bool isInstanceOfClassNamed(vm::VMObject* object, const char* qualifiedName);
    // The object is an instance of the player class of that id (false for -1, a class the block lacks).
    static bool isInstanceOf(player::PlayerToplevel* toplevel, vm::VMObject* object, int32_t classId);

    // --- builders: the engine raises events only through these. Each builds its event only when
    // somebody listens along the chain, and answers whether a listener prevented its default.
    bool dispatchSimpleEvent(vm::String* type, bool bubbles, bool cancelable);
    // On this object, then on the script objects below the node, parents before children.
    void dispatchSimpleEventToSubtree(vm::String* type, display::SObject* node);
    // Per-frame and state broadcasts: this dispatcher's own listeners, at target.
    bool dispatchBroadcastEvent(vm::String* type);
    // A ThrottleEvent "throttle" with its state and target frame rate, at target as broadcasts go.
    bool dispatchThrottleEvent(vm::String* state, double targetFrameRate);
    // A FullScreenEvent "fullScreen" with its two flags, at target as broadcasts go.
    bool dispatchFullScreenEvent(bool fullScreen, bool interactive);
    // A StageOrientationEvent along the chain; "orientationChanging" is the cancelable one.
    bool dispatchStageOrientationEvent(vm::String* type, bool cancelable, vm::String* before, vm::String* after);
    // A StageVideoEvent "renderState" at target; the codec text only for content of version 13 on.
    bool dispatchStageVideoEvent(vm::String* status, vm::String* colorSpace, vm::String* codec);
    // A VideoEvent "renderState" at target; the codec text only for content of version 13 on.
    bool dispatchVideoEvent(vm::String* status, vm::String* codec);
    // A VideoTextureEvent "renderState" at target, with the codec text when there is one.
    bool dispatchVideoTextureEvent(vm::String* status, vm::String* colorSpace, vm::String* codec);
    // A StageVideoAvailabilityEvent "stageVideoAvailability" at target; the reason only for
    // content of version 20 on, the driver text from version 26.
    bool dispatchVideoAvailabilityEvent(vm::String* availability, vm::String* reason, vm::String* driver);
    // "allComplete" at this dispatcher, the event's target the given object.
    bool dispatchAllComplete(vm::VMObject* target);
    bool dispatchTextEvent(vm::String* type, bool bubbles, bool cancelable, vm::String* text);
    bool dispatchDataEvent(vm::String* type, bool bubbles, bool cancelable, vm::String* data);
    // An AccelerometerEvent "update", neither bubbling nor cancelable.
    bool dispatchAccelerometerEvent(double timestamp, double x, double y, double z);
    bool dispatchGeolocationEvent(double timestamp, double latitude, double longitude, double altitude, double horizontalAccuracy,
                                  double verticalAccuracy, double speed, double heading);
    // "complete" of a shader job with the target it wrote (the others null).
    bool dispatchShaderEvent(vm::VMObject* bitmap, vm::VMObject* bytes, vm::VMObject* numbers);
    bool dispatchProgressEvent(vm::String* type, bool bubbles, bool cancelable, uint64_t loaded, uint64_t total);
    bool dispatchServerSocketConnectEvent(vm::VMObject* socket);
    bool dispatchDatagramSocketDataEvent(vm::String* srcAddress, int32_t srcPort, vm::String* dstAddress, int32_t dstPort,
                                         vm::VMObject* data);
    bool dispatchNetMonitorEvent(vm::VMObject* netStream);
    // "mediaTypeData": a data message of a stream at its time in seconds, with its handler and values.
    bool dispatchNetDataEvent(double timestamp, vm::VMObject* info);
    // A RemoteNotificationEvent ("token" or "notification"), neither bubbling nor cancelable.
    bool dispatchRemoteNotificationEvent(vm::String* type, vm::VMObject* data, vm::String* tokenId);
    // A microphone's ActivityEvent "activity" and its SampleDataEvent "sampleData", neither
    // bubbling nor cancelable.
    bool dispatchActivityEvent(bool activating);
    bool dispatchSampleDataEvent(double position, vm::VMObject* data);
    bool dispatchHTTPStatusEvent(vm::String* type, bool bubbles, bool cancelable, int32_t status,
                                 const char* requestUrl, const char* responseUrl);
    // Redirected when the two URLs differ before their first "?"; a missing one is no redirect.
    static bool isRedirected(const char* requestUrl, const char* responseUrl);
    // "httpResponseStatus" with the response's URL and its "Name: value\r\n" header lines, through
    // the class's compiled dispatchHttpStatusEvent; what that throws is dropped with the event.
    void notifyHttpStatus(int32_t status, const char* requestUrl, const char* responseUrl, const std::string& headerLines);
    struct GestureRecord {
        enum Phase : uint32_t { kUpdate = 1, kBegin = 2, kEnd = 4, kAll = 8 };
        display::GestureDetail gesture;
        // The gesture on the stage, in twips.
        int32_t stageX = 0;
        int32_t stageY = 0;
    };
    // One event per phase bit: "begin", "update", "end", "all"; none set gives one with no phase.
    // A PressAndTapGestureEvent for "gesturePressAndTap", a TransformGestureEvent for a transform,
    // else a GestureEvent; the point in the target's pixels.
    bool dispatchGestureEvent(vm::String* type, const GestureRecord& record);
    struct PointerRecord {
        // The pointer on the stage, in twips.
        int32_t stageX = 0;
        int32_t stageY = 0;
        vm::VMObject* relatedObject = nullptr;
        bool ctrlKey = false;
        bool altKey = false;
        bool shiftKey = false;
        bool buttonDown = false;
        bool commandKey = false;
        bool controlKey = false;
        int32_t delta = 0;
        int32_t clickCount = 0;
    };
    // A MouseEvent at the pointer's point in the target's pixels, for InteractiveObjects only. A
    // related object of another security context is passed as null and flagged inaccessible.
    bool dispatchMouseEvent(vm::String* type, bool bubbles, bool cancelable, const PointerRecord& record);
    // A TouchEvent of one touch point (or the stylus) the same way; the record's click count and
    // keys are not read.
    bool dispatchTouchEvent(vm::String* type, bool bubbles, bool cancelable, const PointerRecord& record, int32_t touchPointId,
                            bool primaryTouch);

    // A bubbling FocusEvent with the related object (passed as null and flagged inaccessible when
    // it belongs to another security context) and the key code of a keyboard focus change.
    bool dispatchFocusEvent(vm::String* type, bool cancelable, vm::VMObject* related, int32_t keyCode);
    // A bubbling KeyboardEvent to an InteractiveObject; this device reports no modifier keys.
    bool dispatchKeyboardEvent(vm::String* type, bool cancelable, uint32_t charCode, uint32_t keyCode, uint32_t keyLocation);
    // A bubbling SoftKeyboardEvent to an InteractiveObject; a related object that is none is
    // passed as null.
    bool dispatchSoftKeyboardEvent(vm::String* type, bool cancelable, vm::VMObject* related, bool userTriggered);

    // --- error and status events: unheard ones are reported ---
    bool dispatchErrorEvent(vm::String* type, bool bubbles, bool cancelable, vm::String* text, int32_t errorId);
    // An AsyncErrorEvent carrying the error script threw where nobody could catch it.
    bool dispatchAsyncErrorEvent(vm::String* type, bool bubbles, bool cancelable, vm::String* text, vm::Atom error);
    bool dispatchIOErrorEvent(vm::String* type, bool bubbles, bool cancelable, int32_t errorId, vm::String* url);
    // The same for a file: a debugger sees the path after " file: ".
    bool dispatchFileIOErrorEvent(vm::String* type, bool bubbles, bool cancelable, int32_t errorId, vm::String* path);
    bool dispatchSecurityErrorEvent(int32_t errorId, vm::String* argument);
    bool dispatchSecurityErrorEvent(int32_t errorId, vm::String** arguments, int32_t count);
    bool dispatchStatusEvent(vm::String* type, bool bubbles, bool cancelable, vm::String* code, vm::String* level);
    // Offers an unheard event to the uncaught-error listeners: true when the report is to be written.
    bool reportUnhandledEvent(vm::VMObject* event);

    vm::VMObject* effectiveTarget() { return target_ ? target_ : this; }
    // The display object an object stands for; null for anything else, including script objects
    // that only implement the dispatcher interface and so have no native dispatcher half.
    DisplayObject* displayObjectOf(vm::VMObject* object);
    player::PlayerCodeContext* creatorCodeContext() const { return creatorContext_; }
    player::SecurityContext* getCreatorSecurityContext();
    uint16_t dispatchDepth() const { return dispatchDepth_; }

protected:
    // A related object of another security context than this object's is not shown to listeners.
    bool relatedObjectHidden(vm::VMObject* related);
    player::PlayerToplevel* playerToplevel() const;
    player::PlayerQvmCore* playerCore() const;
    enum class Uncatchable { report, rethrow };
    // Calls a script function the way the player calls into script: under a script entry, as code
    // of `context` (the function's own when null), with what it throws reported as uncaught. A
    // terminated script (time-out) is passed on instead when asked. False when the function threw.
    bool callScript(vm::VMObject* function, int32_t argc, vm::Atom* argv, vm::CodeContext* context = nullptr,
                    Uncatchable uncatchable = Uncatchable::report);

private:
    // An IOErrorEvent whose text a debugger sees followed by the label and where it happened.
    bool dispatchIOErrorAt(vm::String* type, bool bubbles, bool cancelable, int32_t errorId, const char* label, vm::String* where);
    ListenerList* findRegistration(vm::String* type, bool useCapture, vm::VMObject* listener, int32_t* index,
                                   bool skipPriority, int32_t priority);
    void countRegistration(vm::String* type, bool added);
    display::DisplayList* listHolder();
    void callListener(EventObject* event, vm::VMObject* function);
    // The common form of the builders: class by qualified name, the arguments after the type. The
    // arguments stay on the stack, where the collector sees them.
    // prepare, when given, sees the event between construction and dispatch. An event of the
    // user's input stamps the application object's last-input time before it goes out; once it
    // went out without a throw, the input call's handled byte is set and a render request of
    // updateAfterEvent is dropped (nothing renders for it).
    enum class Input { none, user };
    bool buildAndDispatch(const char* className, vm::String* type, std::initializer_list<vm::Atom> arguments,
                          const std::function<void(EventObject*)>& prepare = nullptr, Input input = Input::none);
    EventObject* constructEvent(const char* className, vm::String* type, std::initializer_list<vm::Atom> arguments);
    // The route of broadcasts: this dispatcher's own listeners at target, when any listens.
    // The event's target is this dispatcher unless another is given.
    bool dispatchAtTarget(const char* className, vm::String* type, std::initializer_list<vm::Atom> arguments,
                          vm::VMObject* target = nullptr);
    // What a mouse or touch event takes from its record: the point in the target's pixels and the
    // related object, null when it is hidden from the target.
    struct PointerPlace {
        vm::Atom localX;
        vm::Atom localY;
        vm::Atom related;
        bool relatedHidden;
    };
    // False when nobody listens or the target is not interactive: then no event is made.
    bool placePointer(vm::String* type, const PointerRecord& record, PointerPlace& place);
    // The event of a hidden related object says so.
    std::function<void(EventObject*)> relatedHiddenMark(bool hidden);
    // "Error #2044: Unhandled <name>:." and the particulars, written when nobody prevents it.
    void reportUnhandled(const char* name, const std::string& particulars, vm::VMObject* event);
    void reportUnheardEvent(EventObject* event);
    // A caught script exception is reported; a terminated script's goes on unwinding.
    void reportOrPassOn(player::PlayerQvmCore* core);

    vm::VMObject* target_ = nullptr;
    ListenerTable* table_ = nullptr;
    player::PlayerCodeContext* creatorContext_ = nullptr;
    uint16_t dispatchDepth_ = 0;
    bool recursionReported_ = false;
};

} // namespace api
