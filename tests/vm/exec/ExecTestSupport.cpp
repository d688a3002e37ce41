#include "ExecTestSupport.h"

#include "TestbuiltinBlock.h"

#include "support/ScriptCatch.h"

#include "vm/abc/AbcParser.h"
#include "vm/abc/BlockNatives.h"
#include "vm/abc/PoolObject.h"
#include "vm/core/Exception.h"
#include "vm/exec/Verifier.h"
#include "vm/types/CoreTypes.h"
#include "vm/types/MethodInfo.h"
#include "vm/types/Toplevel.h"

#include "gc/GCRoot.h"

namespace exectest {

void ExecTest::SetUp()
{
    AbcTest::SetUp();
    vm::BlockNatives natives(core, vm::TestbuiltinBlock::versionedUris, &vm::TestbuiltinBlock::descriptor,
                             vm::TestbuiltinBlock::methodCount, vm::TestbuiltinBlock::classCount);
    natives.fillClasses(vm::TestbuiltinBlock::nativeClasses);
    natives.fillMethods(vm::TestbuiltinBlock::nativeMethods);
    ASSERT_EQ(errorOf([&] { builtinPool = natives.parse(domain); }), 0);
    types = core->types;
    toplevel = vm::Toplevel::create(core, nullptr);
    rooted_[0] = toplevel;
    rooted_[1] = builtinPool;
    rooted_[2] = domain;
    root_ = new gc::GCRoot(collector, rooted_, sizeof rooted_);
}

void ExecTest::TearDown()
{
    delete root_;
    AbcTest::TearDown();
}

abctest::BlockParts ExecTest::standardParts()
{
    abctest::BlockParts parts = abctest::BlockParts::minimal();
    parts.strings = {"", "int", "Number", "String", "Boolean", "x", "Object", "Error"};
    parts.namespaces = {{0x16, 1}};
    for (uint8_t name = 2; name <= 8; ++name)
        parts.multinames.push_back({0x07, 1, name});
    return parts;
}

vm::PoolObject* ExecTest::parseInDomain(const std::vector<uint8_t>& bytes)
{
    keptBlocks.push_back(bytes);
    const std::vector<uint8_t>& kept = keptBlocks.back();
    static const vm::NativeMethodEntry none[] = {{nullptr, 0, nullptr, -1}};
    vm::BlockNatives natives(core, nullptr, nullptr, 0, 0);
    natives.fillMethods(none);
    vm::PoolObject* parsed = nullptr;
    EXPECT_EQ(errorOf([&] {
        parsed = vm::AbcParser::decode(core, kept.data(), uint32_t(kept.size()), nullptr, domain, &natives, 0);
    }), 0);
    return parsed;
}

vm::PoolObject* ExecTest::scriptBlock(const std::string& code, uint32_t maxStack, uint32_t localCount,
                                      uint32_t maxScope, const std::vector<Handler>& handlers)
{
    abctest::BlockParts parts = standardParts();
    parts.bodies = {methodBody(0, maxStack, localCount, 0, maxScope, code, handlers)};
    return parseInDomain(parts.build());
}

int32_t ExecTest::verify(vm::MethodInfo* method, vm::CodeWriter* writer)
{
    vm::NullWriter nullWriter;
    return errorOf([&] {
        method->resolveSignature(true);
        vm::Verifier verifier(method, method->getSignature(), toplevel, nullptr, false);
        verifier.verify(writer ? writer : &nullWriter);
    });
}

std::string ExecTest::messageOf(const std::function<void()>& work)
{
    if (!vmtest::threwScriptError(core, work))
        return "";
    return vmtest::textOf(core, core->currentException->value);
}

vm::Traits* ExecTest::builtin(int32_t id) const
{
    return types->builtin(vm::BuiltinType(id));
}

void RecordingWriter::write(vm::FrameState* state, const uint8_t*, uint32_t opcode, vm::Traits* type)
{
    written.push_back({opcode, type, state->stackDepth ? state->stackTop() : vm::FrameValue()});
}

void RecordingWriter::writeOp1(vm::FrameState* state, const uint8_t*, uint32_t opcode, uint32_t, vm::Traits* type)
{
    written.push_back({opcode, type, state->stackDepth ? state->stackTop() : vm::FrameValue()});
}

void RecordingWriter::writeInstructionStart(vm::FrameState* state, const uint8_t* pc)
{
    tops.push_back({int32_t(pc - codeStart), state->stackDepth ? state->stackTop() : vm::FrameValue()});
}

void RecordingWriter::writePrologue(vm::FrameState*, const uint8_t* start, vm::Verifier* verifier)
{
    codeStart = start;
    driver = verifier;
    written.clear();
    tops.clear();
    blocks.clear();
}

void RecordingWriter::writeEpilogue(vm::FrameState*)
{
    blockStateCount = driver->frameStateCount();
    firstHasState = driver->hasFrameState(codeStart);
    handlerReached = driver->handlerReached();
}

void RecordingWriter::writeBlockStart(vm::FrameState* state)
{
    vm::FrameState* entry = driver->getFrameState(state->pc);
    blocks.push_back({int32_t(state->pc - codeStart), entry && entry->targetOfBackwardsBranch});
}

} // namespace exectest
