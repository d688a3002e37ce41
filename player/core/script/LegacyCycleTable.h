#pragma once

#include "legacy/HeldValue.h"
#include "legacy/ScriptAtom.h"

#include <cstddef>
#include <unordered_map>

namespace player {

// The values a conversion between script and legacy values has made so far, by the object they
// were made for: cycles end and shared references stay shared. Lives only for one conversion.
class LegacyCycleTable {
public:
    static constexpr size_t kInitialCapacity = 16;

    LegacyCycleTable() { made_.reserve(kInitialCapacity); }

    const legacy::HeldValue* find(const void* source) const
    {
        const auto found = made_.find(source);
        return found == made_.end() ? nullptr : &found->second;
    }
    // Only objects are recorded: they carry their context.
    void record(const void* source, legacy::ScriptAtom made) { made_[source] = made; }

private:
    // Held: the values made so far may hang from nothing else while the conversion allocates.
    std::unordered_map<const void*, legacy::HeldValue> made_;
};

} // namespace player
