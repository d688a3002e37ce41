#include "api/natives/display/SimpleButtonObject.h"

#include "api/natives/display/SimpleButtonClass.h"
#include "api/natives/media/SoundScript.h"
#include "api/natives/media/SoundTransformClass.h"
#include "api/natives/media/SoundTransformObject.h"
#include "api/natives/display/ContainerNatives.h"
#include "api/natives/movie_clip/MovieClipObject.h"
#include "display/ButtonRecords.h"
#include "display/DisplayTree.h"
#include "display/PlacementRecord.h"
#include "display/ScriptPlayer.h"
#include "display/SCharacter.h"
#include "display/SObject.h"
#include "gc/GC.h"
#include "gc/GCRoot.h"
#include "player/core/CorePlayerContent.h"
#include "player/core/script/PlayerApiBlock.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerToplevel.h"
#include "vm/core/Exception.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/Toplevel.h"

#include <algorithm>
#include <vector>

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

// A state shown anew plays from its first frame, and so does every clip inside it, parents first.
// A button inside keeps its own state. Frame scripts may change the children as they run: each level goes
// on by index from the object it entered, as a recursion's frame would. The levels live on the heap, as
// scripts nest objects deeper than the stack, and hold their objects as those frames did: a script that
// takes a level out and drops it must not let the collector free it under the walk.
void restartStateClips(DisplayObject& state, vm::Atom firstFrame)
{
    struct Level {
        DisplayObject* object;
        int32_t nextChild;
    };
    struct Levels {
        std::vector<Level> entered;
        gc::GCRoot root;
        explicit Levels(gc::GC* collector) : root(collector, nullptr, 0) {}
        ~Levels()
        {
            while (!entered.empty())
                pop();
        }
        void push(DisplayObject& object)
        {
            object.incrementRef();
            const Level* before = entered.data();
            entered.push_back({&object, 0});
            if (entered.data() != before)
                root.setRange(entered.data(), entered.capacity() * sizeof(Level));
        }
        void pop()
        {
            DisplayObject* object = entered.back().object;
            entered.pop_back();
            object->decrementRef();
        }
    } levels(state.collector());
    auto enter = [&levels, firstFrame](DisplayObject& object) {
        display::SObject* node = object.node();
        if (!node || node->kind == display::SCharacter::Button)
            return;
        if (MovieClipObject* clip = MovieClipObject::ofNode(node))
            clip->gotoAndPlay(firstFrame, nullptr);
        levels.push(object);
    };
    enter(state);
    while (!levels.entered.empty()) {
        Level& level = levels.entered.back();
        display::SObject* node = level.object->node();
        if (!node || level.nextChild >= node->numChildren()) {
            levels.pop();
            continue;
        }
        if (DisplayObject* child = DisplayObject::of(node->childAt(level.nextChild++)))
            enter(*child);
    }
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

void SimpleButtonObject::buildStatesFromRecords()
{
    display::SObject* button = node();
    const display::SCharacter* character = button->character;
    std::vector<display::ButtonRecord> records;
    if (!display::readButtonRecords(*character, records))
        toplevel()->throwError(vm::kClassVerifyError, 1107);
    // Each state lists its objects by depth, equal depths in record order.
    std::stable_sort(records.begin(), records.end(),
                     [](const display::ButtonRecord& a, const display::ButtonRecord& b) { return a.depth < b.depth; });
    auto* core = static_cast<player::PlayerQvmCore*>(this->core());
    display::DisplayTree& tree = content().tree();
    vm::ArrayClass* arrays = static_cast<vm::ArrayClass*>(toplevel()->getClass(vm::kClassArray));
    // Script arrays, so that the collector sees the objects before the slots hold them.
    vm::ArrayObject* lists[4] = {arrays->newArray(), arrays->newArray(), arrays->newArray(), arrays->newArray()};
    constexpr uint8_t kStateBits[4] = {display::ButtonRecord::Up, display::ButtonRecord::Over, display::ButtonRecord::Down,
                                       display::ButtonRecord::HitTest};
    for (const display::ButtonRecord& record : records) {
        display::SCharacter* placed = record.characterId == character->id ? nullptr : character->movie->findCharacter(record.characterId);
        if (!placed)
            continue;
        display::PlacementRecord placement;
        placement.flags = display::PlacementRecord::HasCharacter | display::PlacementRecord::HasMatrix |
                          display::PlacementRecord::HasColorTransform | display::PlacementRecord::HasBlendMode;
        placement.character = placed;
        placement.depth = button->depth + record.depth;
        placement.matrix = record.matrix;
        placement.colorTransform = record.colorTransform;
        placement.blendMode = record.blendMode;
        if (record.filterLength) {
            placement.flags |= display::PlacementRecord::HasFilterList;
            placement.filterData = record.filterData;
            placement.filterPosition = record.filterPosition;
            placement.filterLength = record.filterLength;
        }
        for (int32_t state = 0; state < 4; ++state) {
            if (!(record.flags & kStateBits[state]))
                continue;
            display::SObject* child = tree.placeObject(button, placement);
            if (!child)
                continue;
            DisplayObject* object = of(child);
            if (!object && core->constructScriptObject(child))
                object = of(child);
            tree.removeObject(child, false);
            // Off the lists the state belongs to script: its objects keep it, or it goes.
            child->flags |= display::SObject::CreatedByScript;
            if (!object) {
                tree.destroyTree(child);
                continue;
            }
            const vm::Atom atom = object->toAtom();
            lists[state]->push(&atom, 1);
        }
    }
    DisplayObject** slots[4] = {&up_, &over_, &down_, &hitTest_};
    vm::ClassClosure* sprite = playerToplevel()->playerClass(core->playerApiBlock()->classIds.sprite);
    for (int32_t state = 0; state < 4; ++state) {
        const uint32_t count = lists[state]->getLength();
        vm::VMObject* chosen = nullptr;
        if (count == 1) {
            chosen = static_cast<vm::VMObject*>(vm::atomPointer(lists[state]->getUintProperty(0)));
        } else {
            vm::Atom argv[1] = {sprite->toAtom()};
            chosen = static_cast<vm::VMObject*>(vm::atomPointer(sprite->construct(0, argv)));
            for (uint32_t i = 0; i < count; ++i)
                ContainerNatives::addChild(chosen, static_cast<vm::VMObject*>(vm::atomPointer(lists[state]->getUintProperty(i))));
        }
        gc::GC::writeBarrierRC(collector(), this, slots[state], static_cast<DisplayObject*>(chosen));
    }
}

void SimpleButtonObject::construct(vm::VMObject* up, vm::VMObject* over, vm::VMObject* down, vm::VMObject* hitTest)
{
    const display::SObject* button = node();
    const display::SCharacter* character = button ? button->character : nullptr;
    if (character && character->kind == display::SCharacter::Button && character->data.present()) {
        buildStatesFromRecords();
        updateButton();
        return;
    }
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
            if (child) {
                tree.insertChildAt(child, button, 0, true);
                restartStateClips(*shown, core->internConstantString("1")->toAtom());
            }
        }
        region.leave();
    } catch (const vm::ScriptUnwind&) {
        region.beginCatch();
        core->reportUncaughtError(core->currentException, playerToplevel());
    }
}

} // namespace api
