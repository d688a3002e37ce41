#pragma once

#include "vm/objects/ClassClosure.h"

#include <memory>

namespace api {

class ExtensionScriptValues;

// The class object of ExtensionContext: contexts of the program's native extensions, made only by
// the root player's application code, and the extensions' folders.
class ExtensionContextClass : public vm::ClassClosure {
public:
    explicit ExtensionContextClass(vm::VTable* classVTable);
    ~ExtensionContextClass() override;
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);

    // --- natives ---
    // A new context of the extension, or null for an unknown id or an extension that cannot start.
    vm::VMObject* _createExtensionContext(vm::String* extensionID, vm::String* contextType);
    vm::String* _getExtensionDirectory(vm::String* extensionID);

private:
    const std::shared_ptr<ExtensionScriptValues>& values();

    // Shared with the contexts, which may be collected after the class.
    std::shared_ptr<ExtensionScriptValues> values_;
};

} // namespace api
