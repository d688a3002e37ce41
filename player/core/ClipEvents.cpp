#include "player/core/CorePlayer.h"

#include "display/SObject.h"
#include "display/ScriptPlayer.h"
#include "display/ScriptThread.h"
#include "player/core/FrameContent.h"

namespace player {

namespace {

constexpr uint32_t kPointerAndKeyEvents = 0x8 | 0x10 | 0x20 | 0x40 | 0x80;

// Every timeline of the subtree, its own object first, then the children in depth order.
bool dispatchToSubtree(display::SObject* object, uint32_t event)
{
    bool handled = false;
    for (; object; object = object->nextSibling) {
        if (display::ScriptThread* timeline = object->ownTimeline.get())
            handled |= timeline->dispatchClipEvent(event);
        handled |= dispatchToSubtree(object->firstChild, event);
    }
    return handled;
}

} // namespace

bool CorePlayer::dispatchClipEvent(uint32_t event, bool runNow)
{
    const bool restricted = settingsDialogActive && (event & kPointerAndKeyEvents);
    bool handled = false;
    for (display::ScriptPlayer* movie = levels; movie; movie = movie->nextLevel) {
        if (restricted && !isTrustedMovie(movie))
            continue;
        display::SObject* root = movie->displayObject();
        if (!root)
            continue;
        handled |= movie->dispatchClipEvent(event);
        handled |= dispatchToSubtree(root->firstChild, event);
    }
    if (handled && runNow) {
        if (frameContent)
            frameContent->runFrameActions();
        updateAfterEventRequested = false;
    }
    return handled;
}

} // namespace player
