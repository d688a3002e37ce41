#include "diagnostics/StagePlatform.h"

namespace diag {

StagePlatform::StagePlatform(display::DisplayList* displayList, api::PlayerToplevel* toplevel)
{
    gc::GC::writeBarrierNoContainer(&m_displayList, displayList);
    gc::GC::writeBarrierNoContainer(&m_toplevel, toplevel);
}

StagePlatform::StagePlatform(player::CorePlayer* player) : m_player(player)
{
    gc::GC::writeBarrierNoContainer(&m_displayList, nullptr);
    gc::GC::writeBarrierNoContainer(&m_toplevel, nullptr);
}

StagePlatform::~StagePlatform()
{
    gc::GC::writeBarrierNoContainer(&m_displayList, nullptr);
    gc::GC::writeBarrierNoContainer(&m_toplevel, nullptr);
    m_player = nullptr;
}

}  // namespace diag
