#pragma once

#include "vm/objects/ClassClosure.h"

#include <memory>

namespace api {

class DatagramSocketBackend;

// The class object of DatagramSocket: only application and runtime content may make one.
class DatagramSocketClass : public vm::ClassClosure {
public:
    explicit DatagramSocketClass(vm::VTable* classVTable);
    ~DatagramSocketClass() override;
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);
    bool get_isSupported();

private:
    // Asked only whether sockets are supported; made on the first question.
    std::unique_ptr<DatagramSocketBackend> probe_;
};

} // namespace api
