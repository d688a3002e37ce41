#pragma once

#include "vm/objects/ClassClosure.h"

#include <string>

namespace api {

// The class object of NativeWindow: instances only in the primordial player (IllegalOperationError
// 3731 elsewhere). It remembers the player's initial window.
class NativeWindowClass : public vm::ClassClosure {
public:
    static constexpr int32_t kInitOptionsClassId = 441;

    explicit NativeWindowClass(vm::VTable* classVTable);
    ~NativeWindowClass() override;
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);

    vm::VMObject* initialWindow() const { return initialWindow_; }
    // The application's start-up window when script has not made one yet: a "normal" window with
    // "standard" chrome and none of the four options set, titled and activated. Answers the
    // initial window.
    vm::VMObject* makeInitialWindow(const std::string& title);
    void setInitialWindow(vm::VMObject* window);

private:
    vm::VMObject* initialWindow_ = nullptr;
};

} // namespace api
