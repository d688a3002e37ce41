#pragma once

#include "vm/objects/VMObject.h"

#include <cstdint>

namespace api {

// The native part of an Event: its type, how it travels and what listeners asked of it. The
// accessors are small enough for the generated thunks to inline.
class EventObject : public vm::VMObject {
public:
    enum Phase : uint32_t { kCapturing = 1, kAtTarget = 2, kBubbling = 3 };

    EventObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~EventObject() override;

    // The constructor's arguments.
    void initialize(vm::String* type, bool bubbles, bool cancelable);

    vm::String* type() const { return type_; }
    vm::VMObject* target() const { return target_; }
    vm::VMObject* currentTarget() const { return currentTarget_; }
    vm::Atom targetAtom() const { return target_ ? target_->toAtom() : vm::kNullObjectAtom; }
    vm::Atom currentTargetAtom() const { return currentTarget_ ? currentTarget_->toAtom() : vm::kNullObjectAtom; }
    void setTarget(vm::VMObject* target);
    void setCurrentTarget(vm::VMObject* target);
    bool bubbles() const { return bubbles_; }
    bool cancelable() const { return cancelable_; }
    uint32_t eventPhase() const { return phase_; }
    void setEventPhase(uint32_t phase) { phase_ = phase; }
    void stopPropagation() { propagationStopped_ = true; }
    void stopImmediatePropagation()
    {
        propagationStopped_ = true;
        immediatePropagationStopped_ = true;
    }
    // Only a cancelable event can have its default action prevented.
    void preventDefault()
    {
        if (cancelable_)
            defaultPrevented_ = true;
    }
    bool isDefaultPrevented() const { return defaultPrevented_; }
    bool propagationStopped() const { return propagationStopped_; }
    bool immediatePropagationStopped() const { return immediatePropagationStopped_; }

private:
    vm::String* type_ = nullptr;
    vm::VMObject* target_ = nullptr;
    vm::VMObject* currentTarget_ = nullptr;
    uint32_t phase_ = kAtTarget;
    bool bubbles_ = false;
    bool cancelable_ = false;
    bool propagationStopped_ = false;
    bool immediatePropagationStopped_ = false;
    bool defaultPrevented_ = false;
};

} // namespace api
