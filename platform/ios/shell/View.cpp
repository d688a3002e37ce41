#include "platform/ios/shell/View.h"

#include "display/DisplayList.h"
#include "display/EditTextView.h"
#include "display/PointerInput.h"
#include "display/SCharacter.h"
#include "display/ScriptObjectQueries.h"
#include "display/SObject.h"
#include "display/ScriptPlayer.h"
#include "platform/host/core/Utf8.h"
#include "platform/ios/shell/CTPlayer.h"
#include "platform/ios/shell/ViewClient.h"
#include "platform/ios/shell/ViewDisplayContext.h"
#include "player/KeyEventRecord.h"
#include "player/core/CTGlobals.h"
#include "player/core/script/PlayerSystemServices.h"

#include <algorithm>

namespace platform::coreplayer {

namespace {

enum KeyKind : int32_t {
    kKeyDelete = 6, kKeyClear = 7, kKeyBackspace = 8, kKeyCut = 9, kKeyCopy = 10, kKeyPaste = 11, kKeySelectAll = 12,
    kKeyEnter = 13, kKeyTab = 18, kKeyEscape = 19, kKeySpace = 32, kKeyMenu = 77, kKeyBack = 81,
};

// The character code script sees with a key event.
int32_t charCodeOf(const player::KeyEventRecord& record)
{
    if (!record.isSpecialKey)
        return record.keyOrChar;
    switch (record.keyOrChar) {
    case kKeyDelete: return 127;
    case kKeyBackspace:
    case kKeyEnter:
    case kKeySpace: return record.keyOrChar;
    case kKeyTab: return 9;
    case kKeyEscape: return 27;
    default: return 0;
    }
}

// The record's modifier flag: a key with it is never sent as text.
bool hasModifier(const player::KeyEventRecord& record)
{
    return record.flags[3] != 0;
}

bool rectContains(const display::SRECT& rect, int32_t x, int32_t y)
{
    return !rect.isEmpty() && x >= rect.xmin && x <= rect.xmax && y >= rect.ymin && y <= rect.ymax;
}

display::EditTextView* editTextOf(display::SObject* object)
{
    return object && object->kind == display::SCharacter::EditText ? object->aux().editText : nullptr;
}

// Links whose URL begins with this hand the rest to script as a "link" event.
constexpr std::string_view kEventScheme = "event:";

} // namespace

View::View(CTPlayer* player, display::DisplayList* list)
    : player_(player), displayList_(list), client_(std::make_unique<ViewClient>(this))
{
    if (player_)
        renderMode_ = uint32_t(player_->renderMode);
}

View::~View()
{
    *alive_ = nullptr;
    destroyDisplay();
    setStage3D(0, nullptr);
    destroyStageVideos();
}

void View::setClient(std::unique_ptr<ViewClient> client)
{
    client_ = std::move(client);
    supportedOrientations_.reset();
    supportedOrientationsAsked_ = false;
}

bool View::stopped() const
{
    return !player_ || player_->destroying;
}

bool View::quitting() const
{
    return player_ && player_->quitIssued;
}

void View::gpuNotice()
{
    if (displayContext_ && displayContext_->hasGPURenderer())
        displayContext_->makeContextCurrent();
}

bool View::hook(bool (EventListener::*call)(View&, const display::SPOINT&), const display::SPOINT& point)
{
    // A hook may remove itself or others: the list is read again after every call.
    for (size_t i = 0; i < listeners_.size(); ++i) {
        if ((listeners_[i]->*call)(*this, point))
            return true;
    }
    return false;
}

void View::addEventListener(EventListener* listener)
{
    listeners_.push_back(listener);
}

void View::removeEventListener(EventListener* listener)
{
    std::erase(listeners_, listener);
}

bool View::clipEvents(uint32_t mask)
{
    return player_->dispatchClipEvent(mask, true);
}

bool View::broadcast(const char* object, const char* method)
{
    return scriptEvents_ && scriptEvents_->broadcast(object, method);
}

bool View::dispatchMouse(int32_t kind, int32_t x, int32_t y, int32_t clickCount)
{
    bool handled = false;
    const bool dispatched = player_->dispatchMouseEvent(displayList_, kind, x, y, clickCount, &handled);
    return dispatched || handled;
}

void View::moveDrag(int32_t x, int32_t y)
{
    display::PointerInput* pointer = player_->pointerInput();
    if (!pointer || !pointer->drag.target)
        return;
    const int32_t scale = displayList_->pixelScale();
    display::SPOINT point {x * scale, y * scale};
    player_->doDrag(point);
}

bool View::pointInClient(int32_t x, int32_t y)
{
    display::SRECT client;
    getClientRect(client);
    return rectContains(client, x, y);
}

bool View::onMouseMove(int32_t x, int32_t y, bool force)
{
    if (hook(&EventListener::onMouseMove, {x, y}))
        return false;
    if (stopped() || player_->debuggerHold || quitting())
        return false;
    if (!force && x == player_->lastMouseX && y == player_->lastMouseY)
        return false;
    if (!player_->movieStarted)
        return false;
    player_->lastMouseX = x;
    player_->lastMouseY = y;
    player_->mouseDisplayList = displayList_;
    const bool inside = pointInClient(x, y);
    gpuNotice();
    bool result = false;
    // Old content, or a pointer moving with no button down, hears moves over the view only.
    if (inside || (player_->swfVersion() >= 6 && player::CTGlobals::mouseDown))
        result = clipEvents(kClipMouseMove);
    result = broadcast("Mouse", "onMouseMove") || result;
    if (inside && player_->pointerInput() && player_->pointerInput()->drag.target) {
        moveDrag(x, y);
        result = true;
    }
    if (display::SObject* field = displayList_->activeTextField()) {
        if (displayList_->trackTextSelection(field, {x, y}, player::CTGlobals::mouseDown ? 2 : 0)) {
            client_->onEditTextSelectionChanged();
            dispatchMouse(kMouseMove, x, y, 0);
            return true;
        }
    }
    if (player_->panning) {
        pan(x, y);
        result = true;
    } else {
        result = trackButtons({x, y}, player_->trackingButtonDown, 0) || result;
    }
    return dispatchMouse(kMouseMove, x, y, 0) || result;
}

void View::pan(int32_t x, int32_t y)
{
    display::DisplayList& list = *displayList_;
    display::MATRIX inverse;
    if (!list.stageMatrix().invert(inverse, list.stageMatrix().isFloat()))
        return;
    // The stage matrix maps twips to device units, the pixel scale of the view's pixels.
    const int32_t scale = list.pixelScale();
    const display::SRECT frame {0, player_->rootMovieWidth * 20, 0, player_->rootMovieHeight * 20};
    const display::SRECT device = list.stageMatrix().transformRect(frame);
    const display::SRECT stage {device.xmin / scale, device.xmax / scale, device.ymin / scale, device.ymax / scale};
    display::SRECT client;
    getClientRect(client);
    int32_t dx = player_->panOrigin.x - x;
    int32_t dy = player_->panOrigin.y - y;
    if (!client.isEmpty()) {
        dx = std::clamp(dx, std::min(stage.xmin - client.xmin, 0), std::max(stage.xmax - client.xmax, 0));
        dy = std::clamp(dy, std::min(stage.ymin - client.ymin, 0), std::max(stage.ymax - client.ymax, 0));
        client = {(client.xmin + dx) * scale, (client.xmax + dx) * scale, (client.ymin + dy) * scale, (client.ymax + dy) * scale};
    }
    list.zoomRect = inverse.transformRect(client);
    player_->recalcStageLayout(&list, 1);
    player_->panOrigin = {x, y};
}

bool View::onMouseDown(int32_t x, int32_t y, int32_t clickCount)
{
    bool result = false;
    CTPlayer::runEntry(player_, [&] {
        if (quitting() || hook(&EventListener::onMouseDown, {x, y}) || stopped())
            return;
        const display::SPOINT point = isMouseLocked() ? display::SPOINT {0, 0} : display::SPOINT {x, y};
        if (!player_->debuggerHold) {
            player_->buttonDown = true;
            player_->trackingButtonDown = true;
            if (player_->movieStarted) {
                gpuNotice();
                result = clipEvents(kClipMouseDown);
                result = broadcast("Mouse", "onMouseDown") || result;
                result = trackButtons(point, true, clickCount) || result;
                result = dispatchMouse(kMouseDown, point.x, point.y, clickCount) || result;
            }
            // Pressing on nothing drags a zoomed stage.
            if (!displayList_->mouseButton && !displayList_->textSelecting && !displayList_->zoomRect.isEmpty()) {
                player_->panOrigin = point;
                player_->panning = true;
                client_->captureMouse();
            }
        }
        player::CTGlobals::mouseDown = true;
    });
    return result;
}

bool View::onMouseUp(int32_t x, int32_t y, int32_t clickCount)
{
    if (quitting())
        return false;
    bool result = false;
    CTPlayer::runEntry(player_, [&] {
        client_->releaseMouse();
        if (hook(&EventListener::onMouseUp, {x, y}) || stopped())
            return;
        const display::SPOINT point = isMouseLocked() ? display::SPOINT {0, 0} : display::SPOINT {x, y};
        player_->handlingUserEvent = true;
        gpuNotice();
        if (player_->buttonDown) {
            player_->buttonDown = false;
            player_->trackingButtonDown = false;
            if (player_->movieStarted) {
                result = clipEvents(kClipMouseUp);
                result = broadcast("Mouse", "onMouseUp") || result;
                moveDrag(point.x, point.y);
                display::SObject* hit = displayList_->hitTestPointer(point, 0);
                display::SObject* active = displayList_->activeTextField();
                if (active && displayList_->trackTextSelection(active, point, 0)) {
                    client_->onEditTextSelectionChanged();
                    showSoftKeyboardForTextField(active);
                    result = true;
                    dispatchMouse(kMouseUp, point.x, point.y, clickCount);
                } else if (player_->panning) {
                    player_->panning = false;
                    result = dispatchMouse(kMouseUp, point.x, point.y, clickCount) || result;
                } else {
                    result = trackButtons(point, false, clickCount) || result;
                    followLink(hit, point);
                    result = dispatchMouse(kMouseUp, point.x, point.y, clickCount) || result;
                    softKeyboardAfterMouseUp(active, hit);
                }
                pressedLinkField_ = nullptr;
            }
        }
        player::CTGlobals::mouseDown = false;
        player_->handlingUserEvent = false;
    });
    return result;
}

bool View::onDoubleClick(int32_t x, int32_t y, int32_t clickCount)
{
    bool result = false;
    CTPlayer::runEntry(player_, [&] {
        if (quitting())
            return;
        client_->releaseMouse();
        if (stopped())
            return;
        player_->handlingUserEvent = true;
        gpuNotice();
        if (player_->movieStarted) {
            moveDrag(x, y);
            display::SObject* hit = displayList_->hitTestPointer({x, y}, 0);
            display::SObject* active = displayList_->activeTextField();
            display::SPOINT local;
            if (active && editTextOf(hit) && displayList_->objectPoint(*active, {x, y}, local)) {
                if (active->aux().editText->selectable() && active->aux().editText->selectWordAt(local)) {
                    active->modified(display::SObject::Changed);
                    client_->onEditTextSelectionChanged();
                    if (clickCount == 2)
                        dispatchMouse(kDoubleClick, x, y, 2);
                    result = true;
                }
            } else if (clickCount == 2) {
                result = dispatchMouse(kDoubleClick, x, y, 2);
            }
        }
        player::CTGlobals::mouseDown = false;
        player_->handlingUserEvent = false;
    });
    return result;
}

bool View::trackButtons(const display::SPOINT& point, bool isDown, int32_t clickCount)
{
    (void)clickCount;
    if (stopped())
        return false;
    display::DisplayList& list = *displayList_;
    // Pressing: the mouse-down's own tracking, before the platform marks the button down.
    const bool pressing = isDown && !player::CTGlobals::mouseDown;
    display::SObject* hit = list.hitTestPointer(point, 0);
    const int32_t textCursorBefore = list.textCursor;
    bool result = false;
    if (editTextOf(hit)) {
        if (!trackTextField(hit, point, isDown, pressing))
            return false;
        // A press on text lets go of the button the pointer was over.
        if (pressing && player_->swfVersion() >= 9 && hit->displayList() == &list && list.mouseButton && list.mouseButton != hit &&
            list.trackButton(nullptr, isDown, 0).handled) {
            player_->setCursor(computeCursor());
            result = true;
        }
        hit = nullptr;
    } else {
        list.textCursor = display::DisplayList::TextCursorNone;
        const bool vetoed = pressing && player_->swfVersion() >= 9 && list.focusChangeCancelled(hit, 1, 0);
        // A press anywhere else takes the text focus away, unless script keeps it.
        if (pressing && list.activeTextField() && !vetoed)
            list.setTextFocus(nullptr, true);
        if (pressing && !vetoed && pressFocuses(hit))
            result = true;
    }
    if (list.textCursor != textCursorBefore)
        textCursorChanged(textCursorBefore);
    const display::SObject* before = list.mouseButton;
    const int32_t stateBefore = list.mouseTrack.state;
    const bool handled = list.trackButton(hit, isDown, 0).handled;
    if (handled && (list.mouseButton != before || list.mouseTrack.state != stateBefore)) {
        if (!isMouseLocked() && client_->wantsCursorUpdates())
            player_->setCursor(computeCursor());
        if (list.mouseButton && isDown)
            client_->captureMouse();
        else
            client_->releaseMouse();
        result = true;
    }
    const int32_t scale = list.pixelScale();
    const display::SPOINT scaled {point.x * scale, point.y * scale};
    if (player_->swfVersion() <= 5 && list.rootMovie && !rectContains(list.rootMovie->frameRect(), scaled.x, scaled.y)) {
        player_->mouseButtonState = -1;
        return result;
    }
    player_->mouseButtonState = isDown ? 1 : 0;
    player_->lastMouseX = point.x;
    player_->lastMouseY = point.y;
    player_->mouseDisplayList = displayList_;
    return result;
}

bool View::pressFocuses(display::SObject* hit)
{
    display::DisplayList& list = *displayList_;
    const bool script3 = hit && player_->swfVersion() >= 10 ? hit->isScriptVmContent() : list.rootMovie && list.rootMovie->isQS3();
    if (!script3)
        return false;
    bool childrenTab = true;
    for (const display::SObject* parent = hit ? hit->parent : nullptr; parent && childrenTab; parent = parent->parent) {
        display::ScriptObjectQueries* queries = parent->scriptQueries();
        childrenTab = !queries || queries->legacyBoolProperty(*parent, "tabChildren", true);
    }
    list.setFocus(nullptr, display::DisplayList::FocusByKeyboard);
    if (!childrenTab || !hit || !hit->isTabEnabled(nullptr))
        return false;
    list.setFocus(hit, display::DisplayList::FocusByKeyboard);
    // A finger's focus shows no rectangle: only the keyboard's moves draw it.
    list.clearFocusRect();
    return true;
}

bool View::trackTextField(display::SObject* field, const display::SPOINT& point, bool isDown, bool pressing)
{
    display::DisplayList& list = *displayList_;
    display::EditTextView& text = *field->aux().editText;
    display::SPOINT local;
    const bool mapped = list.objectPoint(*field, point, local);
    std::string url, target;
    const bool onLink = mapped && text.hasLinks() && text.linkAt(local, url, target);
    if (!isDown) {
        client_->releaseMouse();
    } else {
        if (player_->swfVersion() >= 9 && list.focusChangeCancelled(field, 1, 0))
            return false;
        if (onLink) {
            list.setTextFocus(field, true);
            if (pressing) {
                pressedLinkField_ = field;
                pressedLink_ = url;
            }
        } else {
            client_->captureMouse();
            if (pressing && field != list.activeTextField())
                list.setTextFocus(field, true);
            if (pressing && list.activeTextField() == field && list.trackTextSelection(field, point, 1))
                client_->onEditTextSelectionChanged();
        }
    }
    // The script may have removed the field while it heard of the focus.
    if (field->displayList() != &list)
        list.textCursor = display::DisplayList::TextCursorNone;
    else if (onLink)
        list.textCursor = display::DisplayList::TextCursorLink;
    else
        list.textCursor = text.selectable() ? display::DisplayList::TextCursorBeam : display::DisplayList::TextCursorNone;
    return true;
}

void View::textCursorChanged(int32_t)
{
    if (wantsCursorUpdate())
        player_->setCursor(computeCursor());
    else
        computeCursor();
}

void View::followLink(display::SObject* hit, const display::SPOINT& point)
{
    if (!hit || hit != pressedLinkField_ || !editTextOf(hit))
        return;
    display::SPOINT local;
    std::string url, target;
    if (!displayList_->objectPoint(*hit, point, local) || !hit->aux().editText->linkAt(local, url, target) || url != pressedLink_)
        return;
    if (url.size() >= kEventScheme.size() && std::equal(kEventScheme.begin(), kEventScheme.end(), url.begin(), [](char a, char b) {
            return a == (b >= 'A' && b <= 'Z' ? char(b - 'A' + 'a') : b);
        })) {
        if (scriptEvents_)
            scriptEvents_->textFieldEvent(hit, "link", host::utf8ToUtf16(std::string_view(url).substr(kEventScheme.size())));
        return;
    }
    player::NavigationRequest navigation;
    navigation.url = url;
    navigation.window = target;
    // The link acts for the content that wrote it.
    navigation.requester = player_->systemServices ? player_->systemServices->securityContextOf(hit->character ? hit->character->movie : nullptr)
                                                   : nullptr;
    player_->addNavigationRequest(navigation);
}

bool View::showSoftKeyboardForTextField(display::SObject* field)
{
    display::EditTextView* text = editTextOf(field);
    if (!text || !text->takesInput())
        return false;
    return client_->showSoftKeyboard(true);
}

void View::hideSoftKeyboard()
{
    client_->hideSoftKeyboard();
    player_->softKeyboardHidePending = false;
}

bool View::needsSoftKeyboard(const display::SObject* object)
{
    display::ScriptObjectQueries* queries = object && object->scriptObject() ? object->scriptQueries() : nullptr;
    return queries && (queries->interactiveFlags(*object) & display::ScriptObjectQueries::NeedsSoftKeyboard);
}

void View::softKeyboardAfterMouseUp(display::SObject* activeBefore, display::SObject* hit)
{
    if (!client_->supportsSoftKeyboard())
        return;
    display::EditTextView* text = editTextOf(activeBefore);
    if (!text || !text->takesInput()) {
        // With no field to type into, only an object that asks for the keyboard and is under the
        // finger keeps it up.
        display::SObject* focused = displayList_->focusedObject();
        if (!needsSoftKeyboard(focused) || hit != focused) {
            hideSoftKeyboard();
            return;
        }
        client_->showSoftKeyboard(true);
    } else if (hit == activeBefore && hit == displayList_->activeTextField()) {
        showSoftKeyboardForTextField(hit);
    } else if (displayList_->activeTextField() != activeBefore) {
        hideSoftKeyboard();
    }
    if (player_->softKeyboardHidePending)
        hideSoftKeyboard();
}

bool View::softKeyboardTargetNeedsKeyboard() const
{
    return needsSoftKeyboard(softKeyboardTarget_);
}

bool View::dispatchSoftKeyboardEvent(int32_t kind, int32_t x, int32_t y, int32_t width, int32_t height, bool userTriggered)
{
    const display::SRECT none {0, 0, 0, 0};
    display::SObject* focused = displayList_->focusedObject();
    if (kind == kSoftKeyboardDeactivate && softKeyboardTargetNeedsKeyboard()) {
        const bool result =
            scriptEvents_ && scriptEvents_->softKeyboardEvent(softKeyboardTarget_, "softKeyboardDeactivate", false, focused, userTriggered, none);
        softKeyboardTarget_ = nullptr;
        return result;
    }
    if (!focused || !focused->scriptObject() || !scriptEvents_)
        return false;
    switch (kind) {
    case kSoftKeyboardActivate:
        return scriptEvents_->softKeyboardEvent(focused, "softKeyboardActivate", false, softKeyboardTarget_, userTriggered,
                                                display::SRECT {x, x + width, y, y + height});
    case kSoftKeyboardActivating:
        return scriptEvents_->softKeyboardEvent(focused, "softKeyboardActivating", true, softKeyboardTarget_, userTriggered, none);
    default:
        return false;
    }
}

bool View::onSoftKeyboardHidden()
{
    display::SObject* focused = displayList_->focusedObject();
    if (!focused || !focused->scriptObject() || !scriptEvents_)
        return false;
    return scriptEvents_->softKeyboardEvent(focused, "softKeyboardDeactivate", false, focused, true, display::SRECT {0, 0, 0, 0});
}

void View::objectDestroyed(display::SObject* object)
{
    if (object == softKeyboardTarget_)
        softKeyboardTarget_ = nullptr;
    if (object == pressedLinkField_)
        pressedLinkField_ = nullptr;
}

int32_t View::computeCursor()
{
    const bool hidden = player_->mouseHidden || isMouseLocked();
    if (player_->cursorOverride != 0) {
        cursor_ = hidden ? kCursorNone : player_->cursorOverride;
        return cursor_;
    }
    if (hidden)
        cursor_ = kCursorNone;
    else if (const display::SObject* button = displayList_->mouseButton)
        cursor_ = showsHand(*button) ? kCursorHand : kCursorArrow;
    else
        cursor_ = displayList_->zoomRect.isEmpty() ? kCursorArrow : kCursorPanHand;
    switch (displayList_->textCursor) {
    case display::DisplayList::TextCursorLink:
        cursor_ = kCursorHand;
        break;
    case display::DisplayList::TextCursorBeam:
        // Text cannot be typed into in full screen without interaction.
        cursor_ = client_->isFullScreen() && !client_->isFullScreenInteractive() ? kCursorArrow : kCursorIBeam;
        break;
    default:
        break;
    }
    return cursor_;
}

bool View::showsHand(const display::SObject& button)
{
    bool acts = button.kind == display::SCharacter::Button || button.hasButtonHandlers();
    const display::ScriptPlayer* movie = button.character ? button.character->movie : button.timeline ? button.timeline->movie() : nullptr;
    if (!acts && movie && movie->isQS3()) {
        for (const display::SObject* parent = button.parent; parent && !acts; parent = parent->parent) {
            display::ScriptObjectQueries* queries = parent->scriptQueries();
            acts = queries && (queries->interactiveFlags(*parent) & display::ScriptObjectQueries::ButtonMode);
        }
    }
    if (!acts)
        return false;
    display::ScriptObjectQueries* queries = button.scriptQueries();
    return !queries || queries->legacyBoolProperty(button, "useHandCursor", true);
}

bool View::isMouseLocked()
{
    if (client_->isFullScreen() && player_->fullScreenInteractionAllowed() && player_->modalDepth < 1)
        return mouseLocked_;
    setMouseLock(false);
    return false;
}

void View::setMouseLock(bool locked)
{
    const bool allowed = client_->isFullScreen() && player_->fullScreenInteractionAllowed() && player_->modalDepth < 1;
    locked = locked && allowed;
    if (locked == mouseLocked_)
        return;
    mouseLocked_ = locked;
    player_->setMouseLock(locked);
    player_->setCursor(computeCursor());
}

bool View::wantsCursorUpdate()
{
    return !isMouseLocked() && client_->wantsCursorUpdates();
}

bool View::onTouch(const TouchEventData& record)
{
    using display::PointerInput;
    const uint32_t bits = record.stage;
    if (!(bits & 0x3F))
        return false;
    const bool move = bits == PointerInput::PhaseMove;
    if (stopped() || (move && player_->debuggerHold) || quitting() || !player_->movieStarted)
        return false;
    gpuNotice();
    const int32_t x = int32_t(record.x), y = int32_t(record.y);
    const int32_t scale = displayList_->pixelScale();
    display::SPOINT point {x * scale, y * scale};
    bool result = false;
    if (bits & PointerInput::PhaseEnd) {
        if (player_->pointerInput() && player_->pointerInput()->drag.target)
            player_->doTouchDrag(record.id, point);
    } else if (move && pointInClient(x, y)) {
        result = player_->doTouchDrag(record.id, point);
    }
    // A new finger carries begin and move: the pointer state takes it as a begin.
    const uint32_t phase = bits == (PointerInput::PhaseBegin | PointerInput::PhaseMove) ? uint32_t(PointerInput::PhaseBegin) : bits;
    bool handled = false;
    result = player_->dispatchTouchEvent(displayList_, record.id, record.primaryPoint, x, y, phase, &handled) || handled || result;
    if (bits & (PointerInput::PhaseBegin | PointerInput::PhaseEnd))
        client_->releaseMouse();
    return result;
}

bool View::onGesture(const GestureEventData& record)
{
    if (quitting() || stopped() || !player_->movieStarted)
        return false;
    gpuNotice();
    const bool continues = record.phase == GestureEventData::kUpdate || record.phase == GestureEventData::kEnd;
    display::GestureDetail gesture;
    gesture.phases = record.phase;
    gesture.transform = record.transform;
    gesture.scaleX = record.scaleX;
    gesture.scaleY = record.scaleY;
    gesture.rotation = record.rotation;
    gesture.offsetX = record.offsetX;
    gesture.offsetY = record.offsetY;
    bool handled = false;
    const bool result =
        player_->dispatchGestureEvent(displayList_, record.type, record.localX, record.localY, continues, gesture, &handled) || handled;
    client_->releaseMouse();
    return result;
}

display::SObject* View::keyTarget() const
{
    display::SObject* focused = displayList_->focusedObject();
    return focused ? focused : displayList_->root();
}

bool View::dispatchKey(const player::KeyEventRecord& record, const char* type, bool cancelable)
{
    if (!scriptEvents_)
        return false;
    player::KeyEventRecord copy = record;
    return scriptEvents_->keyboardEvent(keyTarget(), type, cancelable, charCodeOf(record), player::keyCodeOf(copy), keyDownLocation_);
}

bool View::onKeyDown(const player::KeyEventRecord& record, bool* outHandled)
{
    if (outHandled)
        *outHandled = true;
    keyDownCancelled_ = false;
    player_->handlingUserEvent = record.keyOrChar == kKeyEnter;
    ++keysDown_;
    if (stopped() || player_->debuggerHold || quitting()) {
        player_->handlingUserEvent = false;
        return false;
    }
    gpuNotice();
    bool result = false;
    const bool ran = CTPlayer::runEntry(player_, [&] {
        player_->currentKey = record;
        player_->currentKeyDown = true;
        keyDownCancelled_ = dispatchKey(record, "keyDown", true);
        player_->keyEventFlags |= 1;
        result = clipEvents(kClipKeyDown);
        player_->keyEventFlags &= ~1u;
        result = broadcast("Key", "onKeyDown") || result;
    });
    player_->handlingUserEvent = false;
    if (!ran)
        return false;
    if (outHandled)
        *outHandled = keyDownCancelled_;
    return result;
}

bool View::onKeyUp(const player::KeyEventRecord& record)
{
    bool result = false;
    CTPlayer::runEntry(player_, [&] {
        // From version 8 on a key-up needs its key-down.
        if (player_->swfVersion() >= 8 && keysDown_ == 0)
            return;
        player_->handlingUserEvent = true;
        --keysDown_;
        if (!stopped() && !player_->debuggerHold && !quitting()) {
            gpuNotice();
            player_->currentKey = record;
            player_->currentKeyDown = false;
            dispatchKey(record, "keyUp", false);
            result = clipEvents(kClipKeyUp);
            result = broadcast("Key", "onKeyUp") || result;
        }
        player_->handlingUserEvent = false;
    });
    return result;
}

bool View::dispatchEditCommand(const player::KeyEventRecord& record, bool& dispatched)
{
    dispatched = false;
    if (player_->swfVersion() < 10 || !record.isSpecialKey || !scriptEvents_)
        return false;
    const char* type = nullptr;
    switch (record.keyOrChar) {
    case kKeyClear: type = "clear"; break;
    case kKeyCut: type = "cut"; break;
    case kKeyCopy: type = "copy"; break;
    case kKeyPaste: type = "paste"; break;
    case kKeySelectAll: type = "selectAll"; break;
    default: return false;
    }
    display::SObject* target = displayList_->focusedObject();
    if (!target)
        return false;
    const bool paste = record.keyOrChar == kKeyPaste;
    // Script may read the clipboard while its paste event runs, and only then.
    if (paste)
        player_->clipboardDeadline = int64_t(player_->clockMs()) + kClipboardWindowMs;
    const bool cancelled = scriptEvents_->editEvent(target, type);
    if (paste)
        player_->clipboardDeadline = -1;
    dispatched = true;
    return cancelled;
}

bool View::textInput(const player::KeyEventRecord& record)
{
    display::SObject* focused = displayList_->focusedObject();
    if (!focused)
        return false;
    if (player_->swfVersion() >= 10) {
        const bool special = record.isSpecialKey && record.keyOrChar != kKeyEnter && record.keyOrChar != kKeySpace;
        if (special || hasModifier(record))
            return !(record.keyOrChar == kKeyMenu || record.keyOrChar == kKeyBack || hasModifier(record));
    }
    if (record.keyOrChar == 0)
        return false;
    const char16_t character = record.isSpecialKey && record.keyOrChar == kKeyTab ? u'\t' : char16_t(record.keyOrChar);
    return scriptEvents_ && scriptEvents_->textInputEvent(focused, std::u16string(1, character));
}

bool View::typeIntoField(display::SObject* field, const player::KeyEventRecord& record)
{
    display::EditTextView& text = *field->aux().editText;
    if (hasModifier(record))
        return false;
    const std::u16string before = text.text();
    const int32_t key = record.isSpecialKey && record.keyOrChar == kKeyTab ? 9 : record.keyOrChar;
    const bool special = record.isSpecialKey && record.keyOrChar != kKeyTab;
    // Script hears typed characters first and may keep them out of an input field.
    const bool typed = text.takesInput() && (!special || key == kKeySpace) && key > 0 && key <= 0xffff;
    if (typed && scriptEvents_ && scriptEvents_->textInputEvent(field, std::u16string(1, char16_t(key))))
        return true;
    if (!text.keyInput(key, special, record.flags[0] != 0))
        return false;
    field->modified(display::SObject::Changed);
    const bool changed = text.text() != before;
    if (scriptEvents_ && changed)
        scriptEvents_->fieldEdited(field);
    if (scriptEvents_ && (changed || (record.keyOrChar == kKeyEnter && player_->swfVersion() >= 9)))
        scriptEvents_->textFieldEvent(field, "change", std::u16string());
    return true;
}

bool View::onKeyPress(const player::KeyEventRecord& record, bool forced, bool* outHandled)
{
    if (keyDownCancelled_) {
        keyDownCancelled_ = false;
        if (!forced)
            return false;
    }
    if (CTPlayer::keyLeavesFullScreen(record) && client_->isFullScreen()) {
        setFullScreen(false, false);
        return true;
    }
    if (outHandled)
        *outHandled = false;
    if (stopped() || player_->debuggerHold)
        return false;
    bool result = false;
    CTPlayer::runEntry(player_, [&] {
        gpuNotice();
        display::SObject* field = displayList_->activeTextField();
        if (displayList_->pressButtonsForKey(record.keyOrChar)) {
            result = true;
            return;
        }
        bool editDispatched = false;
        if (dispatchEditCommand(record, editDispatched)) {
            result = true;
            return;
        }
        if (handleFocusKey(record, outHandled) || client_->handleKey(record)) {
            result = true;
            return;
        }
        if (field && field->displayList() == displayList_ && editTextOf(field))
            result = !editDispatched && typeIntoField(field, record);
        else if (!editDispatched)
            result = textInput(record);
    });
    return result;
}

bool View::handleFocusKey(const player::KeyEventRecord& record, bool* outHandled)
{
    if (outHandled)
        *outHandled = false;
    if (player_->keyEventFlags & 2) {
        player_->keyEventFlags = 0;
        return true;
    }
    gpuNotice();
    if (record.keyOrChar == kKeyMenu || record.keyOrChar == kKeyBack)
        return false;
    // Every key but Tab belongs to the text field being typed in.
    if (displayList_->activeTextField() && !(record.isSpecialKey && record.keyOrChar == kKeyTab))
        return false;
    player::KeyEventRecord copy = record;
    return displayList_->handleFocusKey(player::keyCodeOf(copy), record.flags[0] != 0, nullptr);
}

bool View::showSoftKeyboard()
{
    return client_->supportsSoftKeyboard() && client_->showSoftKeyboard(true);
}

bool View::setFullScreen(bool fullScreen, bool interactive)
{
    const bool wasSetting = settingFullScreen_;
    settingFullScreen_ = true;
    if (client_->isFullScreenInteractive())
        player_->fullScreenConfirmationPending = false;
    const bool result = client_->setFullScreen(fullScreen, interactive);
    settingFullScreen_ = wasSetting;
    return result;
}

void View::onFullScreen(bool fullScreen, bool interactive)
{
    CTPlayer::runEntry(player_, [&] {
        if (scriptEvents_)
            scriptEvents_->fullScreenEvent(fullScreen, interactive);
    });
}

void View::fullScreenChanged(bool fullScreen)
{
    onFullScreen(fullScreen, client_->fullScreenInteractive);
}

bool View::onOrientationChanging(const char* before, const char* after)
{
    bool cancelled = false;
    CTPlayer::runEntry(player_, [&] {
        if (scriptEvents_)
            cancelled = scriptEvents_->orientationEvent("orientationChanging", true, before, after);
    });
    return !cancelled;
}

void View::onOrientationChange(const char* before, const char* after)
{
    CTPlayer::runEntry(player_, [&] {
        if (scriptEvents_)
            scriptEvents_->orientationEvent("orientationChange", false, before, after);
    });
}

void View::getClientRect(display::SRECT& rect)
{
    client_->getClientRect(rect);
}

bool View::isFullScreen()
{
    return client_->isFullScreen();
}

bool View::isFullScreenInteractive()
{
    return client_->isFullScreenInteractive();
}

std::string View::orientation()
{
    return client_->orientation();
}

void View::setOrientation(const std::string& name)
{
    client_->setOrientation(name);
}

void View::setAspectRatio(const std::string& name)
{
    client_->setAspectRatio(name);
}

std::string View::deviceOrientation()
{
    return client_->deviceOrientation();
}

bool View::autoOrients()
{
    return client_->autoOrients();
}

void View::setAutoOrients(bool autoOrients)
{
    client_->setAutoOrients(autoOrients);
}

const std::vector<std::string>* View::supportedOrientations()
{
    if (!supportedOrientationsAsked_) {
        supportedOrientationsAsked_ = true;
        if (const std::vector<std::string>* list = client_->supportedOrientations())
            supportedOrientations_ = std::make_unique<std::vector<std::string>>(*list);
    }
    return supportedOrientations_.get();
}

} // namespace platform::coreplayer
