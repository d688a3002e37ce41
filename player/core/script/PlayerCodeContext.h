#pragma once

#include "vm/core/CodeContext.h"

#include "gc/GCFinalizedObject.h"

#include <cstdint>

namespace display {
class ScriptPlayer;
}

namespace player {
struct ScriptPlayerHandle;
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
    ~PlayerCodeContext() override;
    PlayerCodeContext(const PlayerCodeContext&) = delete;
    PlayerCodeContext& operator=(const PlayerCodeContext&) = delete;

    vm::CompatibilityFlags* compatibility() const override { return compatibility_; }
    int32_t apiVersion() const override { return apiVersion_; }
    // Null once the movie has gone: its code and closures may outlive it.
    display::ScriptPlayer* movie() const;

private:
    PlayerCodeContext(vm::CompatibilityFlags* compatibility, int32_t apiVersion, ScriptPlayerHandle* movie)
        : compatibility_(compatibility), apiVersion_(apiVersion), movie_(movie)
    {
    }

    vm::CompatibilityFlags* compatibility_;
    int32_t apiVersion_;
    ScriptPlayerHandle* movie_;
};

} // namespace player
