#pragma once

#include "vm/core/AtomList.h"

#include "gc/GCRoot.h"

#include <cstddef>
#include <cstdint>

namespace vm {

class ClassClosure;
class String;
class Toplevel;
class Traits;

// The class aliases of one toplevel: the name under which a class's objects
// travel in AMF3, and the class an incoming name stands for. A root, so the
// names and classes it holds stay alive with it.
class ClassAliasRegistry : public gc::GCRoot {
public:
    explicit ClassAliasRegistry(Toplevel* toplevel);
    ClassAliasRegistry(const ClassAliasRegistry&) = delete;
    ClassAliasRegistry& operator=(const ClassAliasRegistry&) = delete;

    static void* operator new(size_t size);
    static void operator delete(void* memory);

    // The script registerClassAlias and getClassByAlias, with their argument checks.
    void registerClassAlias(String* aliasName, ClassClosure* classObject);
    ClassClosure* getClassByAlias(String* aliasName);

    // The alias last registered for a class's instance traits, or the empty string.
    String* aliasOfClass(Traits* instanceTraits) const;
    // The class of an alias; the Object class when none is registered.
    ClassClosure* classForAlias(String* alias) const;
    // The class of an alias, or null.
    ClassClosure* findClassByAlias(String* alias) const;

private:
    int32_t indexOfAlias(String* alias) const;

    Toplevel* toplevel_;
    // Parallel lists: alias i names class i; reverse entries map a class to its latest alias.
    AtomList aliases_;
    AtomList classes_;
    AtomList reverseClasses_;
    AtomList reverseAliases_;
};

} // namespace vm
