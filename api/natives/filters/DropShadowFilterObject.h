#pragma once

#include "api/natives/filters/BitmapFilterObject.h"

namespace render {
class PlayerGradientFilter;
class ShadowFamilyFilter;
}

namespace vm {
class ArrayObject;
class String;
}

namespace api {

// The shared native half of the drop-shadow family: drop shadow, glow, bevel, gradient glow and
// gradient bevel. One set of accessors serves all five classes; the bevel's highlight is the main
// colour word, its shadow the second, and only the gradient classes declare the entry accessors.
class DropShadowFilterObject : public BitmapFilterObject {
public:
    DropShadowFilterObject(vm::VTable* vtable, vm::VMObject* delegate, std::unique_ptr<render::PlayerFilter> filter);

    double distance();
    void setDistance(double value);
    // Degrees in and out, radians stored; the remainder keeps the dividend's sign.
    double angle();
    void setAngle(double value);
    uint32_t color();
    void setColor(uint32_t value);
    double alpha();
    void setAlpha(double value);
    uint32_t shadowColor();
    void setShadowColor(uint32_t value);
    double shadowAlpha();
    void setShadowAlpha(double value);
    double blurX();
    void setBlurX(double value);
    double blurY();
    void setBlurY(double value);
    int32_t quality();
    void setQuality(int32_t value);
    double strength();
    void setStrength(double value);
    bool inner();
    void setInner(bool value);
    bool knockout();
    void setKnockout(bool value);
    bool hideObject();
    void setHideObject(bool value);
    vm::String* type();
    // "inner", "outer"; any other word selects full. TypeError 2007 for null.
    void setType(vm::String* value);

    vm::ArrayObject* colors();
    // At most 16 entries; sets the entry count.
    void setColors(vm::VMObject* value);
    vm::ArrayObject* alphas();
    // Entries past the array's length get alpha 1.
    void setAlphas(vm::VMObject* value);
    vm::ArrayObject* ratios();
    // Never adds entries: the count becomes the smaller of the two.
    void setRatios(vm::VMObject* value);

private:
    render::ShadowFamilyFilter& family() const;
    render::PlayerGradientFilter& gradient() const;
};

} // namespace api
