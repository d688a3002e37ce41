#pragma once

#include "api/natives/events/EventObject.h"

#include <cstdint>
#include <vector>

namespace api {

// A TouchEvent: an Event with its local point in pixels, the intermediate points of a move (x, y,
// pressure per sample) and the pen's tool buttons.
class TouchEventObject : public EventObject {
public:
    TouchEventObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~TouchEventObject() override;

    double localX() const { return localX_; }
    void setLocalX(double value) { localX_ = value; }
    double localY() const { return localY_; }
    void setLocalY(double value) { localY_ = value; }
    double getStageX();
    double getStageY();
    void updateAfterEvent();
    bool isToolButtonDown(int32_t index) const { return (toolButtons_ >> (uint32_t(index) & 31)) & 1; }
    void setToolButtons(uint32_t mask) { toolButtons_ = mask; }

    // The input layer's samples: stage points in twips, converted to the target's pixels on first read.
    void attachStageSamples(std::vector<float> samples);
    // TypeError 2007 for a null buffer. Writes three floats per sample, after what the buffer holds
    // when appending, else into the emptied buffer; answers the number of samples.
    uint32_t getSamples(vm::VMObject* buffer, bool append);
    // The samples as they are, for a clone: its setSamples reads them back.
    uint32_t privateGetSamples(vm::VMObject* buffer);
    void setSamples(vm::VMObject* bytes);

private:
    void convertSamples();
    uint32_t writeSamples(vm::VMObject* buffer);

    double localX_ = 0;
    double localY_ = 0;
    std::vector<float> samples_;
    bool samplesInTwips_ = false;
    uint32_t toolButtons_ = 0;
};

} // namespace api
