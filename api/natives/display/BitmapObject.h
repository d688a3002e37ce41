#pragma once

#include "api/natives/display/DisplayObject.h"

#include <memory>

namespace display {
class SCharacter;
class ScriptPlayer;
}

namespace render {
class BitmapDataRef;
}

namespace api {

// The native half of a Bitmap: a display object whose node shows one BitmapData through a bitmap
// reference of its own. Several Bitmaps may show one BitmapData; each redraws when it changes.
class BitmapObject : public DisplayObject {
public:
    BitmapObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~BitmapObject() override;

    // The constructor's native: the bitmapData setter (null: the image the movie links to the
    // class, else an empty bitmap), then pixel snapping and smoothing.
    void ctor(vm::VMObject* bitmapData, vm::String* pixelSnapping, bool smoothing);
    vm::VMObject* bitmapData() const { return bitmapData_; }
    // ArgumentError 2015 for a BitmapData without a bitmap (the object is stored first). A new
    // bitmap starts with pixel snapping "auto" and smoothing off.
    void setBitmapData(vm::VMObject* bitmapData);
    // Null without a node; "never", "always" or "auto".
    vm::String* pixelSnapping();
    // TypeError 2007 for null, ArgumentError 2008 for another word.
    void setPixelSnapping(vm::String* value);
    bool smoothing();
    void setSmoothing(bool value);

protected:
    void releasingNode(display::SObject* node) override;

private:
    // A copy of the image the movie links to this object's class; null when it links none. TypeError
    // 2079 when the class is linked to another kind of symbol, Error 1000 when the copy cannot be made.
    vm::VMObject* linkedImage();
    // The BitmapData of the image a timeline placed: an instance of the class linked to the image, else
    // a copy of its pixels. TypeError 2079 (the node let go) for a node that shows something else.
    vm::VMObject* placedImage();
    static display::SCharacter* makeImageCharacter(display::ScriptPlayer& movie);
    // The node's character (kind 12) and the bitmap character it draws, both private to this object.
    display::SCharacter* shapeCharacter() const;
    void showBitmap(display::SCharacter& shape, display::SObject& node);

    vm::VMObject* bitmapData_ = nullptr;
    display::SCharacter* bitmapCharacter_ = nullptr;
    std::unique_ptr<render::BitmapDataRef> reference_;
};

} // namespace api
