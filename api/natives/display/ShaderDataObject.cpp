#include "api/natives/display/ShaderDataObject.h"

#include "api/natives/display/BitmapDataObject.h"
#include "api/natives/display/ShaderInputObject.h"
#include "api/natives/display/ShaderParameterObject.h"

#include "gc/GC.h"
#include "gc/RCObject.h"
#include "player/core/script/PlayerToplevel.h"
#include "render/soft/bitmapdata/PlayerBitmapData.h"
#include "render/soft/shader/ShaderByteCode.h"
#include "render/soft/shader/ShaderProgramData.h"
#include "vm/bytes/ByteArrayObject.h"
#include "vm/bytes/DataIOBase.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/DoubleVectorObject.h"
#include "vm/types/Toplevel.h"

#include <cstring>

namespace api {

namespace {

constexpr int32_t kUnusableInput = 2004;
// Image descriptors keep sizes in 16 bits; the job's size limit serves for inputs too.
constexpr int32_t kMaxInputSide = 8191;

vm::String* nameOf(vm::VMCore* core, const std::string& name)
{
    return core->internStringUTF8(reinterpret_cast<const uint8_t*>(name.data()), int32_t(name.size()));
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
        auto* array = static_cast<vm::ByteArrayObject*>(value);
        const vm::ByteArray& bytes = array->bytes();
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

ShaderDataObject::ShaderDataObject(vm::VTable* vtable, vm::VMObject* delegate) : vm::VMObject(vtable, delegate) {}

ShaderDataObject::~ShaderDataObject()
{
    gc::RCObject::clearSlot(&byteCode_);
}

void ShaderDataObject::setByteCode(vm::VMObject* byteCode)
{
    auto* toplevel = static_cast<player::PlayerToplevel*>(this->toplevel());
    toplevel->checkNullArgument(byteCode, "byteCode");
    gc::GC::writeBarrierRC(collector(), this, &byteCode_, byteCode);
    const vm::ByteArray& bytes = static_cast<vm::ByteArrayObject*>(byteCode)->bytes();
    code_ = render::ShaderByteCode::parse(bytes.data(), bytes.length());
    if (!code_)
        return;
    vm::VMCore* core = this->core();
    for (std::size_t i = 0; i < code_->parameters.size(); ++i) {
        const render::ShaderByteCode::Parameter& parameter = code_->parameters[i];
        ShaderParameterObject* published = ShaderParameterObject::make(this, parameter.type, int32_t(i), parameter.defaults);
        toplevel->setPublicProperty(toAtom(), nameOf(core, parameter.name),
                                    published->toAtom());
    }
    for (std::size_t i = 0; i < code_->inputs.size(); ++i) {
        const render::ShaderByteCode::Input& input = code_->inputs[i];
        ShaderInputObject* published = ShaderInputObject::make(this, input.channels, int32_t(i));
        toplevel->setPublicProperty(toAtom(), nameOf(core, input.name),
                                    published->toAtom());
    }
}

std::shared_ptr<render::ShaderProgramData> ShaderDataObject::program(int32_t firstInput)
{
    if (!code_)
        return nullptr;
    auto* toplevel = static_cast<player::PlayerToplevel*>(this->toplevel());
    vm::VMCore* core = this->core();
    auto property = [&](const std::string& name) {
        return toplevel->getPublicProperty(toAtom(), nameOf(core, name));
    };
    std::vector<std::vector<uint32_t>> values;
    for (const render::ShaderByteCode::Parameter& parameter : code_->parameters) {
        ShaderParameterObject* published = ShaderParameterObject::fromAtom(this, property(parameter.name));
        values.push_back(published ? published->components() : std::vector<uint32_t> {});
    }
    auto data = std::make_shared<render::ShaderProgramData>();
    data->code = code_->program(values);
    data->outputChannels = code_->outputChannels;
    data->images.reserve(code_->inputs.size());
    for (std::size_t i = std::size_t(std::max(firstInput, 0)); i < code_->inputs.size(); ++i)
        copyInput(toplevel, ShaderInputObject::fromAtom(this, property(code_->inputs[i].name)), code_->inputs[i].channels,
                  *data, int32_t(i) + 1);
    return data;
}

} // namespace api
