#pragma once

#include "tools/blockgen/BuiltBlock.h"
#include "tools/blockgen/DeclFile.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tools {

struct BlockOptions {
    std::string name;
    // The block is parsed with native tables (builtin, player API): native methods, native
    // classes and API-versioned names (public and declared namespaces) are allowed, and the tables are emitted.
    bool nativeTables = false;
    // Index into the scripts of the main script: it becomes the last script, and its classes
    // take the first class ids.
    int mainScript = -1;
    // The two accepted version words share one layout; 46.16 unless asked otherwise.
    uint16_t majorVersion = 46;
    uint16_t minorVersion = 16;
    // A pinned class-id table: one line per class, its id then its qualified name
    // (pkg.Class); '#' starts a comment. Every class of the block must be listed there, and ids
    // listed for classes not declared yet are kept free by reserved placeholder interfaces.
    // Empty: ids follow the declaration order.
    std::string classIdPath;
    std::string classIdText;
    // Every script's initializer is generated: it defines the script's classes, bases first.
    bool scriptInits = false;
};

// Turns the declaration files of one block into its bytes and the records of its tables.
// `references` are declarations of other blocks: their public types and namespaces can be named.
class BlockBuilder {
public:
    static BuiltBlock build(const BlockOptions& options, const std::vector<DeclFile>& scripts,
                            const std::vector<DeclFile>& references);

    // SHA-1 over the block name, one zero byte, then the block bytes.
    static std::array<uint8_t, 20> digestOf(const std::string& name, const std::vector<uint8_t>& bytes);
};

} // namespace tools
