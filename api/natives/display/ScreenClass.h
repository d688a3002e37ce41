#pragma once

#include "vm/objects/ClassClosure.h"

#include <vector>

namespace player {
struct ScreenRecord;
}

namespace api {

// The class object of Screen: the device's screens as the player's system services report them,
// each a Screen whose bounds, visible bounds and colour depth are fixed when it is made. Every
// query needs the "screen" permission.
class ScreenClass : public vm::ClassClosure {
public:
    explicit ScreenClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);

    // --- static natives ---
    // Null where the platform reports no screen.
    vm::VMObject* mainScreen();
    vm::VMObject* screens();
    // The rectangle's position and size rounded to whole pixels; the screens that meet it.
    vm::VMObject* getScreensForRectangle(vm::VMObject* rect);

private:
    void checkScreenPermission();
    vm::VMObject* screenOf(const player::ScreenRecord& record);
    vm::VMObject* arrayOf(const std::vector<player::ScreenRecord>& records);
};

} // namespace api
