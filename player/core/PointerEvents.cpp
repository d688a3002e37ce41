// The player's pointer entries: the view's mouse and touch calls, handed to the display tree's
// pointer state with the player clock; and what activation does to the keyboard focus.

#include "display/DisplayList.h"
#include "display/DisplayTree.h"
#include "display/ScriptThread.h"
#include "player/core/CorePlayer.h"
#include "player/core/CorePlayerContent.h"
#include "player/core/script/PlayerQvmCore.h"

namespace player {

namespace {

// Points the player's handled byte at the caller's for one input call; calls may nest when a
// listener's work sends input of its own.
class HandledByte {
public:
    HandledByte(CorePlayer& player, bool* handled) : player_(player), outer_(player.inputHandled)
    {
        if (handled)
            *handled = false;
        player.inputHandled = handled;
    }
    ~HandledByte() { player_.inputHandled = outer_; }
    HandledByte(const HandledByte&) = delete;
    HandledByte& operator=(const HandledByte&) = delete;

private:
    CorePlayer& player_;
    bool* outer_;
};

} // namespace

bool CorePlayer::dispatchMouseEvent(display::DisplayList* list, int32_t type, int32_t x, int32_t y, int32_t clickCount, bool* handledOut)
{
    HandledByte handled(*this, handledOut);
    if (paused || !list || !list->player())
        return false;
    movieContent().pointerMoved(x, y);
    return list->player()->pointer.mouseEvent(*list, type, x, y, clickCount, clockMs());
}

bool CorePlayer::dispatchTouchEvent(display::DisplayList* list, int32_t touchId, bool primary, int32_t x, int32_t y, uint32_t phase,
                                    bool* handledOut)
{
    HandledByte handled(*this, handledOut);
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

bool CorePlayer::dispatchGestureEvent(display::DisplayList* list, const std::string& name, int32_t x, int32_t y, bool continues,
                                      const display::GestureDetail& gesture, bool* handledOut)
{
    HandledByte handled(*this, handledOut);
    if (paused || !list || !list->player())
        return false;
    display::PointerInput::GestureRecord record;
    record.name = name;
    record.x = x;
    record.y = y;
    record.continues = continues;
    record.gesture = gesture;
    return list->player()->pointer.gestureEvent(*list, record);
}

void CorePlayer::buildSupportedGestures()
{
    if ((supportedInputModes() & kGestureInputMode) && gestureNames.empty())
        gestureNames = offeredGestures();
}

std::vector<std::string> CorePlayer::offeredGestures() const
{
    return {"gestureSwipe", "gestureZoom", "gesturePan", "gestureRotate", "gestureTwoFingerTap", "gesturePressAndTap"};
}

std::vector<std::string> CorePlayer::supportedGestures()
{
    if (gestureNames.empty())
        buildSupportedGestures();
    return gestureNames;
}

void CorePlayer::setEnabledGestures(const std::vector<std::string>* names)
{
    if (!names || names->empty()) {
        gestureNames.clear();
        multitouchInputMode &= ~kGestureInputMode;
        return;
    }
    gestureNames = *names;
    multitouchInputMode |= kGestureInputMode;
}

bool CorePlayer::showMouse(bool show)
{
    const bool wasVisible = !mouseHidden;
    mouseHidden = !show;
    return wasVisible;
}

display::PointerInput* CorePlayer::pointerInput() const
{
    return movieContent_ ? &movieContent_->tree().pointer : nullptr;
}

void CorePlayer::startDrag(display::ScriptThread* movie, bool lockCenter, bool hasBounds, int32_t left, int32_t top, int32_t right,
                           int32_t bottom)
{
    display::SObject* object = movie ? movie->displayObject() : nullptr;
    if (object)
        movieContent().tree().pointer.startDrag(object, lockCenter, hasBounds, left, top, right, bottom);
}

void CorePlayer::stopDrag()
{
    if (display::PointerInput* pointer = pointerInput())
        pointer->stopDrag(!paused);
}

void CorePlayer::doDrag(display::SPOINT& point)
{
    if (display::PointerInput* pointer = pointerInput(); pointer && !paused)
        pointer->doDrag(point);
}

void CorePlayer::updateDropTarget()
{
    if (display::PointerInput* pointer = pointerInput(); pointer && !paused)
        pointer->updateDropTarget();
}

void CorePlayer::startTouchDrag(int32_t touchPointId, display::ScriptThread* movie, bool lockCenter, bool hasBounds, int32_t left,
                                int32_t top, int32_t right, int32_t bottom)
{
    display::SObject* object = movie ? movie->displayObject() : nullptr;
    if (display::PointerInput* pointer = pointerInput(); pointer && object)
        pointer->startTouchDrag(touchPointId, object, lockCenter, hasBounds, left, top, right, bottom);
}

void CorePlayer::stopTouchDrag(int32_t touchPointId)
{
    if (display::PointerInput* pointer = pointerInput())
        pointer->stopTouchDrag(touchPointId, !paused);
}

bool CorePlayer::doTouchDrag(int32_t touchPointId, display::SPOINT& point)
{
    display::PointerInput* pointer = pointerInput();
    return pointer && !paused && pointer->doTouchDrag(touchPointId, point);
}

void CorePlayer::setActive(bool active)
{
    if (!movieContent_ || quitIssued)
        return;
    enter(
        this,
        [](CorePlayer* player, void* context) {
            const bool active = *static_cast<bool*>(context);
            if (player->qvmCore_)
                player->qvmCore_->dispatchActivate(active);
            if (!active)
                player->movieContent().mainList().deactivateFocus(true);
        },
        &active);
}

void CorePlayer::windowDeactivated()
{
    constexpr int32_t kWindowFocusClearVersion = 11;
    if (movieContent_)
        movieContent().mainList().deactivateFocus(swfVersion() >= kWindowFocusClearVersion);
}

void CorePlayer::globalToLocal(const display::SObject& object, display::SPOINT& point, bool includeStage)
{
    display::PointerInput::globalToLocal(object, point, includeStage);
}

} // namespace player
