#pragma once

#include "vm/types/Toplevel.h"

namespace vm {
class DomainEnv;
}

namespace player {

class PlayerCodeContext;
class PlayerQvmCore;

// The script world of one security domain: every movie of the domain runs in it.
class PlayerToplevel final : public vm::Toplevel {
public:
    static PlayerToplevel* create(PlayerQvmCore* core, vm::BlockEnv* builtinBlockEnv);

    PlayerQvmCore* playerCore() const;

    // The domain environment the movies of this domain load their blocks into.
    vm::DomainEnv* movieDomainEnv() const { return movieDomainEnv_; }
    void setMovieDomainEnv(vm::DomainEnv* env);
    PlayerCodeContext* codeContext() const { return codeContext_; }
    void setCodeContext(PlayerCodeContext* context);

private:
    PlayerToplevel(PlayerQvmCore* core, vm::BlockEnv* builtinBlockEnv);

    vm::DomainEnv* movieDomainEnv_ = nullptr;
    PlayerCodeContext* codeContext_ = nullptr;
};

} // namespace player
