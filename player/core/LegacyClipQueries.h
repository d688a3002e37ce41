#pragma once

#include "display/ScriptObjectQueries.h"

#include <cstdint>

namespace player {

class LegacyRuntime;

// The script-object queries of the player's display tree. A first-generation clip answers its
// boolean properties ("enabled", "tabEnabled", "trackAsMenu"...) from a member of its legacy
// object that is set, and adds the event handlers its object and prototypes define to its clip
// events; everything else goes to the second generation's queries while a script VM runs.
class LegacyClipQueries final : public display::ScriptObjectQueries {
public:
    explicit LegacyClipQueries(LegacyRuntime& runtime) : runtime_(runtime) {}

    display::ScriptObjectQueries* next() const { return next_; }
    void setNext(display::ScriptObjectQueries* next) { next_ = next; }

    uint32_t interactiveFlags(const display::SObject& object) override;
    bool isSprite(const display::SObject& object) override;
    bool isSimpleButton(const display::SObject& object) override;
    display::SObject* hitArea(const display::SObject& object) override;
    display::SObject* hitTestState(const display::SObject& object) override;
    uint32_t clipEventFlags(const display::SObject& object) override;
    bool legacyBoolProperty(const display::SObject& object, const char* name, bool fallback) override;
    void buttonStateShown(display::SObject& object, int32_t state) override;
    void stageLayoutChanged(display::SObject& object) override;

private:
    LegacyRuntime& runtime_;
    display::ScriptObjectQueries* next_ = nullptr;
};

}  // namespace player
