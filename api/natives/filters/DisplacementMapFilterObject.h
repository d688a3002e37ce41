#pragma once

#include "api/natives/filters/BitmapFilterObject.h"

namespace render {
class PlayerDisplacementMapFilter;
}

namespace vm {
class String;
}

namespace api {

// The native half of a DisplacementMapFilter. The engine filter is a user of its map bitmap, so the
// pixels live as long as the filter does.
class DisplacementMapFilterObject : public BitmapFilterObject {
public:
    DisplacementMapFilterObject(vm::VTable* vtable, vm::VMObject* delegate);

    // A new BitmapData over the map on every read; null without a map.
    vm::VMObject* mapBitmap();
    // TypeError 2007 for null, ArgumentError 2015 for a disposed bitmap.
    void setMapBitmap(vm::VMObject* value);
    vm::VMObject* mapPoint();
    void setMapPoint(vm::VMObject* value);
    uint32_t componentX();
    void setComponentX(uint32_t value);
    uint32_t componentY();
    void setComponentY(uint32_t value);
    double scaleX();
    void setScaleX(double value);
    double scaleY();
    void setScaleY(double value);
    vm::String* mode();
    // ArgumentError 2008 for a word other than the four modes (case counts).
    void setMode(vm::String* value);
    uint32_t color();
    void setColor(uint32_t value);
    double alpha();
    void setAlpha(double value);

private:
    render::PlayerDisplacementMapFilter& displacement() const;
};

} // namespace api
