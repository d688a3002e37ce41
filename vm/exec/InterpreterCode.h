#pragma once

#include "vm/core/Atom.h"
#include "vm/exec/CodeWriter.h"
#include "vm/objects/PropertyCache.h"

#include "gc/GCObject.h"

#include <cstdint>
#include <vector>

namespace vm {

class MethodInfo;

// The form the interpreter runs a verified method body in, decoded once: one fixed-size record per
// instruction the verifier reached, with operands widened, branch targets resolved to records,
// double constants boxed once, and a property cache for each site of a name known before the run.
// Every record keeps its instruction's byte offset, which exception tables, line marks and stack
// traces speak in. The method holds its code and the collector frees both together.
class InterpreterCode : public gc::GCObject {
public:
    // Record codes beyond the byte codes: sites of a compile-time name that read, write or call
    // through their cache (the record's a), the name index in the cache's site.
    enum : uint16_t {
        kGetPropertyCached = 0x100,
        kSetPropertyCached,
        kCallPropertyCached,
        kCallPropVoidCached,
        // Reads and writes of a local only these records touch (its index in a), which may hold a
        // double box nothing else holds: a read whose value the next arithmetic record takes while
        // the local is written again before anything can read it (the box may take the result), any
        // other read (the box is shared from then on), and a write.
        kGetLocalDying,
        kGetLocalShared,
        kSetLocalOwned,
        kCodeCount
    };

    // Record flags. kSpareOperand: an arithmetic record that only pushes of other values separate
    // from the arithmetic record before it (or from a kGetLocalDying read), on every path, so that
    // a double box the record before made is held by nothing but the stack when this one takes it.
    // kOwnsResult: a kSetLocalOwned write that directly follows an arithmetic record on every path,
    // so that a box that record made is held by the local alone once written.
    enum : uint16_t { kSpareOperand = 1, kOwnsResult = 2 };

    struct Op {
        uint16_t code;
        uint16_t flags;
        uint32_t offset;
        // Branches: the target record; lookupswitch: the first of its targets (default, then the
        // cases); pushdouble: the constant; cached sites: the site; else the first operand.
        int32_t a;
        // The second operand (argument counts of calls, the case count of lookupswitch).
        int32_t b;
    };

    struct PropertySite {
        PropertyCache cache;
        uint32_t name;
    };
    struct CallSite {
        CallSiteCache cache;
        uint32_t name;
    };

    // Decodes the body at the instruction offsets the verifier reached (ascending) and keeps the
    // result with the method.
    static InterpreterCode* build(MethodInfo* method, const std::vector<uint32_t>& starts);

    const Op* ops() const { return ops_; }
    // The record of the instruction at a byte offset the verifier reached.
    const Op* at(uint32_t offset) const;
    const int32_t* switchTargets() const { return switchTargets_; }
    Atom constant(int32_t i) const { return constants_[i]; }
    PropertySite& propertySite(int32_t i) const { return propertySites_[i]; }
    CallSite& callSite(int32_t i) const { return callSites_[i]; }

private:
    InterpreterCode() = default;

    Op* ops_ = nullptr;
    int32_t count_ = 0;
    int32_t* switchTargets_ = nullptr;
    Atom* constants_ = nullptr;
    PropertySite* propertySites_ = nullptr;
    CallSite* callSites_ = nullptr;
};

// The link of the verifier's chain that notes where each verified instruction starts.
class VerifiedStarts : public CodeWriter {
public:
    explicit VerifiedStarts(CodeWriter* next) : CodeWriter(next) {}
    void writePrologue(FrameState* state, const uint8_t* codeStart, Verifier* driver) override;
    void writeOpcodeVerified(FrameState* state, const uint8_t* pc, uint32_t opcode) override;
    // Ascending and without repeats.
    std::vector<uint32_t> offsets();

private:
    const uint8_t* codeStart_ = nullptr;
    std::vector<uint32_t> offsets_;
};

} // namespace vm
