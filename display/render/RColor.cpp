#include "display/render/RColor.h"

#include "display/render/REdge.h"

namespace display {

void RColor::setColorARGB(uint32_t argb)
{
    const uint16_t lanes[4] = {uint16_t(argb & 0xff), uint16_t((argb >> 8) & 0xff), uint16_t((argb >> 16) & 0xff), uint16_t(argb >> 24)};
    setSolidLanes(lanes);
}

void RColor::setSolidLanes(const uint16_t lanes[4])
{
    const uint32_t alpha = lanes[3];
    for (int i = 0; i < 4; ++i)
        colour[i] = lanes[i];
    if (alpha >= 255) {
        blend = Opaque;
        return;
    }
    for (int i = 0; i < 3; ++i)
        colour[i] = uint16_t(((alpha + 1) * lanes[i]) >> 8);
    blend = Translucent;
}

uint32_t RColor::colorARGB() const
{
    return uint32_t(colour[3]) << 24 | uint32_t(colour[2]) << 16 | uint32_t(colour[1]) << 8 | colour[0];
}

void RColor::deleteList(RColor* head)
{
    while (head) {
        RColor* next = head->next;
        delete head;
        head = next;
    }
}

RColor* RColor::newClip(RColor*& list)
{
    auto* clip = new RColor;
    clip->kind = Clip;
    clip->flags = Prepared;
    clip->next = list;
    list = clip;
    return clip;
}

void REdge::deleteList(REdge* head)
{
    while (head) {
        REdge* next = head->next;
        delete head;
        head = next;
    }
}

} // namespace display
