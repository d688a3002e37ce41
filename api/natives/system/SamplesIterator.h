#pragma once

#include "vm/abc/AtomHashtable.h"
#include "vm/objects/VMObject.h"

#include <cstdint>

namespace diag {
class Sampler;
}

namespace vm {
class Toplevel;
}

namespace api {

// What _getSamples answers: a for-each over the samples the sampler holds now, each built as the
// class factory's Sample, NewObjectSample or DeleteObjectSample with its StackFrames. Once the
// sampler clears or replaces its buffer (or goes) the iteration ends, as a for-in at once does.
class SamplesIterator final : public vm::VMObject {
public:
    static SamplesIterator* create(vm::Toplevel* toplevel, diag::Sampler* sampler, vm::VMObject* classFactory);
    ~SamplesIterator() override;

    int32_t nextNameIndex(int32_t index) override;
    vm::Atom nextName(int32_t index) override;
    vm::Atom nextValue(int32_t index) override;

private:
    SamplesIterator(vm::VTable* vtable, vm::VMObject* delegate, diag::Sampler* sampler, vm::VMObject* classFactory);
    // The sampler still holds the buffer this iteration began on.
    bool bufferUnchanged() const;
    vm::Atom build(const uint8_t*& cursor);

    // Made on Object's type, whose dynamic table lies right after the base: it is kept here, so that
    // a property script stores on the iterator never lands on the fields below.
    vm::AtomHashtable objectTable_;
    diag::Sampler* sampler_;
    vm::VMObject* classFactory_ = nullptr;
    uint64_t generation_;
    const uint8_t* cursor_;
    uint32_t left_;
};

} // namespace api
