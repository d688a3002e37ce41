#include "api/natives/events/TouchEventObject.h"

#include "api/natives/display/DisplayObject.h"
#include "api/natives/events/InputEventSupport.h"

#include "display/SObject.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/bytes/ByteArrayObject.h"

namespace api {

TouchEventObject::TouchEventObject(vm::VTable* vtable, vm::VMObject* delegate) : EventObject(vtable, delegate) {}

TouchEventObject::~TouchEventObject() = default;

double TouchEventObject::getStageX()
{
    return InputEventSupport::stageCoordinate(this, localX_, localY_, false);
}

double TouchEventObject::getStageY()
{
    return InputEventSupport::stageCoordinate(this, localX_, localY_, true);
}

void TouchEventObject::updateAfterEvent()
{
    InputEventSupport::updateAfterEvent(this);
}

void TouchEventObject::attachStageSamples(std::vector<float> samples)
{
    samples_ = std::move(samples);
    samplesInTwips_ = true;
}

void TouchEventObject::convertSamples()
{
    if (!samplesInTwips_)
        return;
    samplesInTwips_ = false;
    vm::VMObject* touched = target();
    display::SObject* node = touched && EventDispatcherObject::isInstanceOfClassNamed(touched, "skellan.display.DisplayObject")
                                 ? static_cast<DisplayObject*>(touched)->node()
                                 : nullptr;
    for (size_t i = 0; i + 2 < samples_.size(); i += 3) {
        double x = samples_[i];
        double y = samples_[i + 1];
        if (node)
            InputEventSupport::stageToNode(node, samples_[i], samples_[i + 1], x, y);
        samples_[i] = float(x / 20);
        samples_[i + 1] = float(y / 20);
    }
}

uint32_t TouchEventObject::writeSamples(vm::VMObject* buffer)
{
    auto* bytes = static_cast<vm::ByteArrayObject*>(buffer);
    for (float value : samples_)
        bytes->writeFloat(value);
    return uint32_t(samples_.size() / 3);
}

uint32_t TouchEventObject::getSamples(vm::VMObject* buffer, bool append)
{
    static_cast<player::PlayerToplevel*>(toplevel())->checkNullArgument(buffer, "bytes");
    convertSamples();
    auto* bytes = static_cast<vm::ByteArrayObject*>(buffer);
    if (append)
        bytes->set_position(bytes->get_length());
    else
        bytes->clear();
    return writeSamples(buffer);
}

uint32_t TouchEventObject::privateGetSamples(vm::VMObject* buffer)
{
    convertSamples();
    return buffer ? writeSamples(buffer) : 0;
}

void TouchEventObject::setSamples(vm::VMObject* bytes)
{
    auto* source = static_cast<vm::ByteArrayObject*>(bytes);
    const uint32_t count = source->get_length() / 4;
    source->set_position(0);
    samples_.clear();
    samples_.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
        samples_.push_back(float(source->readFloat()));
    samplesInTwips_ = false;
}

} // namespace api
