#pragma once

#include "display/ScriptObjectQueries.h"

#include <cstdint>

namespace api {

class SimpleButtonObject;

// Pointer input, buttons and focus ask the script side of display nodes through this: the
// interactive switches of the node's DisplayObject and the class tests. The class ids are the
// player API block's, which sits above these natives.
class DisplayObjectQueries final : public display::ScriptObjectQueries {
public:
    DisplayObjectQueries(uint32_t spriteClassId, uint32_t simpleButtonClassId)
        : spriteClassId_(spriteClassId), simpleButtonClassId_(simpleButtonClassId)
    {
    }

    uint32_t interactiveFlags(const display::SObject& object) override;
    bool isSprite(const display::SObject& object) override;
    bool isSimpleButton(const display::SObject& object) override;
    // Sprites keep no hit area yet: every sprite is hit through its own shape.
    display::SObject* hitArea(const display::SObject& object) override;
    display::SObject* hitTestState(const display::SObject& object) override;
    // Script display objects carry no first-generation clip events.
    uint32_t clipEventFlags(const display::SObject& object) override;
    // A button answers "enabled", "useHandCursor", "trackAsMenu" and "tabEnabled" from its own
    // switches, a movie clip "enabled" and "trackAsMenu"; everything else reads the fallback.
    bool legacyBoolProperty(const display::SObject& object, const char* name, bool fallback) override;
    void buttonStateShown(display::SObject& button, int32_t state) override;
    void stageLayoutChanged(display::SObject& object) override;

private:
    SimpleButtonObject* buttonOf(const display::SObject& object);
    bool isInstanceOf(const display::SObject& object, uint32_t classId);

    uint32_t spriteClassId_;
    uint32_t simpleButtonClassId_;
};

} // namespace api
