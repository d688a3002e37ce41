#include "api/natives/filters/DropShadowFilterObject.h"

#include "api/natives/filters/FilterValues.h"

#include "player/core/script/PlayerToplevel.h"
#include "render/soft/filters/FilterClamps.h"
#include "render/soft/filters/PlayerGradientFilter.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ArrayObject.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace api {

DropShadowFilterObject::DropShadowFilterObject(vm::VTable* vtable, vm::VMObject* delegate,
                                               std::unique_ptr<render::PlayerFilter> filter)
    : BitmapFilterObject(vtable, delegate, std::move(filter))
{
}

render::ShadowFamilyFilter& DropShadowFilterObject::family() const
{
    return static_cast<render::ShadowFamilyFilter&>(*filter_);
}

// Only the gradient classes declare the accessors that reach this.
render::PlayerGradientFilter& DropShadowFilterObject::gradient() const
{
    return static_cast<render::PlayerGradientFilter&>(*filter_);
}

double DropShadowFilterObject::distance()
{
    return family().distance;
}

void DropShadowFilterObject::setDistance(double value)
{
    family().distance = value;
}

double DropShadowFilterObject::angle()
{
    return family().angle * 180 / std::numbers::pi;
}

void DropShadowFilterObject::setAngle(double value)
{
    family().angle = render::FilterClamps::radians(value);
}

uint32_t DropShadowFilterObject::color()
{
    return family().color & 0xFFFFFF;
}

void DropShadowFilterObject::setColor(uint32_t value)
{
    family().color = render::FilterClamps::withColor(family().color, value);
}

double DropShadowFilterObject::alpha()
{
    return alphaOf(family().color);
}

void DropShadowFilterObject::setAlpha(double value)
{
    family().color = render::FilterClamps::withAlpha(family().color, value);
}

uint32_t DropShadowFilterObject::shadowColor()
{
    return family().secondColor & 0xFFFFFF;
}

void DropShadowFilterObject::setShadowColor(uint32_t value)
{
    family().secondColor = render::FilterClamps::withColor(family().secondColor, value);
}

double DropShadowFilterObject::shadowAlpha()
{
    return alphaOf(family().secondColor);
}

void DropShadowFilterObject::setShadowAlpha(double value)
{
    family().secondColor = render::FilterClamps::withAlpha(family().secondColor, value);
}

double DropShadowFilterObject::blurX()
{
    return family().blurX;
}

void DropShadowFilterObject::setBlurX(double value)
{
    family().blurX = render::FilterClamps::blur(value);
}

double DropShadowFilterObject::blurY()
{
    return family().blurY;
}

void DropShadowFilterObject::setBlurY(double value)
{
    family().blurY = render::FilterClamps::blur(value);
}

int32_t DropShadowFilterObject::quality()
{
    return family().quality;
}

void DropShadowFilterObject::setQuality(int32_t value)
{
    family().quality = render::FilterClamps::quality(value);
}

double DropShadowFilterObject::strength()
{
    return family().strength / 256.0;
}

void DropShadowFilterObject::setStrength(double value)
{
    family().strength = render::FilterClamps::strength(value);
}

bool DropShadowFilterObject::inner()
{
    return family().inner;
}

void DropShadowFilterObject::setInner(bool value)
{
    family().inner = value;
}

bool DropShadowFilterObject::knockout()
{
    return family().knockout;
}

void DropShadowFilterObject::setKnockout(bool value)
{
    family().knockout = value;
}

bool DropShadowFilterObject::hideObject()
{
    return !family().compositeSource;
}

void DropShadowFilterObject::setHideObject(bool value)
{
    family().compositeSource = !value;
}

vm::String* DropShadowFilterObject::type()
{
    const render::ShadowFamilyFilter& f = family();
    const char* name = f.inner && !f.onTop ? "inner" : f.inner || f.onTop ? "full" : "outer";
    return core()->internConstantString(name);
}

void DropShadowFilterObject::setType(vm::String* value)
{
    playerToplevel()->checkNullArgument(value, "type");
    render::ShadowFamilyFilter& f = family();
    const bool inner = value->equalsLatin1("inner");
    f.inner = inner;
    f.onTop = !inner && !value->equalsLatin1("outer");
}

vm::ArrayObject* DropShadowFilterObject::colors()
{
    const render::PlayerGradientFilter& g = gradient();
    vm::ArrayObject* out = FilterValues::newArray(playerToplevel());
    for (uint32_t i = 0; i < g.stopCount; ++i)
        out->setUintProperty(i, core()->intToAtom(int32_t(g.colors[i] & 0xFFFFFF)));
    return out;
}

void DropShadowFilterObject::setColors(vm::VMObject* value)
{
    vm::ArrayObject* values = FilterValues::array(playerToplevel(), value, "colors Array");
    render::PlayerGradientFilter& g = gradient();
    const uint32_t count = std::min<uint32_t>(values->getLength(), 16);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t rgb = uint32_t(core()->atomToInt32(values->getUintProperty(i))) & 0xFFFFFF;
        g.colors[i] = (g.colors[i] & 0xFF000000u) | rgb;
    }
    g.stopCount = uint8_t(count);
    g.rebuildRamp();
}

vm::ArrayObject* DropShadowFilterObject::alphas()
{
    const render::PlayerGradientFilter& g = gradient();
    vm::ArrayObject* out = FilterValues::newArray(playerToplevel());
    for (uint32_t i = 0; i < g.stopCount; ++i)
        out->setUintProperty(i, core()->doubleToAtom(alphaOf(g.colors[i])));
    return out;
}

void DropShadowFilterObject::setAlphas(vm::VMObject* value)
{
    vm::ArrayObject* values = FilterValues::array(playerToplevel(), value, "alphas Array");
    render::PlayerGradientFilter& g = gradient();
    const uint32_t length = values->getLength();
    for (uint32_t i = 0; i < g.stopCount; ++i) {
        const uint32_t byte = i < length ? uint32_t(render::FilterClamps::clampedInt(core()->atomToNumber(values->getUintProperty(i)) * 255, 0, 255)) : 255;
        g.colors[i] = (g.colors[i] & 0xFFFFFFu) | byte << 24;
    }
    g.rebuildRamp();
}

vm::ArrayObject* DropShadowFilterObject::ratios()
{
    const render::PlayerGradientFilter& g = gradient();
    vm::ArrayObject* out = FilterValues::newArray(playerToplevel());
    for (uint32_t i = 0; i < g.stopCount; ++i)
        out->setUintProperty(i, core()->intToAtom(g.ratios[i]));
    return out;
}

void DropShadowFilterObject::setRatios(vm::VMObject* value)
{
    vm::ArrayObject* values = FilterValues::array(playerToplevel(), value, "ratios");
    render::PlayerGradientFilter& g = gradient();
    const uint32_t count = std::min<uint32_t>(values->getLength(), g.stopCount);
    for (uint32_t i = 0; i < count; ++i)
        g.ratios[i] = uint8_t(std::clamp(core()->atomToInt32(values->getUintProperty(i)), 0, 255));
    g.stopCount = uint8_t(count);
    g.rebuildRamp();
}

} // namespace api
