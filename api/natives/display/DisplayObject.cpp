#include "api/natives/display/DisplayObject.h"

#include "display/DisplayList.h"
#include "gc/GC.h"
#include "gc/RCObject.h"
#include "display/SObject.h"
#include "display/SObjectAuxiliaryData.h"
#include "player/core/script/PlayerConstantStrings.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerToplevel.h"
#include "vm/core/AtomBarriers.h"
#include "vm/core/String.h"
#include "vm/core/Utf8Buffer.h"
#include "vm/core/VMCore.h"
#include "vm/types/Toplevel.h"

#include <string>

namespace api {

DisplayObject::DisplayObject(vm::VTable* vtable, vm::VMObject* delegate) : EventDispatcherObject(vtable, delegate)
{
    if (vtable)
        securityContext_ = getCreatorSecurityContext();
}

DisplayObject::~DisplayObject()
{
    gc::RCObject::clearSlot(&metaData_);
    vm::atomClearRC(&accessibilityProperties_);
    vm::atomClearRC(&accessibilityImplementation_);
    unbindNode();
    flags_ = 0;
    securityContext_ = nullptr;
}

DisplayObject* DisplayObject::of(const display::SObject* node)
{
    return node ? reinterpret_cast<DisplayObject*>(node->scriptObject()) : nullptr;
}

void DisplayObject::bindNode(display::SObject* node)
{
    unbindNode();
    node_ = node;
    if (node)
        node->setScriptObject(asScriptObject());
}

void DisplayObject::unbindNode()
{
    if (node_ && node_->scriptObject() == asScriptObject())
        node_->setScriptObject(nullptr);
    node_ = nullptr;
}

vm::VMObject* DisplayObject::root()
{
    for (display::SObject* node = node_; node; node = node->parent) {
        if (node->kind == kRootKind || node->kind == kStageKind)
            return of(node);
    }
    return nullptr;
}

vm::VMObject* DisplayObject::stage()
{
    if (!node_)
        return nullptr;
    display::SObject* top = node_;
    while (top->parent)
        top = top->parent;
    auto* stageObject = static_cast<player::PlayerQvmCore*>(core())->stage();
    DisplayObject* stage = stageObject && stageObject == of(top) ? of(top) : nullptr;
    return stage;
}

vm::String* DisplayObject::name()
{
    if (!node_ || !node_->hasName)
        return nullptr;
    return core()->internStringUTF8(reinterpret_cast<const uint8_t*>(node_->name.data()), int32_t(node_->name.size()));
}

void DisplayObject::setName(vm::String* name)
{
    playerToplevel()->checkNullArgument(name, "name");
    if (!node_)
        return;
    if (flags_ & kTimelinePlaced)
        toplevel()->throwError(vm::kClassIllegalOperationError, 2078);
    vm::Utf8Buffer text(name);
    node_->name.assign(text.c_str(), size_t(text.length()));
    node_->hasName = true;
}

vm::String* DisplayObject::blendMode()
{
    if (!node_)
        return nullptr;
    const uint8_t mode = node_->aux().blendMode;
    if (mode < 1 || mode > 15)
        return nullptr;
    return playerCore()->constantString(player::kStrFirstBlendMode + mode);
}

void DisplayObject::setBlendMode(vm::String* name)
{
    playerToplevel()->checkNullArgument(name, "blendMode");
    const int32_t mode = playerToplevel()->blendModeFromString(name);
    if (!node_)
        return;
    if (mode != node_->aux().blendMode) {
        node_->setBlendMode(uint8_t(mode));
        node_->modified(1);
    }
    node_->flags |= display::SObject::RedrawRequested;
}

void DisplayObject::setMouseEnabled(bool enabled)
{
    if (mouseEnabled() == enabled)
        return;
    setFlag(kMouseEnabled, enabled);
    forgetCachedHit();
}

void DisplayObject::setMouseChildren(bool enabled)
{
    if (mouseChildren() == enabled)
        return;
    setFlag(kMouseChildren, enabled);
    forgetCachedHit();
}

void DisplayObject::forgetCachedHit()
{
    if (display::DisplayList* list = displayList())
        list->hitCacheValid = false;
}

int32_t DisplayObject::tabIndex()
{
    return node_ ? node_->aux().tabIndex : -1;
}

void DisplayObject::setTabIndex(int32_t index)
{
    if (index < -1) {
        vm::VMCore* script = core();
        toplevel()->throwError(vm::kClassRangeError, 2027, script->internConstantString("tabIndex"),
                               script->intToString(index));
    }
    if (!node_ || index == node_->aux().tabIndex)
        return;
    node_->setTabIndex(index);
    dispatchSimpleEvent(core()->internConstantString("tabIndexChange"), true, false);
}

vm::Atom DisplayObject::focusRect()
{
    const int32_t state = node_ ? node_->aux().auxFlags : display::SObjectAuxiliaryData::FocusRectUnset;
    if (state & display::SObjectAuxiliaryData::FocusRectUnset)
        return vm::kNullObjectAtom;
    return (state & display::SObjectAuxiliaryData::FocusRectOn) ? vm::kTrueAtom : vm::kFalseAtom;
}

void DisplayObject::setFocusRect(vm::Atom value)
{
    if (!node_)
        return;
    if (vm::atomIsNullOrUndefined(value))
        node_->setFocusRect(-1);
    else
        node_->setFocusRect(value == vm::kTrueAtom ? 1 : 0);
}

display::DisplayList* DisplayObject::displayList()
{
    return node_ ? node_->displayList() : nullptr;
}

void DisplayObject::setMetaData(vm::Atom value)
{
    if (vm::atomKind(value) != vm::kObjectTag || vm::atomIsNull(value))
        toplevel()->throwTypeError(2004);
    gc::GC::writeBarrierRC(collector(), this, &metaData_, vm::atomPointer(value));
}

void DisplayObject::setAccessibilityProperties(vm::Atom value)
{
    vm::atomWriteBarrierRC(collector(), this, &accessibilityProperties_, value);
}

void DisplayObject::setAccessibilityImplementation(vm::Atom value)
{
    vm::atomWriteBarrierRC(collector(), this, &accessibilityImplementation_, value);
}

} // namespace api
