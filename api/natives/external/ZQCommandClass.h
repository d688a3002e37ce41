#pragma once

#include "vm/objects/ClassClosure.h"

namespace api {

// The class object of ZQCommand: a command for the program that hosts the player, queued as a
// "ZQCommand:" URL request for the platform player to carry out.
class ZQCommandClass : public vm::ClassClosure {
public:
    explicit ZQCommandClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);

    // The five commands any content may send skip the host-access check; every other one needs
    // the calling content to be allowed to script the hosting page (SecurityError 2149).
    void _zqcommand(vm::String* command, vm::String* args);
};

} // namespace api
