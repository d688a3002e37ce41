#pragma once

#include "vm/core/CodeContext.h"

#include "gc/GCFinalizedObject.h"

#include <cstdint>

namespace vm {
class CompatibilityFlags;
}

namespace player {

// The code context of a movie's code: its switches and API version.
class PlayerCodeContext final : public gc::GCFinalizedObject, public vm::CodeContext {
public:
    static PlayerCodeContext* create(gc::GC* collector, vm::CompatibilityFlags* compatibility, int32_t apiVersion);

    vm::CompatibilityFlags* compatibility() const override { return compatibility_; }
    int32_t apiVersion() const override { return apiVersion_; }

private:
    PlayerCodeContext(vm::CompatibilityFlags* compatibility, int32_t apiVersion)
        : compatibility_(compatibility), apiVersion_(apiVersion)
    {
    }

    vm::CompatibilityFlags* compatibility_;
    int32_t apiVersion_;
};

} // namespace player
