#include "tests/api/natives/display/ByteCodeShaderSupport.h"

#include "tests/render/soft/shader/ShaderByteCode.h"

#include "api/natives/display/BitmapDataObject.h"
#include "api/natives/display/ShaderDataObject.h"
#include "api/natives/display/ShaderInputObject.h"
#include "api/natives/display/ShaderParameterObject.h"
#include "player/core/script/PlayerToplevel.h"
#include "render/soft/bitmapdata/PlayerBitmapData.h"
#include "render/soft/shader/ShaderProgramData.h"
#include "vm/bytes/ByteArrayObject.h"
#include "vm/bytes/DataIOBase.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/DoubleVectorObject.h"
#include "vm/types/Toplevel.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

namespace api::testing {

namespace {

using render::shadertest::ShaderByteCode;

constexpr int32_t kUnusableInput = 2004;
// Image descriptors keep sizes in 16 bits; the job's size limit serves for inputs too.
constexpr int32_t kMaxInputSide = 8191;

std::shared_ptr<const ShaderByteCode> codeOf(ShaderDataObject& data)
{
    const vm::ByteArray& bytes = static_cast<vm::ByteArrayObject*>(data.byteCode())->bytes();
    return ShaderByteCode::parse(bytes.data(), bytes.length());
}

player::PlayerToplevel* toplevelOf(ShaderDataObject& data)
{
    return static_cast<player::PlayerToplevel*>(data.toplevel());
}

vm::String* nameOf(vm::VMCore* core, const std::string& name)
{
    return core->internStringUTF8(reinterpret_cast<const uint8_t*>(name.data()), int32_t(name.size()));
}

vm::Atom property(ShaderDataObject& data, const std::string& name)
{
    return toplevelOf(data)->getPublicProperty(data.toAtom(), nameOf(data.core(), name));
}

// The value's components as the program takes them (raw bits); elements beyond the value's length are
// left to the defaults.
std::vector<uint32_t> componentsOf(ShaderParameterObject* parameter)
{
    std::vector<uint32_t> out;
    vm::VMObject* value = parameter ? parameter->value() : nullptr;
    if (!value)
        return out;
    vm::VMCore* core = parameter->core();
    const int32_t type = parameter->typeNumber();
    const uint32_t count = std::min<uint32_t>(value->getLengthProperty(), uint32_t(ShaderByteCode::componentCount(type)));
    for (uint32_t k = 0; k < count; ++k) {
        const vm::Atom element = value->getUintProperty(k);
        switch (ShaderByteCode::valueKind(type)) {
        case ShaderByteCode::ValueKind::Float: out.push_back(std::bit_cast<uint32_t>(float(core->atomToNumber(element)))); break;
        case ShaderByteCode::ValueKind::Int: out.push_back(uint32_t(core->atomToInt32(element))); break;
        case ShaderByteCode::ValueKind::Bool: out.push_back(core->atomToBoolean(element) ? 1u : 0u); break;
        }
    }
    return out;
}

void describe(render::ShaderProgramData& data, int32_t slot, int32_t width, int32_t height, int32_t format,
              std::vector<uint8_t> pixels)
{
    data.images.push_back(std::move(pixels));
    render::ShaderImageDescriptor& image = data.descriptors[slot];
    image.width = int16_t(width);
    image.height = int16_t(height);
    image.format = format;
    image.data = data.images.back().data();
}

// The input's value copied as the interpreter reads it: a bitmap's premultiplied words as bytes, numbers
// as floats of the declared channel count.
void copyInput(player::PlayerToplevel* toplevel, ShaderInputObject* input, int32_t channels, render::ShaderProgramData& data,
               int32_t slot)
{
    const vm::Atom atom = input ? input->input() : vm::kNullObjectAtom;
    if (vm::atomIsNullOrUndefined(atom))
        toplevel->throwArgumentError(kUnusableInput);
    auto* value = static_cast<vm::VMObject*>(vm::atomPointer(atom));
    if (toplevel->atomIsType(atom, toplevel->playerClassTraits(BitmapDataObject::kClassId))) {
        render::PlayerBitmapData& bitmap = static_cast<BitmapDataObject*>(value)->validBitmap(false);
        const int32_t width = bitmap.width(), height = bitmap.height();
        std::vector<uint8_t> pixels(std::size_t(width) * std::size_t(height) * 4);
        for (int32_t y = 0; y < height; ++y)
            std::memcpy(pixels.data() + std::size_t(y) * std::size_t(width) * 4, bitmap.pixelRow(y), std::size_t(width) * 4);
        describe(data, slot, width, height, width * 4 << 8 | 0x40, std::move(pixels));
        return;
    }
    const int32_t width = input->width(), height = input->height();
    if (width < 1 || height < 1 || width > kMaxInputSide || height > kMaxInputSide)
        toplevel->throwArgumentError(kUnusableInput);
    const std::size_t count = std::size_t(width) * std::size_t(height) * std::size_t(channels);
    std::vector<uint8_t> pixels(count * 4);
    if (toplevel->atomIsType(atom, toplevel->getClass(vm::kClassByteArray)->instanceTraits())) {
        const vm::ByteArray& bytes = static_cast<vm::ByteArrayObject*>(value)->bytes();
        if (bytes.length() < count * 4)
            toplevel->throwArgumentError(kUnusableInput);
        std::memcpy(pixels.data(), bytes.data(), count * 4);
        if (bytes.endian == vm::DataIOBase::kBigEndian)
            for (std::size_t i = 0; i < count * 4; i += 4) {
                std::swap(pixels[i], pixels[i + 3]);
                std::swap(pixels[i + 1], pixels[i + 2]);
            }
    } else {
        auto* vector = static_cast<vm::DoubleVectorObject*>(value);
        if (vector->getLength() < count)
            toplevel->throwArgumentError(kUnusableInput);
        for (std::size_t i = 0; i < count; ++i) {
            const float number = float(vector->getUnsigned(uint32_t(i)));
            std::memcpy(pixels.data() + i * 4, &number, 4);
        }
    }
    describe(data, slot, width, height, width * channels * 4 << 8 | channels << 4 | 2, std::move(pixels));
}

} // namespace

void ByteCodeShaderSupport::prepare(ShaderDataObject& data)
{
    std::shared_ptr<const ShaderByteCode> code = codeOf(data);
    if (!code)
        return;
    player::PlayerToplevel* toplevel = toplevelOf(data);
    vm::VMCore* core = data.core();
    for (std::size_t i = 0; i < code->parameters.size(); ++i) {
        const ShaderByteCode::Parameter& parameter = code->parameters[i];
        ShaderParameterObject* published = ShaderParameterObject::make(&data, parameter.type, int32_t(i));
        auto* values = static_cast<vm::ArrayClass*>(toplevel->getClass(vm::kClassArray))->newArray(uint32_t(parameter.defaults.size()));
        for (uint32_t k = 0; k < parameter.defaults.size(); ++k) {
            const uint32_t bits = parameter.defaults[k];
            vm::Atom value = vm::kUndefinedAtom;
            switch (ShaderByteCode::valueKind(parameter.type)) {
            case ShaderByteCode::ValueKind::Float: value = core->doubleToAtom(std::bit_cast<float>(bits)); break;
            case ShaderByteCode::ValueKind::Int: value = core->intToAtom(int32_t(bits)); break;
            case ShaderByteCode::ValueKind::Bool: value = bits ? vm::kTrueAtom : vm::kFalseAtom; break;
            }
            values->setUintProperty(k, value);
        }
        published->setValue(values);
        toplevel->setPublicProperty(data.toAtom(), nameOf(core, parameter.name), published->toAtom());
    }
    for (std::size_t i = 0; i < code->inputs.size(); ++i) {
        const ShaderByteCode::Input& input = code->inputs[i];
        ShaderInputObject* published = ShaderInputObject::make(&data, input.channels, int32_t(i));
        toplevel->setPublicProperty(data.toAtom(), nameOf(core, input.name), published->toAtom());
    }
}

std::shared_ptr<const render::ShaderProgramData> ByteCodeShaderSupport::program(ShaderDataObject& data, int32_t firstInput, bool)
{
    std::shared_ptr<const ShaderByteCode> code = codeOf(data);
    if (!code)
        return nullptr;
    std::vector<std::vector<uint32_t>> values;
    for (const ShaderByteCode::Parameter& parameter : code->parameters)
        values.push_back(componentsOf(ShaderParameterObject::fromAtom(&data, property(data, parameter.name))));
    auto made = std::make_shared<render::ShaderProgramData>();
    made->code = code->program(values);
    made->outputChannels = code->outputChannels;
    made->images.reserve(code->inputs.size());
    for (std::size_t i = std::size_t(std::max(firstInput, 0)); i < code->inputs.size(); ++i)
        copyInput(toplevelOf(data), ShaderInputObject::fromAtom(&data, property(data, code->inputs[i].name)), code->inputs[i].channels,
                  *made, int32_t(i) + 1);
    return made;
}

} // namespace api::testing
