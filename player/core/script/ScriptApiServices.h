#pragma once

#include "display/DisplayEvents.h"
#include "vm/core/Atom.h"

#include <cstdint>
#include <string>

namespace display {
class DisplayList;
class SCharacter;
class SObject;
class ScriptDisplayObject;
class ScriptPlayer;
struct PlacementRecord;
}

namespace vm {
class Exception;
class String;
class VMObject;
}

namespace api {
class PlatformShaderSupport;
class ShaderJobManager;
}

namespace player {

class PlayerToplevel;

// What the player's script core needs of the script API natives (display objects, events,
// loading, the stage). Operations that run script may throw script exceptions; the core calls
// them inside its own protected regions.
class ScriptApiServices {
public:
    virtual ~ScriptApiServices() = default;

    // Movies of one security domain share a key, and with it one toplevel.
    virtual const void* securityDomainOf(display::ScriptPlayer* movie) = 0;
    // The movie a display node belongs to, and whether it is the player's main movie.
    virtual display::ScriptPlayer* movieOf(display::SObject* node) = 0;
    virtual bool isRootMovie(display::ScriptPlayer* movie) = 0;
    // The node is the root object of its movie's main timeline.
    virtual bool isMovieRoot(display::SObject* node) = 0;
    // The Stage object of the movie's window, built under the toplevel.
    virtual vm::VMObject* constructStage(PlayerToplevel* toplevel, display::ScriptPlayer* movie) = 0;
    // The script object of a placed node (its linked class, else the default class of its kind);
    // null when the node's kind has no script class.
    virtual display::ScriptDisplayObject* constructDisplayObject(PlayerToplevel* toplevel, display::SObject* node) = 0;
    // The node goes away: its script object lets go of it. With no node, the core goes and every
    // node's script object lets go of its node.
    virtual void forgetNode(display::SObject* node) = 0;
    // The parent's public property of the child's instance name becomes the child's object.
    virtual void publishInstanceName(display::SObject* parent, display::SObject* child) = 0;
    // The child leaves: the parent's property of its name, while it is the child's object, is null.
    virtual void withdrawInstanceName(display::SObject* parent, display::SObject* child) { (void)parent, (void)child; }
    // Frame scripts of a clip's current frame.
    virtual bool hasFrameScript(display::SObject* clip) = 0;
    virtual void runFrameScript(display::SObject* clip) = 0;
    // The movie root's "init", or the Loader's content hand-over for a loaded movie.
    virtual void completeMovieRoot(display::SObject* root) = 0;
    // The class name's character kind check is the core's; this finds and records the class.
    virtual bool bindClass(PlayerToplevel* toplevel, display::ScriptPlayer* movie, display::SCharacter* character,
                           const std::string& className) = 0;
    virtual display::SCharacter* resolveClassSymbol(display::ScriptPlayer* movie, const std::string& className) = 0;
    virtual display::SCharacter* findScriptFont(const std::string& key, bool font4Table) = 0;
    virtual void decodePlacementMetadata(PlayerToplevel* toplevel, display::PlacementRecord& placement,
                                         const uint8_t* bytes, int32_t length) = 0;

    // The player's shader job workers, made on first request; null where the services run none.
    virtual api::ShaderJobManager* shaderJobs() { return nullptr; }
    // What the platform makes of shader byte code; null where the services make nothing of it.
    virtual api::PlatformShaderSupport* shaderSupport() { return nullptr; }

    // The LoaderInfo of a movie, made on first request; null where movies have none.
    virtual vm::VMObject* loaderInfoOf(display::ScriptPlayer*) { return nullptr; }

