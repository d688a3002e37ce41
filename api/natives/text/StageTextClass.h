#pragma once

#include "api/natives/display/DisplayObject.h"
#include "api/natives/text/StageTextObject.h"

#include "vm/objects/ClassClosure.h"

namespace api {

// The class object of StageText: instances only in the primordial player.
class StageTextClass : public vm::ClassClosure {
public:
    explicit StageTextClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);
};

// The class object of the sprite that stands for a native text control on the stage.
class StageTextImplClass : public vm::ClassClosure {
public:
    explicit StageTextImplClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);
};

// The sprite of a native text control: it holds the stage focus while the control is edited and
// hands what it hears to its owner; without an owner its natives do nothing.
class StageTextImplObject : public DisplayObject, public StageTextImplLink {
public:
    StageTextImplObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~StageTextImplObject() override;

    void setOwner(StageTextObject* owner) { owner_ = owner; }
    StageTextObject* owner() const { return owner_; }
    void forgetStageText() override { owner_ = nullptr; }
    // The owner's viewport goes to its control again, and "complete" follows.
    void stageLayoutChanged() override
    {
        if (owner_)
            owner_->stageLayoutChanged();
    }

    // --- natives ---
    void onNativeFocusOut();
    void onNativeSoftKeyboardActivate();
    bool onNativeSoftKeyboardActivating();
    void onNativeSoftKeyboardDeactivate(vm::String* triggerType);
    void onNativeDisplayStateChangeForStage()
    {
        if (owner_)
            owner_->displayStateChanged();
    }

private:
    StageTextObject* owner_ = nullptr;
};

class StageTextInitOptionsClass : public vm::ClassClosure {
public:
    explicit StageTextInitOptionsClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);
};

class StageTextInitOptionsObject : public vm::VMObject {
public:
    StageTextInitOptionsObject(vm::VTable* vtable, vm::VMObject* delegate) : vm::VMObject(vtable, delegate) {}

    bool get_multiline() { return multiline_; }
    void set_multiline(bool value) { multiline_ = value; }

private:
    bool multiline_ = false;
};

} // namespace api
