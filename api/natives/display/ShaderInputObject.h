#pragma once

#include "vm/objects/VMObject.h"

#include <cstdint>

namespace api {

// The native half of a ShaderInput: one input image a shader's byte code declares, published on its
// ShaderData under the input's name, and the BitmapData, ByteArray or Vector.<Number> given for it.
class ShaderInputObject : public vm::VMObject {
public:
    static constexpr int32_t kClassId = 526;

    ShaderInputObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~ShaderInputObject() override;

    // A new input of the channel count and index, as a platform that reads byte code publishes it.
    static ShaderInputObject* make(vm::VMObject* self, int32_t channels, int32_t index);
    // The input of a property value, or null when the value is none.
    static ShaderInputObject* fromAtom(vm::VMObject* self, vm::Atom value);

    // --- natives ---
    vm::Atom input() const { return input_; }
    // ArgumentError 2004 unless a BitmapData, a ByteArray or a Vector.<Number>.
    void setInput(vm::Atom value);
    int32_t width() const { return width_; }
    void setWidth(int32_t width) { width_ = width; }
    int32_t height() const { return height_; }
    void setHeight(int32_t height) { height_ = height; }
    int32_t channels() const { return channels_; }
    int32_t index() const { return index_; }

private:
    vm::Atom input_ = vm::kNullObjectAtom;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t channels_ = 0;
    int32_t index_ = 0;
};

} // namespace api
