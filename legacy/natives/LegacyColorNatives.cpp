// Colour objects of first-generation content (class 700): the colour transform of the clip their
// "target" member names.
#include "display/ColorTransform.h"
#include "display/SObject.h"
#include "legacy/LegacyContext.h"
#include "legacy/LegacyValueConversion.h"
#include "legacy/ScriptObject.h"
#include "legacy/natives/LegacyDisplayNatives.h"
#include "legacy/natives/LegacyNativeHost.h"

#include <cmath>

namespace legacy {

namespace {

using display::ColorTransform;

// Member names of method 1's and method 3's objects, by channel in the transform's order.
struct ChannelNames {
    ColorTransform::Channel channel;
    const char* multiplier;
    const char* offset;
};
const ChannelNames kChannels[] = {{ColorTransform::Red, "ra", "rb"},
                                  {ColorTransform::Green, "ga", "gb"},
                                  {ColorTransform::Blue, "ba", "bb"},
                                  {ColorTransform::Alpha, "aa", "ab"}};

display::SObject* targetOf(LegacyNativeHost& host, ScriptObject* colour)
{
    ScriptAtom target;
    if (!colour || !host.readMember(colour, "target", target) || target.resolved().kind() == ScriptAtom::kUndefined)
        return nullptr;
    return host.clipOfTarget(target);
}

void store(display::SObject& clip, ColorTransform transform)
{
    transform.updateFlags();
    clip.setColorTransform(transform);
    clip.modified(display::SObject::Changed);
}

int16_t field(double value)
{
    return static_cast<int16_t>(legacyNumberToInteger(value));
}

}  // namespace

void LegacyColor::dispatch(LegacyNativeCall& call)
{
    LegacyNativeHost& host = nativeHost(call);
    display::SObject* clip = targetOf(host, call.thisObject);
    if (!clip)
        return;
    switch (call.word) {
    case 0: {
        if (call.argumentCount != 1)
            return;
        const uint32_t rgb = static_cast<uint32_t>(host.toInteger(call.arguments[0]));
        if (!(clip = targetOf(host, call.thisObject)))
            return;
        ColorTransform transform = clip->colorTransform();
        for (const ChannelNames& entry : kChannels) {
            if (entry.channel != ColorTransform::Alpha)
                transform.multiplier[entry.channel] = 0;
        }
        transform.offset[ColorTransform::Red] = static_cast<int16_t>((rgb >> 16) & 0xFF);
        transform.offset[ColorTransform::Green] = static_cast<int16_t>((rgb >> 8) & 0xFF);
        transform.offset[ColorTransform::Blue] = static_cast<int16_t>(rgb & 0xFF);
        store(*clip, transform);
        return;
    }
    case 1: {
        ScriptObject* values = call.argumentCount == 1 ? LegacyContext::asObject(call.arguments[0]) : nullptr;
        if (!values)
            return;
        ColorTransform transform = clip->colorTransform();
        for (const ChannelNames& entry : kChannels) {
            ScriptAtom value;
            if (host.readMember(values, entry.multiplier, value))
                transform.multiplier[entry.channel] = field(host.toNumber(value, true) * 256 / 100);
            if (host.readMember(values, entry.offset, value))
                transform.offset[entry.channel] = static_cast<int16_t>(host.toInteger(value));
        }
        if ((clip = targetOf(host, call.thisObject)))
            store(*clip, transform);
        return;
    }
    case 2: {
        const ColorTransform& transform = clip->colorTransform();
        const auto byte = [&](ColorTransform::Channel channel) { return static_cast<uint32_t>(static_cast<uint16_t>(transform.offset[channel])); };
        call.result = host.number(static_cast<double>(byte(ColorTransform::Red) << 16 | byte(ColorTransform::Green) << 8 | byte(ColorTransform::Blue)));
        return;
    }
    case 3: {
        const ColorTransform transform = clip->colorTransform();
        ScriptObject* values = host.newPlainObject();
        for (const ChannelNames& entry : kChannels) {
            values->setMemberByName(entry.multiplier, host.number(transform.multiplier[entry.channel] * 100.0 / 256));
            values->setMemberByName(entry.offset, host.number(transform.offset[entry.channel]));
        }
        call.result = LegacyContext::objectAtom(values);
        return;
    }
    default:
        return;
    }
}

}  // namespace legacy
