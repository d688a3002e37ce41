#pragma once

#include "tools/blockgen/BuiltBlock.h"

#include <map>
#include <string>

namespace tools {

struct EmitOptions {
    std::string cxxNamespace;   // namespace of the generated C++ (the owning top-level folder's)
    std::string recordsHeader;  // declares vm::CompiledBlockDescriptor and the table entry types
    bool mechanicalBodies = false;  // write the bodies of slot getters and setters, and forwarders
    // Header that declares every native type the block names; with it the native tables are bound
    // (handlers, generated thunks, class creators and sizes), without it they carry only the ids.
    std::string nativeTypesHeader;
};

// Writes a block's generated files: <Name>Block.h/.cpp, <Name><Stem>Bodies.h for each declaration
// file, <Name>Natives.cpp (blocks with native tables), <name>.abc and <name>.stub. Returns file
// name -> content.
class CppEmitter {
public:
    static std::map<std::string, std::string> emit(const BuiltBlock& block, const EmitOptions& options);
    // The prefix of the generated classes: the block name with its first letter upper case.
    static std::string classPrefix(const std::string& blockName);
};

} // namespace tools
