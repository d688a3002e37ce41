#pragma once

#include "vm/objects/ClassClosure.h"

#include <cstdint>

namespace vm {
class String;
}

namespace api {

// The class object of System: memory figures, collections, the process exit gate, the
// clipboard and the input-method object. It cannot be instantiated.
class SystemClass : public vm::ClassClosure {
public:
    explicit SystemClass(vm::VTable* classVTable);
    ~SystemClass() override;
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);

    vm::VMObject* get_ime();
    void setClipboard(vm::String* text);
    double get_totalMemoryNumber();
    double get_freeMemory();
    double get_privateMemory();
    double get_processCPUUsage();
    bool get_useCodePage();
    void set_useCodePage(bool value);
    vm::String* get_vmVersion();
    void pause();
    void resume();
    void gc();
    // In a worker: that worker ends. Otherwise the process ends only where the environment
    // allows it ("SKELLAN_ENABLE_EXIT"); nothing the game saved is lost: shared objects are
    // flushed and databases closed first.
    void exit(uint32_t code);
    // NaN counts as 0.75; the value is clamped to 0.25..1.
    void pauseForGCIfCollectionImminent(double imminence);
    void disposeXML(vm::VMObject* node);

private:
    vm::VMObject* ime_ = nullptr;
};

} // namespace api
