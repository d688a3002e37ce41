#include "api/natives/display/DisplayObject.h"

#include "display/SObject.h"
#include "player/core/script/PlayerQvmCore.h"

namespace api {

DisplayObject::DisplayObject(vm::VTable* vtable, vm::VMObject* delegate) : EventDispatcherObject(vtable, delegate)
{
    if (vtable)
        securityContext_ = getCreatorSecurityContext();
}

DisplayObject::~DisplayObject()
{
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

display::DisplayList* DisplayObject::displayList()
{
    return node_ ? node_->displayList() : nullptr;
}

} // namespace api
