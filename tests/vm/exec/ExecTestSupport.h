#pragma once

#include "../abc/AbcTestSupport.h"
#include "Assembler.h"

#include "vm/exec/CodeWriter.h"
#include "vm/exec/FrameState.h"

#include <string>
#include <vector>

namespace gc {
class GCRoot;
}

namespace vm {
class MethodInfo;
class PoolObject;
class Toplevel;
class Traits;
class CoreTypes;
}

namespace exectest {

// A core with the test builtin block parsed, so that blocks made by a test can name its
// types, and a toplevel for binding lookups.
class ExecTest : public abctest::AbcTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Strings 1..: "", "int", "Number", "String", "Boolean", "x", "Object", "Error";
    // namespace 1 is the public one; multinames 1.. are the QNames of those strings from "int" on.
    static abctest::BlockParts standardParts();
    enum Name : uint8_t { kInt = 1, kNumber, kString, kBoolean, kX, kObject, kError };
    vm::PoolObject* parseInDomain(const std::vector<uint8_t>& bytes);
    // A block whose script initializer (method 0) has the given body.
    vm::PoolObject* scriptBlock(const std::string& code, uint32_t maxStack = 4, uint32_t localCount = 2,
                                uint32_t maxScope = 2, const std::vector<Handler>& handlers = {});
    // The VerifyError id of verifying the method with the writer (0 when it verifies).
    int32_t verify(vm::MethodInfo* method, vm::CodeWriter* writer = nullptr);
    // The text of the error thrown by work, empty when none.
    std::string messageOf(const std::function<void()>& work);
    vm::Traits* builtin(int32_t id) const;

    vm::PoolObject* builtinPool = nullptr;
    vm::Toplevel* toplevel = nullptr;
    vm::CoreTypes* types = nullptr;

private:
    // Keeps the toplevel, the builtin pool and the domain alive across collections.
    gc::GCRoot* root_ = nullptr;
    void* rooted_[3] = {};
};

// Records what reaches the end of a writer chain.
class RecordingWriter : public vm::NullWriter {
public:
    struct Entry {
        uint32_t opcode;
        vm::Traits* type;
        vm::FrameValue top;
    };
    void write(vm::FrameState* state, const uint8_t* pc, uint32_t opcode, vm::Traits* type) override;
    void writeOp1(vm::FrameState* state, const uint8_t* pc, uint32_t opcode, uint32_t operand,
                  vm::Traits* type) override;
    void writeInstructionStart(vm::FrameState* state, const uint8_t* pc) override;
    void writePrologue(vm::FrameState* state, const uint8_t* codeStart, vm::Verifier* driver) override;
    void writeEpilogue(vm::FrameState* state) override;
    void writeBlockStart(vm::FrameState* state) override;

    std::vector<Entry> written;
    // The stack top at each instruction start of the last pass, by code offset.
    std::vector<std::pair<int32_t, vm::FrameValue>> tops;
    const uint8_t* codeStart = nullptr;
    vm::Verifier* driver = nullptr;
    // What the driver answered at the end of the last pass.
    int32_t blockStateCount = 0;
    bool firstHasState = false;
    bool handlerReached = false;
    // Code offsets of the blocks loaded from states, with their backward-branch flag.
    std::vector<std::pair<int32_t, bool>> blocks;
};

} // namespace exectest
