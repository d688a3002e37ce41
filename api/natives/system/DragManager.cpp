#include "api/natives/system/DragManager.h"

#include <initializer_list>

namespace api {

DragManager::Action DragManager::firstAction(uint32_t actions)
{
    for (Action action : {kCopy, kMove, kLink})
        if (actions & action)
            return action;
    return kNone;
}

DragManager::Action DragManager::dropAction() const
{
    return firstAction(actionChosen_ ? dropActionSet_ : allowedActions_);
}

void DragManager::setDropAction(Action action)
{
    actionChosen_ = true;
    dropActionSet_ = allowedActions_ & action;
}

void DragManager::acceptDragDrop(vm::VMObject* target)
{
    if (!inDrag_)
        return;
    if (target != acceptedTarget_) {
        dropActionSet_ = 0;
        actionChosen_ = false;
    }
    acceptedTarget_ = target;
}

void DragManager::resetSourceState()
{
    dragInitiator_ = nullptr;
    clipboard_ = nullptr;
}

void DragManager::resetTargetState()
{
    dragSource_ = nullptr;
    acceptedTarget_ = nullptr;
    allowedActions_ = 0;
    dropActionSet_ = 0;
    actionChosen_ = false;
    inDrag_ = false;
}

} // namespace api
