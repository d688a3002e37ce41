#pragma once

#include "../support/TestCore.h"

#include "vm/abc/BlockNatives.h"
#include "vm/core/TextWriter.h"

#include "gc/GCRoot.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vm {
class Domain;
class PoolObject;
}

namespace abctest {

// Bytes of a hand-made block, written with the block format's encodings.
class BlockBytes {
public:
    BlockBytes& u8(uint32_t value);
    BlockBytes& u16(uint32_t value);
    BlockBytes& u30(uint32_t value);
    BlockBytes& s32(int32_t value) { return u30(uint32_t(value)); }
    BlockBytes& d64(double value);
    BlockBytes& str(const std::string& text);
    BlockBytes& raw(std::initializer_list<uint8_t> bytes);
    BlockBytes& version4616() { return u16(16).u16(46); }

    std::vector<uint8_t> bytes;
};

// The parts of a small well-formed block; tests change one part and build.
struct BlockParts {
    std::vector<int32_t> ints;
    std::vector<std::string> strings;
    // (kind byte, string index)
    std::vector<std::pair<uint8_t, uint32_t>> namespaces;
    std::vector<std::vector<uint32_t>> namespaceSets;
    // Each entry already encoded: kind byte and its fields.
    std::vector<std::vector<uint8_t>> multinames;
    std::vector<std::vector<uint8_t>> methods;
    std::vector<std::vector<uint8_t>> metadata;
    std::vector<std::vector<uint8_t>> instances;
    std::vector<std::vector<uint8_t>> classes;
    std::vector<std::vector<uint8_t>> scripts;
    std::vector<std::vector<uint8_t>> bodies;

    // One script (method 0) with no traits, one untyped method.
    static BlockParts minimal();
    std::vector<uint8_t> build() const;
};

// Collects what the core writes to its console.
class CapturingSink : public vm::ConsoleSink {
public:
    void writeText(const char* text) override { captured += text; }
    void writeText(const char* text, size_t length) override { captured.append(text, length); }
    std::string captured;
};

// A core with the type state of the block parser attached.
class AbcTest : public vmtest::CoreTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The VerifyError id raised by work, 0 when it raises nothing, -1 for another value.
    int32_t errorOf(const std::function<void()>& work);
    // Parses a hand-made block with (empty) native tables, in a fresh domain.
    vm::PoolObject* parseWithNatives(const std::vector<uint8_t>& bytes);
    int32_t parseError(const std::vector<uint8_t>& bytes);
    CapturingSink* captureConsole();

    // The fixture lives outside the scanned stack: what a member alone points to is kept alive
    // through it until TearDown.
    template <class T>
    void root(T*& member)
    {
        roots_.push_back(std::make_unique<gc::GCRoot>(collector, &member, sizeof member));
    }

    vm::Domain* domain = nullptr;
    // Blocks the pools point into stay alive for the test.
    std::vector<std::vector<uint8_t>> keptBlocks;

private:
    std::vector<std::unique_ptr<gc::GCRoot>> roots_;
};

} // namespace abctest
