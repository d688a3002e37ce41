#include "player/core/script/PlayerToplevel.h"

#include "player/core/script/PlayerCodeContext.h"
#include "player/core/script/PlayerQvmCore.h"

#include "gc/GC.h"

namespace player {

PlayerToplevel::PlayerToplevel(PlayerQvmCore* core, vm::BlockEnv* builtinBlockEnv) : vm::Toplevel(core, builtinBlockEnv) {}

PlayerToplevel* PlayerToplevel::create(PlayerQvmCore* core, vm::BlockEnv* builtinBlockEnv)
{
    return new (core->collector(), gc::GC::kContainsPointers | gc::GC::kZero) PlayerToplevel(core, builtinBlockEnv);
}

PlayerQvmCore* PlayerToplevel::playerCore() const
{
    return static_cast<PlayerQvmCore*>(core());
}

void PlayerToplevel::setMovieDomainEnv(vm::DomainEnv* env)
{
    gc::GC::writeBarrier(collector(), this, &movieDomainEnv_, env);
}

void PlayerToplevel::setCodeContext(PlayerCodeContext* context)
{
    gc::GC::writeBarrier(collector(), this, &codeContext_, context);
}

PlayerCodeContext* PlayerCodeContext::create(gc::GC* collector, vm::CompatibilityFlags* compatibility, int32_t apiVersion)
{
    return new (collector) PlayerCodeContext(compatibility, apiVersion);
}

} // namespace player
