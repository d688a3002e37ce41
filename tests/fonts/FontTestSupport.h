#pragma once

#include "fonts/core/EngineAllocator.h"

#include <cstdint>
#include <string>
#include <vector>

namespace fonts::testing {

// Counts live blocks and can refuse the n-th allocation from now.
struct CountingAllocator : EngineAllocator
{
    CountingAllocator();
    ~CountingAllocator();
    int64_t live = 0;
    int64_t failAfter = -1; // allocations left before one fails; -1 never
};

std::vector<uint8_t> readFile(const std::string& path);
std::string fixturePath(const std::string& name);

} // namespace fonts::testing

namespace fonts::testing {

struct SfntTable
{
    const char* tag;
    std::vector<uint8_t> bytes;
};

// A plain sfnt (version 0x00010000) with the tables in the given order, each padded to 4 bytes.
std::vector<uint8_t> makeSfnt(const std::vector<SfntTable>& tables);
// The font rebuilt from its own tables with one table's bytes replaced (or added when absent).
std::vector<uint8_t> replaceTable(const std::vector<uint8_t>& font, const char* tag, std::vector<uint8_t> bytes);
void putU16(std::vector<uint8_t>& bytes, size_t at, uint32_t value);
void putU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value);

} // namespace fonts::testing
