#pragma once

#include "diagnostics/telemetry/Telemetry.h"
#include "diagnostics/telemetry/TelemetryTransport.h"
#include "display/RegionReporter.h"
#include "vm/core/Atom.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace diag {
class MemoryTelemetrySampler;
struct TelemetryConfig;
}

namespace display {
class SObject;
struct SRECT;
}

namespace gc {
class HeldObject;
}

namespace vm {
class VMObject;
}

namespace player {

class CorePlayer;
class SecurityContext;

// What one player tells the profiling tool about itself over its telemetry connection: a fixed
// description at start, memory and cpu as they change, the regions the renderer redrew, and the
// detailed metrics the root movie asks for. Everything runs on the player thread.
class PlayerTelemetry final : public diag::TelemetryRequestHandler,
                              public diag::TelemetryCaptureOwner,
                              public display::RegionReporter
{
public:
    static constexpr int kMetricSlots = 39;
    static constexpr int kBitmapCategories = 18;
    static constexpr size_t kDigestBytes = 32;

    // Sends the start records while the connection stands.
    PlayerTelemetry(CorePlayer* player, diag::Telemetry* telemetry, const diag::TelemetryConfig& config);
    ~PlayerTelemetry();
    PlayerTelemetry(const PlayerTelemetry&) = delete;
    PlayerTelemetry& operator=(const PlayerTelemetry&) = delete;

    // The runtime's own commands: ".player.gc" asks the collector for a collection; the other
    // registered names fall to the connection's "Invalid method".
    bool handle(diag::TelemetryRequestContext& context) override;

    // The connection closed: the script core's samplers stop; the categories stay as they were.
    void stopCapture() override;

    // The root movie's EnableTelemetry tag: a 32-byte password digest, or null.
    void startDetailedMetrics(const uint8_t* digest);

    // Once per frame and at construction: memory metrics, and cpu when captured.
    void update();
    // Sends the value only when it differs from the last one of the slot.
    void sendIfChanged(int slot, const char* name, uint64_t value);
    uint32_t nextBitmapDataId() { return ++bitmapDataCounter_; }

    // The renderer's regions: offsets of the surfaces it draws into, nested; then each redrawn
    // object with its bounds in twips inside the span that began at begin. divisor turns twips
    // into the surface's units.
    void pushRegionOffset(int32_t x, int32_t y);
    void popRegionOffset();
    uint64_t regionSpanBegin() override { return telemetry_->now(); }
    void sendRegion(const char* metric, display::SObject* object, const display::SRECT& bounds, uint64_t begin,
                    int32_t divisor) override;
    void resetRegions() override;
    void endRegionFrame() override;

    // Custom metrics of movie script, the values converted after the runtime's AMF3 rules.
    void sendCustomMetric(const char* name, vm::Atom value);
    void sendCustomSpanMetric(const char* name, uint64_t begin, vm::Atom value);

    // Command handlers of movie script by name; they run only once detailed metrics started.
    bool hasCommandHandler(const std::string& name) const { return handlers_.count(name) != 0; }
    void registerCommandHandler(const std::string& name, vm::VMObject* handler, SecurityContext* context);
    void unregisterCommandHandler(const std::string& name);
    // Null when nothing is registered under the name.
    SecurityContext* handlerSecurityContext(const std::string& name) const;

    // The script core's memory telemetry once detailed metrics started it, else null.
    diag::MemoryTelemetrySampler* telemetrySampler() const;

    int32_t instanceNumber() const { return instanceNumber_; }
    bool detailedMetrics() const { return detailedMetrics_; }
    // The 3-D natives' capture records go only while connected with the "3D" category started.
    bool capturesStage3D() const { return connected() && stage3DEnabled_; }
    diag::Telemetry* telemetry() const { return telemetry_; }

private:
    struct Offset {
        int32_t x;
        int32_t y;
    };

    bool connected() const { return telemetry_->isConnected(); }
    void sendStartRecords();
    void sendMemoryMetrics();
    void sendCpuMetric();
    bool digestMatches(const uint8_t* digest) const;
    bool handleScriptCommand(diag::TelemetryRequestContext& context);

    struct Handler {
        std::unique_ptr<gc::HeldObject> function;
        SecurityContext* context;
    };

    bool captureStage3D_;
    bool stage3DEnabled_ = false;
    bool captureDisplayObjects_;
    bool displayObjectsEnabled_ = false;
    bool detailedMetrics_ = false;
    bool captureCpu_;
    bool captureAllocTraces_;
    bool allocTracesEnabled_ = false;
    bool captureAllGCAllocTraces_;
    bool allGCAllocTracesEnabled_ = false;
    int32_t allocTracesThreshold_;
    CorePlayer* player_;
    diag::Telemetry* telemetry_;
    uint8_t passwordDigest_[kDigestBytes];
    std::vector<Offset> regionOffsets_;
    std::vector<display::SObject*> markedObjects_;
    uint64_t lastRegionStart_ = 0;
    uint64_t lastSent_[kMetricSlots] = {};
    uint64_t lastCpuSampleTime_;
    double lastCpuTime_;
    double lastCpuValue_ = 0;
    int32_t instanceNumber_;
    uint32_t bitmapDataCounter_ = 0;
    std::map<std::string, Handler> handlers_;

    static std::atomic<int32_t> instanceCounter_;
};

} // namespace player
