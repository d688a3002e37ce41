#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace diag {

// What normalising a load target needs of the display list. Clips are opaque handles.
class LoadTargetResolver {
public:
    virtual ~LoadTargetResolver() = default;
    // The clip's own movie, or its parent's, is of format version 8 or later and the clip
    // locks its root.
    virtual bool rootLocked(const void* clip) const = 0;
    virtual const void* resolve(const std::string& target, const void* clip) = 0;
    // The level a path names, or -1.
    virtual int levelNumberOfPath(const std::string& path) const = 0;
    virtual std::string slashPath(const void* clip) const = 0;
    virtual int depth(const void* clip) const = 0;
};

// Flag of a load request whose target is a clip rather than a level.
constexpr std::uint32_t kLoadTargetIsClip = 0x40;

// The target text that a legacy load goes to, or none when the target names nothing. Without
// a flags word the target is returned unchanged.
std::optional<std::string> normalizeLoadTarget(LoadTargetResolver& resolver, const std::string& target,
                                               const void* clip, std::uint32_t* flags);

}  // namespace diag
