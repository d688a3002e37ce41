#pragma once

namespace extensions {

// One entry of the table of extension initializers and finalizers linked into the program.
struct StaticExtensionSymbol
{
    const char* name;
    void* function;
};

// Made by the build for each program (ravelmoor_extension_table in cmake/Extensions.cmake): every
// linked extension's initializer entry, then its finalizer entry, ended by a null name.
extern const StaticExtensionSymbol kStaticExtensionTable[];

// The function of the first entry whose name equals the name in full; null for a null name or
// when no entry matches.
void* lookupStaticSymbol(const StaticExtensionSymbol* table, const char* name);

} // namespace extensions
