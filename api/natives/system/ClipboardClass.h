#pragma once

#include "vm/objects/ClassClosure.h"

namespace api {

// The class object of Clipboard: it keeps the general clipboard once the root player asked for it.
class ClipboardClass : public vm::ClassClosure {
public:
    explicit ClipboardClass(vm::VTable* classVTable);
    ~ClipboardClass() override;
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    // IllegalOperationError 3731 outside the root player.
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);

    // Null in a worker's player.
    vm::VMObject* get_generalClipboard();

private:
    vm::VMObject* general_ = nullptr;
};

} // namespace api
