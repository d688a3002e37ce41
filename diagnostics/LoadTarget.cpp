#include "diagnostics/LoadTarget.h"

namespace diag {

namespace {

constexpr const char* kLevelZero = "_level0";

}  // namespace

std::optional<std::string> normalizeLoadTarget(LoadTargetResolver& resolver, const std::string& target,
                                               const void* clip, std::uint32_t* flags)
{
    if (!flags)
        return target;
    bool locked = clip && resolver.rootLocked(clip);
    const void* resolved = clip;
    if (!target.empty())
        resolved = resolver.resolve(target, clip);

    if (target == "/" && !locked) {
        *flags &= ~kLoadTargetIsClip;
        if (!resolved || resolver.depth(resolved) <= 0)
            return kLevelZero;
        return resolver.slashPath(resolved);
    }
    if (resolver.levelNumberOfPath(target) >= 0) {
        *flags &= ~kLoadTargetIsClip;
        return target;
    }
    if (!resolved)
        return std::nullopt;
    std::string path = resolver.slashPath(resolved);
    if (path.empty())
        return target;
    if (path == "/") {
        *flags &= ~kLoadTargetIsClip;
        return kLevelZero;
    }
    if (resolver.levelNumberOfPath(path) >= 0)
        *flags &= ~kLoadTargetIsClip;
    return path;
}

}  // namespace diag
