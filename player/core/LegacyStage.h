#pragma once

#include "legacy/natives/LegacyNativeHost.h"

#include <cstdint>
#include <string>

namespace display {
class SObject;
}

namespace legacy {
class ScriptObject;
}

namespace storage {
class SharedObjectHost;
struct SharedObjectOrigin;
}

namespace player {

class CorePlayer;
class LegacyNetworkHost;
class PlayerMicrophones;
struct KeyEventRecord;

// What first-generation script needs of the display tree beyond the nodes themselves: the
// root that the level movies hang under, movie facts of a clip, and the display tree's setters;
// the stage and platform view of the display natives.
class LegacyStage : public legacy::LegacyDisplayHost {
public:
    // The display list's root; the root clip of each level movie is its child at the level's depth.
    virtual display::SObject* displayRoot() = 0;
    // Format version of the movie the clip belongs to.
    virtual int32_t movieVersion(const display::SObject* clip) = 0;
    // Frame facts of a clip's timeline.
    virtual int32_t currentFrame(const display::SObject* clip) = 0;
    virtual int32_t frameCount(const display::SObject* clip) = 0;
    virtual int32_t framesLoaded(const display::SObject* clip) = 0;
    // The frame a label names in the clip's timeline, or -1.
    virtual int32_t findLabel(const display::SObject* clip, const char* label) = 0;
    // The display tree's numeric property setter (x, y, scale, alpha, visible, size, rotation).
    virtual void setNumericProperty(display::SObject* clip, int index, double value) = 0;
    virtual const char* movieUrl(const display::SObject* clip) = 0;
    // Moves the root movie's timeline to the frame (an index); outside a frame step the queued
    // actions then run and the view is brought up to date.
    virtual void gotoRootFrame(int32_t frame) = 0;
    // A copy of the clip (a sprite below its movie's root) at the depth of its parent timeline,
    // replacing what stood there; null when nothing was placed.
    virtual display::SObject* duplicateClip(display::SObject* clip, const std::string& name, int32_t depth) = 0;
    // A level's root clip unloads its level; any other clip leaves its parent timeline.
    virtual void removeClip(display::SObject* clip) = 0;
    // The player's capabilities onto the legacy capabilities object; false without a player.
    virtual bool fillCapabilities(legacy::ScriptObject* capabilities) { (void)capabilities; return false; }
    // The number the capabilities native answers for its method 1, held by the host context.
    virtual double capabilitiesHostNumber() { return 0; }
    // Shows or hides the pointer; true when it was visible before.
    virtual bool setPointerVisible(bool visible) { (void)visible; return true; }
    // Asks for a display update once the current event has run.
    virtual void requestUpdateAfterEvent() {}
    // System.useCodePage: text of content is in the system code page rather than UTF-8.
    virtual bool usesCodePage() { return false; }
    // Whether the player lets content script its container (the external interface).
    virtual bool scriptAccessAllowed() { return false; }
    // The store of the player's shared objects, and the origin of first-generation code that
    // calls on the object; null while the player keeps none.
    virtual storage::SharedObjectHost* sharedObjectHost(legacy::ScriptObject* caller, storage::SharedObjectOrigin& origin)
    {
        (void)caller, (void)origin;
        return nullptr;
    }
    // The player side of the XML sockets; null where content may open none.
    virtual LegacyNetworkHost* networkHost() { return nullptr; }
    // The player's microphones, made on first use; null where the player offers none.
    virtual PlayerMicrophones* microphones() { return nullptr; }
    // The player whose URL queue the loading natives use; null where content loads nothing.
    virtual CorePlayer* corePlayer() { return nullptr; }
    // The object that holds the keyboard focus, and the last key the player was given (null: none).
    virtual display::SObject* keyFocus() { return nullptr; }
    virtual const KeyEventRecord* lastKey() { return nullptr; }
    // Script moves the keyboard focus (null: none); false when it could not.
    virtual bool setKeyFocus(display::SObject* object) { (void)object; return false; }
};

}  // namespace player
