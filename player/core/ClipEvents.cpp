#include "player/core/CorePlayer.h"

#include "display/SObject.h"
#include "display/ScriptPlayer.h"
#include "display/ScriptThread.h"
#include "display/SubtreeWalk.h"
#include "player/core/FrameContent.h"

namespace player {

namespace {

constexpr uint32_t kPointerAndKeyEvents = 0x8 | 0x10 | 0x20 | 0x40 | 0x80;

// Every timeline of the subtrees, each object's own before its children's, siblings in depth order.
bool dispatchToSubtree(display::SObject* first, uint32_t event)
{
    bool handled = false;
    display::SubtreeWalk walk(first);
    while (display::SObject* object = walk.next()) {
        if (display::ScriptThread* timeline = object->ownTimeline.get())
            handled |= timeline->dispatchClipEvent(event);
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
