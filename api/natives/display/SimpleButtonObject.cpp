#include "api/natives/display/SimpleButtonObject.h"

#include "api/natives/display/SimpleButtonClass.h"
#include "api/natives/media/SoundScript.h"
#include "api/natives/media/SoundTransformClass.h"
#include "api/natives/media/SoundTransformObject.h"
#include "display/DisplayTree.h"
#include "display/SCharacter.h"
#include "display/SObject.h"
#include "gc/GC.h"
#include "player/core/CorePlayerContent.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerToplevel.h"
#include "vm/core/Exception.h"
#include "vm/core/TryFrame.h"

namespace api {

namespace {

enum ButtonState : int32_t { kUp = 1, kOver = 2, kDown = 3, kOverPressedOutside = 4 };

display::SObject* lastChild(display::SObject* node)
{
    display::SObject* last = node->firstChild;
    while (last && last->nextSibling)
        last = last->nextSibling;
    return last;
}

SimpleButtonClass* buttonClass(player::PlayerToplevel* toplevel)
{
    return static_cast<SimpleButtonClass*>(SoundScript::requireClass(toplevel, "skellan.display.SimpleButton"));
}

} // namespace

SimpleButtonObject::SimpleButtonObject(vm::VTable* vtable, vm::VMObject* delegate) : DisplayObject(vtable, delegate) {}

SimpleButtonObject::~SimpleButtonObject()
{
    gc::RCObject::clearSlot(&up_);
    gc::RCObject::clearSlot(&over_);
    gc::RCObject::clearSlot(&down_);
    gc::RCObject::clearSlot(&hitTest_);
}

DisplayObject* SimpleButtonObject::stateObject(int32_t state) const
{
    switch (state) {
    case kOver:
    case kOverPressedOutside:
        return over_;
    case kDown:
        return down_;
    default:
        return up_;
    }
}

void SimpleButtonObject::setUpState(vm::VMObject* state)
{
    replaceState(&up_, state, kUp, 0);
}

void SimpleButtonObject::setOverState(vm::VMObject* state)
{
    replaceState(&over_, state, kOver, kOverPressedOutside);
}

void SimpleButtonObject::setDownState(vm::VMObject* state)
{
    replaceState(&down_, state, kDown, 0);
}

void SimpleButtonObject::setHitTestState(vm::VMObject* state)
{
    replaceState(&hitTest_, state, 0, 0);
}

void SimpleButtonObject::replaceState(DisplayObject** slot, vm::VMObject* value, int32_t shownIn, int32_t alsoShownIn)
{
    gc::GC::writeBarrierRC(collector(), this, slot, static_cast<DisplayObject*>(value));
    display::SObject* button = node();
    if (!button)
        return;
    display::DisplayTree& tree = content().tree();
    for (int32_t state : {shownIn, alsoShownIn}) {
        if (state && display::DisplayTree::buttonState(button) == state)
            tree.setButtonState(button, state, true);
    }
}

bool SimpleButtonObject::trackAsMenu() const
{
    if (trackAsMenu_ >= 0)
        return trackAsMenu_ != 0;
    const display::SCharacter* character = node() ? node()->character : nullptr;
    return character && character->kind == display::SCharacter::Button && character->trackAsMenu;
}

vm::VMObject* SimpleButtonObject::soundTransform()
{
    player::PlayerToplevel* toplevel = playerToplevel();
    auto* transformClass = static_cast<SoundTransformClass*>(SoundScript::requireClass(toplevel, "skellan.media.SoundTransform"));
    SoundTransformObject* transform = transformClass->newTransform();
    transform->setValues(SoundTransformValues::fromXform(buttonClass(toplevel)->buttonSoundTransform));
    return transform;
}

void SimpleButtonObject::setSoundTransform(vm::VMObject* transform)
{
    player::PlayerToplevel* toplevel = playerToplevel();
    toplevel->checkNullArgument(transform, "sndTransform");
    buttonClass(toplevel)->buttonSoundTransform = static_cast<SoundTransformObject*>(transform)->values().toXform();
}

void SimpleButtonObject::construct(vm::VMObject* up, vm::VMObject* over, vm::VMObject* down, vm::VMObject* hitTest)
{
    if (up)
        setUpState(up);
    if (over)
        setOverState(over);
    if (down)
        setDownState(down);
    if (hitTest)
        setHitTestState(hitTest);
    updateButton();
}

void SimpleButtonObject::updateButton()
{
    display::SObject* button = node();
    if (!button)
        return;
    // A timeline button took its state before its script object could show anything for it.
    const bool unshown = !button->firstChild && up_;
    content().tree().setButtonState(button, kUp, unshown);
}

void SimpleButtonObject::showState(int32_t state)
{
    display::SObject* button = node();
    if (!button)
        return;
    auto* core = static_cast<player::PlayerQvmCore*>(this->core());
    player::PlayerQvmCore::ScriptEntry entry(core);
    vm::TryFrame region(core);
    region.catchAction = vm::TryFrame::kCatchHere;
    try {
        display::DisplayTree& tree = content().tree();
        // From the top, with the removal events; a listener may not keep a child in place.
        while (display::SObject* last = lastChild(button)) {
            tree.removeObject(last, true);
            if (last->parent == button)
                break;
        }
        if (DisplayObject* shown = stateObject(state)) {
            display::SObject* child = shown->node();
            if (shown == this)
                playerToplevel()->throwArgumentError(2024);
            if (child && button->isDescendantOf(child))
                playerToplevel()->throwArgumentError(2150);
            if (child)
                tree.insertChildAt(child, button, 0, true);
        }
        region.leave();
    } catch (const vm::ScriptUnwind&) {
        region.beginCatch();
        core->reportUncaughtError(core->currentException, playerToplevel());
    }
}

} // namespace api
