#pragma once

#include "vm/types/Toplevel.h"

namespace vm {
class ClassClosure;
class DomainEnv;
struct Multiname;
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

    // --- definitions by name ---
    // "a.b::c" and "a.b.c" both name c in the public namespace a.b; "c" alone is unnamed-public.
    void parseQualifiedName(vm::String* name, vm::Multiname& out);
    // The global object of the defining script, run first when it has not run; null without an
    // environment. ReferenceError 1065 when nothing defines the name, 1008 when several do.
    vm::VMObject* findDefinitionScript(const vm::Multiname& name, vm::DomainEnv* env);
    // A class, function, namespace or variable value; "Vector.<T>" names apply Vector to T.
    vm::Atom resolveDefinition(vm::DomainEnv* env, vm::String* name);
    // The definition in the running code's domain; null while no script runs.
    vm::Atom getDefinitionByName(vm::String* name);
    // ReferenceError 1014 when the name resolves to something other than a class.
    vm::ClassClosure* getClassByName(vm::DomainEnv* env, vm::String* name);
    bool hasDefinition(vm::DomainEnv* env, vm::String* name);

private:
    PlayerToplevel(PlayerQvmCore* core, vm::BlockEnv* builtinBlockEnv);

    vm::DomainEnv* movieDomainEnv_ = nullptr;
    PlayerCodeContext* codeContext_ = nullptr;
};

} // namespace player
