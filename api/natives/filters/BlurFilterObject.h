#pragma once

#include "api/natives/filters/BitmapFilterObject.h"

namespace render {
class PlayerBlurFilter;
}

namespace api {

// The native half of a BlurFilter.
class BlurFilterObject : public BitmapFilterObject {
public:
    BlurFilterObject(vm::VTable* vtable, vm::VMObject* delegate);

    double blurX();
    void setBlurX(double value);
    double blurY();
    void setBlurY(double value);
    int32_t quality();
    void setQuality(int32_t value);

private:
    render::PlayerBlurFilter& blur() const;
};

} // namespace api
