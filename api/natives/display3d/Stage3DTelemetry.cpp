#include "api/natives/display3d/Stage3DTelemetry.h"

#include "diagnostics/telemetry/Telemetry.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerTelemetry.h"
#include "player/core/script/PlayerQvmCore.h"
#include "stage3d/Context3DDevice.h"

namespace api {

namespace {

player::PlayerTelemetry* stage3DSessionOf(vm::VMCore* core)
{
    return core ? static_cast<player::PlayerQvmCore*>(core)->player().telemetrySession() : nullptr;
}

} // namespace

diag::Telemetry* Stage3DTelemetry::capturing(vm::VMCore* core)
{
    player::PlayerTelemetry* session = stage3DSessionOf(core);
    return session && session->capturesStage3D() ? session->telemetry() : nullptr;
}

diag::Telemetry* Stage3DTelemetry::connected(vm::VMCore* core)
{
    player::PlayerTelemetry* session = stage3DSessionOf(core);
    return session && session->telemetry()->isConnected() ? session->telemetry() : nullptr;
}

void Stage3DTelemetry::send(diag::Telemetry* telemetry, const char* metric, const diag::TelemetryTraits& recordClass,
                            std::initializer_list<Member> members)
{
    diag::TelemetryFieldRecord record(recordClass, members.begin(), uint32_t(members.size()));
    telemetry->sendValue(metric, &record, false);
}

void Stage3DTelemetry::capture(vm::VMCore* core, const char* metric, const diag::TelemetryTraits& recordClass,
                               std::initializer_list<Member> members)
{
    if (diag::Telemetry* telemetry = capturing(core))
        send(telemetry, metric, recordClass, members);
}

void Stage3DTelemetry::sendResourceMetrics(vm::VMCore* core, const stage3d::Context3DDevice& device)
{
    if (!connected(core))
        return;
    player::PlayerTelemetry* session = stage3DSessionOf(core);
    using namespace stage3d;
    const struct {
        const char* name;
        uint64_t value;
    } metrics[] = {
        {".3d.resource.drawCalls", uint64_t(device.drawCalls())},
        {".3d.resource.count.texture", uint64_t(device.resourceCount(kTextureKind))},
        {".3d.resource.count.texture.compressed", uint64_t(device.compressedCount(0))},
        {".3d.resource.count.cubetexture.compressed", uint64_t(device.compressedCount(1))},
        {".3d.resource.count.cubetexture", uint64_t(device.resourceCount(kCubeTextureKind))},
        {".3d.resource.count.program", uint64_t(device.resourceCount(kProgramKind))},
        {".3d.resource.count.indexbuffer", uint64_t(device.resourceCount(kIndexBufferKind))},
        {".3d.resource.count.vertexbuffer", uint64_t(device.resourceCount(kVertexBufferKind))},
        {".3d.resource.count.rectangletexture", uint64_t(device.resourceCount(kRectangleTextureKind))},
        {".3d.resource.count.rectangletexture.compressed", uint64_t(device.compressedCount(2))},
        {".3d.resource.mem.texture", device.chargedMemory(kTextureKind)},
        {".3d.resource.mem.texture.compressed", device.compressedBytes(0)},
        {".3d.resource.mem.cubetexture", device.chargedMemory(kCubeTextureKind)},
        {".3d.resource.mem.cubetexture.compressed", device.compressedBytes(1)},
        {".3d.resource.mem.program", device.chargedMemory(kProgramKind)},
        {".3d.resource.mem.indexbuffer", device.chargedMemory(kIndexBufferKind)},
        {".3d.resource.mem.vertexbuffer", device.chargedMemory(kVertexBufferKind)},
        {".3d.resource.mem.rectangletexture", device.chargedMemory(kRectangleTextureKind)},
        {".3d.resource.mem.rectangletexture.compressed", device.compressedBytes(2)},
    };
    // The session keeps the Stage3D metrics in slots 20 on.
    int slot = 20;
    for (const auto& metric : metrics)
        session->sendIfChanged(slot++, metric.name, metric.value);
}

} // namespace api
