#pragma once

#include "vm/objects/VMObject.h"

namespace player {
class SecurityContext;
}

namespace api {

// The native half of a Responder: the result and status functions that asynchronous
// operations call back, and the security context of the code that made it.
class ResponderObject : public vm::VMObject {
public:
    ResponderObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~ResponderObject() override;

    // The script constructor's native: a null status function is allowed.
    void ctor(vm::VMObject* result, vm::VMObject* status);

    vm::VMObject* resultFunction() const { return result_; }
    vm::VMObject* statusFunction() const { return status_; }

    // Calls the function with the value and a null receiver; false when there is no function or
    // it threw. A thrown error is reported as uncaught and never reaches the caller.
    static bool invoke(ResponderObject* responder, vm::VMObject* function, vm::Atom value);

private:
    vm::VMObject* result_ = nullptr;
    vm::VMObject* status_ = nullptr;
    player::SecurityContext* securityContext_ = nullptr;
};

} // namespace api
