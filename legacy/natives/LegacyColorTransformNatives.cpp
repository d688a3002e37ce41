// Colour transform objects of first-generation content (class 1105): eight doubles held as the
// object's native record, each channel's multiplier then its offset, red, green, blue and alpha.
#include "display/ColorTransform.h"
#include "legacy/LegacyContext.h"
#include "legacy/LegacyValueConversion.h"
#include "legacy/ScriptObject.h"
#include "legacy/natives/LegacyDisplayNatives.h"
#include "legacy/natives/LegacyNativeHost.h"

#include <algorithm>
#include <iterator>

namespace legacy {

namespace {

enum Field { RedMultiplier, RedOffset, GreenMultiplier, GreenOffset, BlueMultiplier, BlueOffset, AlphaMultiplier, AlphaOffset };

constexpr double kIdentity[8] = {1, 0, 1, 0, 1, 0, 1, 0};

void releaseBlock(void* block)
{
    delete[] static_cast<double*>(block);
}

double* blockOf(const ScriptObject* object)
{
    if (!object || object->kind() != ScriptObject::kColorTransform)
        return nullptr;
    return static_cast<double*>(object->aux().nativeData);
}

// Property methods from 101: the field each getter (odd) and setter (even) pair serves.
constexpr Field kProperties[] = {AlphaMultiplier, RedMultiplier, GreenMultiplier, BlueMultiplier,
                                 AlphaOffset,     RedOffset,     GreenOffset,     BlueOffset};

}  // namespace

const double* legacyColorTransformValues(const ScriptObject* object)
{
    return blockOf(object);
}

display::ColorTransform colorTransformFromDoubles(const double (&values)[8])
{
    using Channel = display::ColorTransform::Channel;
    const auto field = [](double value) { return static_cast<int16_t>(legacyNumberToInteger(value)); };
    display::ColorTransform transform;
    const Channel channels[] = {Channel::Red, Channel::Green, Channel::Blue, Channel::Alpha};
    for (int i = 0; i < 4; ++i) {
        transform.multiplier[channels[i]] = field(values[2 * i] * 256);
        transform.offset[channels[i]] = field(values[2 * i + 1]);
    }
    transform.updateFlags();
    return transform;
}

void LegacyColorTransform::dispatch(LegacyNativeCall& call)
{
    LegacyNativeHost& host = nativeHost(call);
    ScriptObject* self = call.thisObject;
    if (!self)
        return;
    if (call.word == 0) {
        if (!call.construct || !self->isPlainObject())
            return;
        double values[8];
        std::copy(std::begin(kIdentity), std::end(kIdentity), values);
        if (call.argumentCount >= 8) {
            // Multipliers then offsets, each in red, green, blue, alpha order.
            for (int i = 0; i < 4; ++i) {
                values[2 * i] = host.toNumber(call.arguments[i], false);
                values[2 * i + 1] = host.toNumber(call.arguments[i + 4], false);
            }
        } else if (call.argumentCount == 1) {
            if (const double* source = blockOf(LegacyContext::asObject(call.arguments[0])))
                std::copy(source, source + 8, values);
        }
        if (!self->isPlainObject())
            return;
        auto* block = new double[8];
        std::copy(std::begin(values), std::end(values), block);
        self->setKind(ScriptObject::kColorTransform);
        self->setNativeData(block, &releaseBlock);
        return;
    }
    double* block = blockOf(self);
    if (!block)
        return;
    if (call.word == 1) {
        const double* other = call.argumentCount > 0 ? blockOf(LegacyContext::asObject(call.arguments[0])) : nullptr;
        if (!other)
            return;
        for (int channel = 0; channel < 4; ++channel) {
            block[2 * channel + 1] += block[2 * channel] * other[2 * channel + 1];
            block[2 * channel] *= other[2 * channel];
        }
        return;
    }
    if (call.word >= 101 && call.word <= 116) {
        const Field field = kProperties[(call.word - 101) / 2];
        if (call.word % 2 == 1) {
            call.result = host.number(block[field]);
            return;
        }
        if (call.argumentCount == 0)
            return;
        const double value = host.toNumber(call.arguments[0], false);
        // The conversion may have run script that gave the object another record.
        if ((block = blockOf(self)))
            block[field] = value;
        return;
    }
    if (call.word == 117) {
        const auto part = [&](Field field) { return static_cast<uint32_t>(legacyNumberToInteger(block[field])); };
        const auto rgb = static_cast<int32_t>(part(RedOffset) << 16 | part(GreenOffset) << 8 | part(BlueOffset));
        call.result = host.number(rgb);
        return;
    }
    if (call.word == 118 && call.argumentCount > 0) {
        const uint32_t rgb = static_cast<uint32_t>(host.toInteger(call.arguments[0]));
        if (!(block = blockOf(self)))
            return;
        block[RedMultiplier] = block[GreenMultiplier] = block[BlueMultiplier] = 0;
        block[RedOffset] = (rgb >> 16) & 0xFF;
        block[GreenOffset] = (rgb >> 8) & 0xFF;
        block[BlueOffset] = rgb & 0xFF;
    }
}

}  // namespace legacy
