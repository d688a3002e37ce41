#pragma once

#include "api/natives/media/CameraRollService.h"

#include "vm/objects/ClassClosure.h"
#include "vm/objects/VMObject.h"

namespace api {

// The class object of CameraRollBrowseOptions.
class CameraRollBrowseOptionsClass : public vm::ClassClosure {
public:
    explicit CameraRollBrowseOptionsClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    // SecurityError 3205 outside the application sandbox.
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);
};

// Where the image picker's popover points and how big it is. Negative or NaN values are refused
// with ArgumentError 2004 and change nothing.
class CameraRollBrowseOptionsObject : public vm::VMObject {
public:
    using vm::VMObject::VMObject;

    double get_width() { return width_; }
    void set_width(double value);
    double get_height() { return height_; }
    void set_height(double value);
    // A new Rectangle of the stored edges.
    vm::VMObject* get_origin();
    // The edges are kept rounded to whole pixels, each on its own.
    void set_origin(vm::VMObject* rectangle);

    bool isDefault() const { return width_ == 0 && height_ == 0 && left_ == right_ && top_ == bottom_; }
    CameraRollService::BrowseOptions request() const;

private:
    double width_ = 0;
    double height_ = 0;
    int32_t left_ = 0;
    int32_t right_ = 0;
    int32_t top_ = 0;
    int32_t bottom_ = 0;
};

} // namespace api
