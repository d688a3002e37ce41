#include "FontTestSupport.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

namespace fonts::testing {

namespace {

bool shouldFail(CountingAllocator* self)
{
    if (self->failAfter < 0)
        return false;
    return self->failAfter-- == 0;
}

void* countingAllocate(EngineAllocator* allocator, size_t size)
{
    auto* self = static_cast<CountingAllocator*>(allocator);
    if (shouldFail(self))
        return nullptr;
    ++self->live;
    return std::malloc(size ? size : 1);
}

void* countingReallocate(EngineAllocator* allocator, void* block, size_t size)
{
    auto* self = static_cast<CountingAllocator*>(allocator);
    if (shouldFail(self))
        return nullptr;
    if (!block)
        ++self->live;
    return std::realloc(block, size ? size : 1);
}

void countingFree(EngineAllocator* allocator, void* block)
{
    if (!block)
        return;
    --static_cast<CountingAllocator*>(allocator)->live;
    std::free(block);
}

} // namespace

CountingAllocator::CountingAllocator() : EngineAllocator{countingAllocate, countingReallocate, countingFree, nullptr}
{
}

CountingAllocator::~CountingAllocator()
{
    EXPECT_EQ(live, 0) << "engine blocks leaked";
}

std::vector<uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string fixturePath(const std::string& name)
{
    return std::string(FONTS_FIXTURE_DIR) + "/" + name;
}

} // namespace fonts::testing

namespace fonts::testing {

void putU16(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    if (bytes.size() < at + 2)
        bytes.resize(at + 2);
    bytes[at] = uint8_t(value >> 8);
    bytes[at + 1] = uint8_t(value);
}

void putU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    putU16(bytes, at, value >> 16);
    putU16(bytes, at + 2, value & 0xFFFF);
}

std::vector<uint8_t> makeSfnt(const std::vector<SfntTable>& tables)
{
    std::vector<uint8_t> out;
    putU32(out, 0, 0x00010000);
    putU16(out, 4, uint32_t(tables.size()));
    size_t data = 12 + 16 * tables.size();
    out.resize(data);
    for (size_t i = 0; i < tables.size(); ++i) {
        const SfntTable& t = tables[i];
        const size_t record = 12 + 16 * i;
        putU32(out, record, (uint32_t(uint8_t(t.tag[0])) << 24) | (uint32_t(uint8_t(t.tag[1])) << 16) |
                                (uint32_t(uint8_t(t.tag[2])) << 8) | uint8_t(t.tag[3]));
        putU32(out, record + 8, uint32_t(out.size()));
        putU32(out, record + 12, uint32_t(t.bytes.size()));
        out.insert(out.end(), t.bytes.begin(), t.bytes.end());
        out.resize((out.size() + 3) & ~size_t{3});
    }
    return out;
}

std::vector<uint8_t> replaceTable(const std::vector<uint8_t>& font, const char* tag, std::vector<uint8_t> bytes)
{
    auto u32 = [&](size_t at) {
        return (uint32_t(font[at]) << 24) | (uint32_t(font[at + 1]) << 16) | (uint32_t(font[at + 2]) << 8) |
               font[at + 3];
    };
    const uint32_t count = (font[4] << 8) | font[5];
    std::vector<std::string> tags;
    for (uint32_t i = 0; i < count; ++i)
        tags.emplace_back(reinterpret_cast<const char*>(&font[12 + 16 * i]), 4);
    std::vector<SfntTable> tables;
    for (uint32_t i = 0; i < count; ++i) {
        const size_t record = 12 + 16 * i;
        if (tags[i] == tag)
            tables.push_back({tags[i].c_str(), bytes});
        else
            tables.push_back({tags[i].c_str(), {font.begin() + u32(record + 8),
                                                font.begin() + u32(record + 8) + u32(record + 12)}});
    }
    if (std::find(tags.begin(), tags.end(), tag) == tags.end())
        tables.push_back({tag, std::move(bytes)});
    return makeSfnt(tables);
}

} // namespace fonts::testing