    // A FrameLabel object whose clip lives and stands on the label's frame.
    virtual bool isCurrentFrameLabel(vm::VMObject* label) = 0;
    // A plain event (no bubbling, not cancelable) to one dispatcher.
    virtual void dispatchEvent(vm::VMObject* target, vm::String* type) = 0;
    // An event of the display tree or of pointer input to the script object of a node: mouse
    // types ("mouseDown", "click", ...) travel as MouseEvents, touch and stylus types as
    // TouchEvents, at the pointer's stage point (twips), with what else the detail carries.
    virtual void dispatchDisplayEvent(display::SObject* target, const char* type, bool bubbles, int32_t stageX, int32_t stageY,
                                      const display::PointerEventDetail& detail) = 0;
    // To the script objects of the node and of everything below it, parents first.
    virtual void dispatchDisplayEventToSubtree(display::SObject* root, const char* type) = 0;
    // A FocusEvent ("focusIn", "focusOut", "keyFocusChange", "mouseFocusChange") to the node's
    // script object, bubbling, with the related node's script object; true when a listener
    // cancelled a cancelable one.
    virtual bool dispatchFocusEvent(display::SObject* target, const char* type, display::SObject* related, bool cancelable,
                                    int32_t keyCode)
    {
        (void)related, (void)cancelable, (void)keyCode;
        dispatchDisplayEvent(target, type, true, 0, 0, {});
        return false;
    }
    // Key input to the node's script object, bubbling, each answering true when a listener
    // cancelled it: a KeyboardEvent ("keyDown" cancelable, "keyUp" not); an edit command ("clear",
    // "cut", "copy", "paste", "selectAll"), cancelable; typed text as a cancelable "textInput".
    // Services without script input hear none of it.
    virtual bool dispatchKeyboardEvent(display::SObject* target, const char* type, bool cancelable, int32_t charCode, int32_t keyCode,
                                       int32_t keyLocation)
    {
        (void)target, (void)type, (void)cancelable, (void)charCode, (void)keyCode, (void)keyLocation;
        return false;
    }
    virtual bool dispatchEditEvent(display::SObject* target, const char* type)
    {
        (void)target, (void)type;
        return false;
    }
    virtual bool dispatchTextInputEvent(display::SObject* target, const std::u16string& text)
    {
        (void)target, (void)text;
        return false;
    }
    // A SoftKeyboardEvent to the node's script object, bubbling, after the stage of the node took
    // the area (pixels) as its softKeyboardRect; true when a listener cancelled a cancelable one.
    virtual bool dispatchSoftKeyboardEvent(display::SObject* target, const char* type, bool cancelable, display::SObject* related,
                                           bool userTriggered, const display::SRECT& area)
    {
        (void)target, (void)type, (void)cancelable, (void)related, (void)userTriggered, (void)area;
        return false;
    }
    // A text field's "change" (a plain event) or "link" (a TextEvent with the text), bubbling.
    virtual void dispatchTextFieldEvent(display::SObject* field, const char* type, const std::u16string& text)
    {
        (void)field, (void)type, (void)text;
    }
    virtual void dispatchThrottleEvent(vm::VMObject* target, vm::String* state, double frameRate) = 0;
    // A FullScreenEvent "fullScreen" (no bubbling, not cancelable) with its two flags.
    virtual void dispatchFullScreenEvent(vm::VMObject* stage, bool fullScreen, bool interactive) = 0;
    // A StageOrientationEvent at the stage; true when a listener cancelled a cancelable one.
    virtual bool dispatchStageOrientationEvent(vm::VMObject* stage, vm::String* type, bool cancelable, vm::String* before,
                                               vm::String* after) = 0;
    // A plain "allComplete" event to the listener, its target the given object.
    virtual void dispatchAllComplete(vm::VMObject* listener, vm::VMObject* target) = 0;
    // The dispatcher is a display object on a stage.
    virtual bool isOnStage(vm::VMObject* dispatcher) = 0;
    // The movie of a broadcast listener that is a display object; null for other dispatchers.
    virtual display::ScriptPlayer* movieOfDispatcher(vm::VMObject* dispatcher)
    {
        (void)dispatcher;
        return nullptr;
    }
    // An "uncaughtError" event through the movie's uncaught-error dispatcher; true when a
    // listener prevented its default action.
    virtual bool dispatchUncaughtError(PlayerToplevel* toplevel, vm::Atom thrown) = 0;
    // The debugger-mode alert of a block of plain byte code, which is never loaded.
    virtual void showUncompiledScriptAlert() = 0;
    // A complete console line.
    virtual void traceLine(const std::string& line) = 0;
    // The device's network changed: the application object's registered handler runs.
    virtual void networkChanged() {}
    // The player paused (true) or resumed: its connections read nothing meanwhile.
    virtual void playerPaused(bool paused) { (void)paused; }
    // Once a frame: the stage sends the stage-video availability report a new listener waits for.
    virtual void sendVideoAvailability(vm::VMObject* stage) { (void)stage; }
    // A VideoEvent "renderState" to a video object's script object, with the codec text or none.
    virtual void dispatchVideoRenderState(display::SObject* video, const char* status, const std::string* codecInfo)
    {
        (void)video, (void)status, (void)codecInfo;
    }
};

} // namespace player
