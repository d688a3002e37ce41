#pragma once

#include "diagnostics/telemetry/TelemetryRecords.h"
#include "diagnostics/telemetry/TelemetrySerializable.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace diag {
class Telemetry;
}

namespace vm {
class VMCore;
}

namespace stage3d {
class Context3DDevice;
}

namespace api {

// The class of one kind of 3-D capture record: its name and member names, for the process.
template <size_t N>
constexpr diag::TelemetryStaticTraits stage3DRecordClass(const char* name, const char* const (&members)[N])
{
    return diag::TelemetryStaticTraits(name, members, uint32_t(N));
}

// What the 3-D natives tell a profiling tool. Capture records go only while the player's
// telemetry is connected with its "3D" category started; the resource metrics whenever it is
// connected, each only when it changed.
class Stage3DTelemetry
{
public:
    using Member = diag::TelemetryRecordValue;

    // The connection while the core's player captures, else null: callers build nothing then.
    static diag::Telemetry* capturing(vm::VMCore* core);
    // The connection while it is connected, else null.
    static diag::Telemetry* connected(vm::VMCore* core);
    // The metric's value: a record of the class, members in its order.
    static void send(diag::Telemetry* telemetry, const char* metric, const diag::TelemetryTraits& recordClass,
                     std::initializer_list<Member> members);
    // Captures when capturing: the usual form of a native's report.
    static void capture(vm::VMCore* core, const char* metric, const diag::TelemetryTraits& recordClass,
                        std::initializer_list<Member> members);
    // The device's draw calls of the frame and its resource counts and memory, slots 20-38.
    static void sendResourceMetrics(vm::VMCore* core, const stage3d::Context3DDevice& device);
};

} // namespace api
