#pragma once

#include "vm/core/CodeContext.h"

#include "gc/GCFinalizedObject.h"

#include <cstdint>

namespace display {
class ScriptPlayer;
}

namespace vm {
class CompatibilityFlags;
}

namespace player {

// The code context of a movie's code: its switches, API version and the movie it came with. Every
// code context of the player's core is one of these.
class PlayerCodeContext final : public gc::GCFinalizedObject, public vm::CodeContext {
public:
    static PlayerCodeContext* create(gc::GC* collector, vm::CompatibilityFlags* compatibility, int32_t apiVersion,
                                     display::ScriptPlayer* movie);

    vm::CompatibilityFlags* compatibility() const override { return compatibility_; }
    int32_t apiVersion() const override { return apiVersion_; }
    display::ScriptPlayer* movie() const { return movie_; }

private:
    PlayerCodeContext(vm::CompatibilityFlags* compatibility, int32_t apiVersion, display::ScriptPlayer* movie)
        : compatibility_(compatibility), apiVersion_(apiVersion), movie_(movie)
    {
    }

    vm::CompatibilityFlags* compatibility_;
    int32_t apiVersion_;
    display::ScriptPlayer* movie_;
};

} // namespace player
