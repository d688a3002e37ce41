#include "AbcTestSupport.h"

#include "../support/ScriptCatch.h"

#include "vm/abc/AbcParser.h"
#include "vm/core/Exception.h"
#include "vm/types/CoreTypes.h"
#include "vm/types/Domain.h"

#include <cstring>

namespace abctest {

BlockBytes& BlockBytes::u8(uint32_t value)
{
    bytes.push_back(uint8_t(value));
    return *this;
}

BlockBytes& BlockBytes::u16(uint32_t value)
{
    return u8(value & 0xFF).u8(value >> 8);
}

BlockBytes& BlockBytes::u30(uint32_t value)
{
    do {
        uint8_t byte = value & 0x7F;
        value >>= 7;
        if (value)
            byte |= 0x80;
        bytes.push_back(byte);
    } while (value);
    return *this;
}

BlockBytes& BlockBytes::d64(double value)
{
    uint8_t raw[8];
    std::memcpy(raw, &value, 8);
    bytes.insert(bytes.end(), raw, raw + 8);
    return *this;
}

BlockBytes& BlockBytes::str(const std::string& text)
{
    u30(uint32_t(text.size()));
    bytes.insert(bytes.end(), text.begin(), text.end());
    return *this;
}

BlockBytes& BlockBytes::raw(std::initializer_list<uint8_t> values)
{
    bytes.insert(bytes.end(), values.begin(), values.end());
    return *this;
}

BlockParts BlockParts::minimal()
{
    BlockParts parts;
    parts.strings = {"x"};
    parts.namespaces = {{0x16, 0}};
    // method 0: no parameters, any return type, no name, no flags
    parts.methods = {{0, 0, 0, 0}};
    parts.scripts = {{0, 0}};
    return parts;
}

namespace {

void appendTable(BlockBytes& out, const std::vector<std::vector<uint8_t>>& entries, bool counted, uint32_t extra)
{
    if (counted)
        out.u30(uint32_t(entries.size()) + extra);
    for (const auto& entry : entries)
        out.bytes.insert(out.bytes.end(), entry.begin(), entry.end());
}

} // namespace

std::vector<uint8_t> BlockParts::build() const
{
    BlockBytes out;
    out.version4616();
    out.u30(ints.empty() ? 0 : uint32_t(ints.size()) + 1);
    for (int32_t value : ints)
        out.s32(value);
    out.u30(0);
    out.u30(0);
    out.u30(strings.empty() ? 0 : uint32_t(strings.size()) + 1);
    for (const auto& text : strings)
        out.str(text);
    out.u30(namespaces.empty() ? 0 : uint32_t(namespaces.size()) + 1);
    for (const auto& ns : namespaces)
        out.u8(ns.first).u30(ns.second);
    out.u30(namespaceSets.empty() ? 0 : uint32_t(namespaceSets.size()) + 1);
    for (const auto& set : namespaceSets) {
        out.u30(uint32_t(set.size()));
        for (uint32_t member : set)
            out.u30(member);
    }
    appendTable(out, multinames, true, multinames.empty() ? 0 : 1);
    if (multinames.empty())
        out.bytes.back() = 0;
    appendTable(out, methods, true, 0);
    appendTable(out, metadata, true, 0);
    appendTable(out, instances, true, 0);
    appendTable(out, classes, false, 0);
    appendTable(out, scripts, true, 0);
    appendTable(out, bodies, true, 0);
    return out.bytes;
}

void AbcTest::SetUp()
{
    CoreTest::SetUp();
    root(domain);
    domain = vm::Domain::create(core, nullptr);
}

void AbcTest::TearDown()
{
    roots_.clear();
    CoreTest::TearDown();
}

int32_t AbcTest::errorOf(const std::function<void()>& work)
{
    if (!vmtest::threwScriptError(core, work))
        return 0;
    vm::Atom value = core->currentException->value;
    if (vm::atomKind(value) != vm::kStringTag || vm::atomIsNull(value))
        return -1;
    std::string text = vmtest::textOf(core, value);
    if (text.rfind("Error #", 0) != 0)
        return -1;
    return std::stoi(text.substr(7));
}

vm::PoolObject* AbcTest::parseWithNatives(const std::vector<uint8_t>& bytes)
{
    keptBlocks.push_back(bytes);
    const std::vector<uint8_t>& kept = keptBlocks.back();
    vm::BlockNatives natives(core, nullptr, nullptr, 0, 0);
    return vm::AbcParser::decode(core, kept.data(), uint32_t(kept.size()), nullptr, vm::Domain::create(core, nullptr),
                                 &natives, 0);
}

int32_t AbcTest::parseError(const std::vector<uint8_t>& bytes)
{
    return errorOf([&] { parseWithNatives(bytes); });
}

CapturingSink* AbcTest::captureConsole()
{
    auto* sink = new (collector) CapturingSink();
    core->setConsoleSink(sink);
    return sink;
}

} // namespace abctest
