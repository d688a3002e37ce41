// The player's pointer entries: the view's mouse and touch calls, handed to the display tree's
// pointer state with the player clock.

#include "display/DisplayList.h"
#include "display/DisplayTree.h"
#include "player/core/CorePlayer.h"
#include "player/core/CorePlayerContent.h"

namespace player {

bool CorePlayer::dispatchMouseEvent(display::DisplayList* list, int32_t type, int32_t x, int32_t y, int32_t clickCount, bool* handledOut)
{
    if (handledOut)
        *handledOut = false;
    if (paused || !list || !list->player())
        return false;
    movieContent().pointerMoved(x, y);
    return list->player()->pointer.mouseEvent(*list, type, x, y, clickCount, clockMs());
}

bool CorePlayer::dispatchTouchEvent(display::DisplayList* list, int32_t touchId, bool primary, int32_t x, int32_t y, uint32_t phase,
                                    bool* handledOut)
{
    if (handledOut)
        *handledOut = false;
    if (paused || !list || !list->player())
        return false;
    if (primary)
        movieContent().pointerMoved(x, y);
    display::PointerInput::TouchRecord record;
    record.id = touchId;
    record.primary = primary;
    record.x = x;
    record.y = y;
    record.phase = phase;
    return list->player()->pointer.touchEvent(*list, record);
}

} // namespace player
