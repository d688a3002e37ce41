#pragma once

#include "legacy/ScriptObject.h"
#include "player/core/CorePlayer.h"
#include "player/core/LegacyRuntime.h"
#include "player/core/LegacyStage.h"

namespace player {

// Runs first-generation work with new objects made in the domain of the object it works for.
class DomainScope {
public:
    DomainScope(LegacyRuntime& runtime, legacy::ScriptObject* object) : runtime_(runtime), saved_(runtime.securityContext)
    {
        if (LegacySecurityContext* owner = object ? runtime.contextOfDomain(object->domain()) : nullptr)
            runtime.securityContext = owner;
    }
    ~DomainScope() { runtime_.securityContext = saved_; }
    DomainScope(const DomainScope&) = delete;
    DomainScope& operator=(const DomainScope&) = delete;

private:
    LegacyRuntime& runtime_;
    LegacySecurityContext* saved_;
};

inline CorePlayer* playerOf(LegacyRuntime& runtime)
{
    return runtime.stage().corePlayer();
}

// The calling code's context: the one of the object it calls on, else the content's.
inline SecurityContext* callerContext(CorePlayer& player, legacy::ScriptObject* self)
{
    SecurityContext* context = self ? player.securityContextOf(self) : nullptr;
    return context ? context : player.rootSecurityContext();
}

} // namespace player
