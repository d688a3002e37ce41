#pragma once

#include "api/natives/events/EventDispatcherObject.h"

#include "vm/core/Atom.h"

#include <memory>

namespace extensions {
class ExtensionContextObject;
}

namespace api {

class ExtensionScriptValues;

// The native half of a script ExtensionContext: the extension's context it stands for (none for a
// context script made with `new`), the disposed flag and the script data kept on it. Status events
// of the extension are dispatched on it.
class ExtensionContextObject : public EventDispatcherObject {
public:
    ExtensionContextObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~ExtensionContextObject() override;

    // The context and the script values its calls use, which live as long as the context.
    void attach(std::unique_ptr<extensions::ExtensionContextObject> context, std::shared_ptr<ExtensionScriptValues> values);
    extensions::ExtensionContextObject* context() const { return context_.get(); }

    // --- natives ---
    vm::Atom _call(vm::String* functionName, vm::VMObject* args);
    // The first call runs the extension's context finalizer; later calls do nothing.
    void dispose();
    bool _disposed() const { return disposed_; }
    vm::Atom getQuillScriptData() const { return quillScriptData_; }
    void setQuillScriptData(vm::Atom value);

private:
    bool playerRunning() const;

    std::shared_ptr<ExtensionScriptValues> values_;
    std::unique_ptr<extensions::ExtensionContextObject> context_;
    bool disposed_ = false;
    vm::Atom quillScriptData_ = vm::kNullObjectAtom;
};

} // namespace api
