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
    gc::RCObject::clearSlot(&m_stageVideoList);
    gc::RCObject::clearSlot(&m_stage3DList);
    gc::GC::writeBarrierNoContainer(&m_displayList, nullptr);
    gc::GC::writeBarrierNoContainer(&m_toplevel, nullptr);
    m_player = nullptr;
}

void StagePlatform::setStageVideoList(vm::VMObject* list)
{
    gc::GC::writeBarrierRC(gc::GC::collectorOf(this), this, &m_stageVideoList, list);
}

void StagePlatform::setStage3DList(vm::VMObject* list)
{
    gc::GC::writeBarrierRC(gc::GC::collectorOf(this), this, &m_stage3DList, list);
}

}  // namespace diag
