#include "player/core/PlayerTelemetry.h"

#include "diagnostics/TelemetryScriptValues.h"
#include "diagnostics/sampler/TelemetrySampler.h"
#include "diagnostics/telemetry/TelemetryConfig.h"
#include "diagnostics/telemetry/TelemetryDecodedValues.h"
#include "diagnostics/telemetry/TelemetryRecords.h"
#include "display/Geometry.h"
#include "display/SObject.h"
#include "display/ScriptPlayer.h"
#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "gc/HeldObject.h"
#include "net/rtmfp/RtmfpSha256.h"
#include "platform/host/darwin/ProcessUsage.h"
#include "platform/host/darwin/Sysctl.h"
#include "player/core/CTGlobals.h"
#include "player/core/CorePlayer.h"
#include "player/core/ProcessPlayerList.h"
#include "player/core/script/PlayerAmfTypes.h"
#include "player/core/script/PlayerQvmCore.h"
#include "vm/core/Exception.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/Utf8Buffer.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/VMObject.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"
#include "vm/types/VTable.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace player {

std::atomic<int32_t> PlayerTelemetry::instanceCounter_ {0};

namespace {

constexpr const char* kVersionText = "19,0,0,169";
constexpr const char* kTypeText = "Tarnyx";
constexpr const char* kPlayerGc = ".player.gc";
constexpr const char* kCategoryStart = ".tlm.category.start";
// The runtime's commands this session takes: ".player.gc" only is served.
constexpr const char* kRuntimeCommands[] = {".snapshot.get", ".displayList.get", kPlayerGc};

enum Slot : int {
    kMemTotal = 0,
    kMemUsed = 1,
    kMemManaged = 2,
    kMemManagedUsed = 3,
    kMemByteArray = 4,
    kMemBitmap = 5,
    kMemNetwork = 6,
    kMemNetworkShared = 7,
    kMemScript = 8,
    kMemBitmapCache = 9,
    kMemBitmapFilter = 10,
    kMemBitmapImage = 11,
    kMemBitmapData = 12,
    kMemBitmapSource = 13,
    kMemBitmapDisplay = 14,
    kMemOtherInstances = 16,
    kMemTelemetryOverhead = 18,
};

// The nearest KB.
uint32_t nearestKilobytes(uint64_t bytes) { return uint32_t((bytes + 512) >> 10); }

uint32_t onlineProcessorCount()
{
    int32_t count = 0;
    return platform::darwin::sysctlInt("hw.ncpu", count) && count > 0 ? uint32_t(count) : 1u;
}

// User and system seconds divided by the processor count.
double normalizedCpuSeconds(uint32_t processors)
{
    return double(platform::darwin::processCpuMicroseconds()) / 1000000.0 / double(processors);
}

} // namespace

PlayerTelemetry::PlayerTelemetry(CorePlayer* player, diag::Telemetry* telemetry, const diag::TelemetryConfig& config)
    : captureStage3D_(config.stage3DCaptureAvailable || config.stage3DCaptureActive),
      captureDisplayObjects_(config.displayObjectCapture),
      captureCpu_(config.cpuCapture),
      captureAllocTraces_(config.scriptObjectAllocationTraces),
      captureAllGCAllocTraces_(config.allGCAllocationTraces),
      allocTracesThreshold_(config.gcAllocationTracesThreshold),
      player_(player),
      telemetry_(telemetry),
      instanceNumber_(instanceCounter_.fetch_add(1, std::memory_order_relaxed))
{
    lastCpuSampleTime_ = telemetry_->now();
    lastCpuTime_ = normalizedCpuSeconds(onlineProcessorCount());
    net::sha256(config.password.data(), config.password.size(), passwordDigest_);
    sendStartRecords();
    for (const char* method : kRuntimeCommands)
        telemetry_->registerHandler(method, this);
}

PlayerTelemetry::~PlayerTelemetry()
{
    // The connection outlives the session for a moment in the player's teardown: it must not call back.
    for (const char* method : kRuntimeCommands)
        telemetry_->unregisterHandler(method);
    for (const auto& [name, handler] : handlers_)
        telemetry_->unregisterHandler(name.c_str());
    // Memory telemetry ends with the session (the connection closing, or the player going).
    if (diag::MemoryTelemetrySampler* sampler = telemetrySampler())
        sampler->stop();
    std::memset(passwordDigest_, 0, sizeof passwordDigest_);
}

void PlayerTelemetry::sendStartRecords()
{
    // Each record goes only while connected; a record that cannot go does not stop the next.
    auto send = [this](const char* name, auto value) {
        if (connected())
            telemetry_->sendValue(name, value);
    };
    send(".player.version", kVersionText);
    send(".player.tarnyxversion", CorePlayer::kVersionMarkerText);
    send(".player.type", kTypeText);
    CTGlobals* globals = player_->globals();
    send(".player.debugger", bool(globals && globals->debuggerMode));
    send(".player.global.date", globals ? globals->startTime : 0.0);
    send(".player.instance", uint32_t(instanceNumber_));
    CorePlayer* root = player_->rootPlayer;
    if (root && root != player_ && root->telemetrySession())
        send(".player.root", uint32_t(root->telemetrySession()->instanceNumber()));
    if (display::ScriptPlayer* movie = player_->levels) {
        send(".player.scriptplayerversion", int32_t(movie->version()));
        const std::string capabilities = player_->platformServerString(movie->version());
        send(".platform.capabilities", capabilities.c_str());
    }
    send(".platform.cpucount", onlineProcessorCount());
    update();
    send(".tlm.category.unavailable", "sampler");
    if (captureCpu_)
        send(kCategoryStart, "cpu");
    const std::pair<const char*, bool> categories[] = {
        {"3D", captureStage3D_},
        {"sampler", false},
        {"displayobjects", captureDisplayObjects_},
        {"alloctraces", captureAllocTraces_},
        {"allalloctraces", captureAllGCAllocTraces_},
    };
    for (const auto& [name, captured] : categories)
        send(captured ? ".tlm.category.enable" : ".tlm.category.disable", name);
}

bool PlayerTelemetry::digestMatches(const uint8_t* digest) const
{
    // Every byte is compared whatever the first difference: the time taken tells nothing of the digest.
    uint8_t difference = 0;
    for (size_t i = 0; i < kDigestBytes; ++i)
        difference |= uint8_t(digest[i] ^ passwordDigest_[i]);
    return difference == 0;
}

void PlayerTelemetry::startDetailedMetrics(const uint8_t* digest)
{
    if (digest && !digestMatches(digest)) {
        if (connected())
            telemetry_->sendValue(".tlm.detailedMetrics.error", "Wrong password");
        return;
    }
    detailedMetrics_ = true;
    telemetry_->sendValue(kCategoryStart, "customMetrics");
    const std::pair<const char*, bool*> categories[] = {
        {"3D", captureStage3D_ ? &stage3DEnabled_ : nullptr},
        {"displayobjects", captureDisplayObjects_ ? &displayObjectsEnabled_ : nullptr},
        {"alloctraces", captureAllocTraces_ ? &allocTracesEnabled_ : nullptr},
        {"allalloctraces", captureAllGCAllocTraces_ ? &allGCAllocTracesEnabled_ : nullptr},
    };
    for (const auto& [name, enabled] : categories) {
        if (!enabled)
            continue;
        *enabled = true;
        telemetry_->sendValue(kCategoryStart, name);
    }
    // This build offers the tool no stack samples: the sampler category is unavailable and never starts.
    PlayerQvmCore* core = player_->qvmCore();
    if (core && (allocTracesEnabled_ || allGCAllocTracesEnabled_)) {
        diag::MemoryTelemetrySampler* sampler = core->telemetrySampler();
        if (allocTracesEnabled_)
            sampler->startAllocationTraces(telemetry_);
        if (allGCAllocTracesEnabled_)
            sampler->startAllAllocationTraces(telemetry_, uint32_t(std::max(allocTracesThreshold_, 0)));
    }
    telemetry_->sendValue(".tlm.detailedMetrics.start", true);
}

void PlayerTelemetry::stopCapture()
{
    if (diag::MemoryTelemetrySampler* sampler = telemetrySampler())
        sampler->stop();
}

bool PlayerTelemetry::handle(diag::TelemetryRequestContext& context)
{
    const std::optional<std::string>& method = context.request->method();
    if (!method)
        return false;
    if (method->empty() || (*method)[0] != '.')
        return handleScriptCommand(context);
    if (*method != kPlayerGc)
        return false;
    if (gc::GC* collector = player_->collector())
        collector->requestCollection();
    return true;
}

namespace {

void respondTo(diag::Telemetry& telemetry, const diag::TelemetryRequest& request, const diag::TelemetryValue* result,
             int32_t errorCode, const char* message)
{
    if (!request.hasId())
        return;
    diag::TelemetryRecordValue value;
    if (result) {
        value.form = diag::TelemetryRecordValue::kValue;
        value.value = result;
    }
    diag::TelemetryErrorRecord error(errorCode, message);
    diag::TelemetryResponseRecord response(value, message ? &error : nullptr, request.id());
    telemetry.sendResponse(&response);
}

// Movie clips and first-generation XML documents, known by the classes of the object's own toplevel.
class PlayerScriptValueKinds final : public diag::PlayerValueKinds
{
public:
    bool isMovieClip(vm::VMObject* object) override { return PlayerAmfTypes::isMovieClip(object->toplevel(), object); }
    vm::String* xmlDocumentText(vm::VMObject* object) override
    {
        vm::Toplevel* toplevel = object->toplevel();
        return PlayerAmfTypes::isXmlDocument(toplevel, object) ? PlayerAmfTypes::xmlDocumentText(toplevel, object) : nullptr;
    }
};

PlayerScriptValueKinds playerValueKinds;

bool isInstanceOfBuiltin(vm::VMObject* object, int32_t classId)
{
    vm::ClassClosure* wanted = object->toplevel()->classIfCreated(classId);
    vm::Traits* traits = object->traits();
    return wanted && traits && wanted->instanceVTable() && traits->isSubtypeOf(wanted->instanceVTable()->traits());
}

std::string utf8Text(vm::String* string)
{
    if (!string)
        return {};
    vm::Utf8Buffer utf8(string);
    return std::string(utf8.c_str(), size_t(utf8.length()));
}

} // namespace

bool PlayerTelemetry::handleScriptCommand(diag::TelemetryRequestContext& context)
{
    const diag::TelemetryRequest& request = *context.request;
    if (!detailedMetrics_) {
        respondTo(*telemetry_, request, nullptr, -2, "Invalid method");
        return true;
    }
    auto found = handlers_.find(*request.method());
    if (found == handlers_.end())
        return false;
    auto* handler = static_cast<vm::VMObject*>(found->second.function->get());
    vm::Toplevel* toplevel = handler->toplevel();
    auto* core = static_cast<PlayerQvmCore*>(handler->core());
    PlayerQvmCore::ScriptEntry entry(core);

    vm::Atom argv[2] = {vm::kUndefinedAtom, vm::kNullObjectAtom};
    if (diag::TelemetryArray* params = request.params()) {
        params->addRef();
        diag::TelemetryToScript convert(toplevel);
        const vm::Atom converted = convert.convert(diag::TelemetryValue::adopt(diag::TelemetryValue::kArray, params));
        if (vm::atomKind(converted) == vm::kObjectTag && !vm::atomIsNull(converted))
            argv[1] = converted;
    }

    vm::TryFrame frame(core);
    frame.catchAction = vm::TryFrame::kCatchHere;
    vm::Atom result = vm::kUndefinedAtom;
    try {
        result = toplevel->callValue(handler->toAtom(), 1, argv);
        frame.leave();
    } catch (const vm::ScriptUnwind&) {
        frame.beginCatch();
        const vm::Atom thrown = core->currentException ? core->currentException->value : vm::kUndefinedAtom;
        auto* error = vm::atomKind(thrown) == vm::kObjectTag && !vm::atomIsNull(thrown) ? static_cast<vm::VMObject*>(vm::atomPointer(thrown))
                                                                                         : nullptr;
        if (error && isInstanceOfBuiltin(error, vm::kClassError)) {
            const vm::Atom id = toplevel->getPublicProperty(thrown, core->internStringLatin1("errorID"));
            const std::string message = utf8Text(core->atomToString(toplevel->getPublicProperty(thrown, core->internStringLatin1("message"))));
            respondTo(*telemetry_, request, nullptr, core->atomToInt32(id), message.c_str());
        } else {
            respondTo(*telemetry_, request, nullptr, -1, "Unknown error");
        }
        return true;
    }
    diag::ScriptToTelemetry convert(core, player_->swfVersion(), &playerValueKinds);
    const diag::TelemetryValue value = convert.convert(result);
    respondTo(*telemetry_, request, &value, 0, nullptr);
    return true;
}

void PlayerTelemetry::registerCommandHandler(const std::string& name, vm::VMObject* handler, SecurityContext* context)
{
    Handler& entry = handlers_[name];
    if (!entry.function)
        entry.function = std::make_unique<gc::HeldObject>();
    entry.function->hold(handler);
    entry.context = context;
    telemetry_->registerHandler(name.c_str(), this);
}

void PlayerTelemetry::unregisterCommandHandler(const std::string& name)
{
    if (handlers_.erase(name))
        telemetry_->unregisterHandler(name.c_str());
}

SecurityContext* PlayerTelemetry::handlerSecurityContext(const std::string& name) const
{
    auto found = handlers_.find(name);
    return found == handlers_.end() ? nullptr : found->second.context;
}

void PlayerTelemetry::sendCustomMetric(const char* name, vm::Atom value)
{
    diag::ScriptToTelemetry convert(vm::currentCore(), player_->swfVersion(), &playerValueKinds);
    telemetry_->sendValue(name, convert.convert(value), true);
}

void PlayerTelemetry::sendCustomSpanMetric(const char* name, uint64_t begin, vm::Atom value)
{
    diag::ScriptToTelemetry convert(vm::currentCore(), player_->swfVersion(), &playerValueKinds);
    telemetry_->sendSpanValue(name, begin, convert.convert(value), false, true);
}

void PlayerTelemetry::update()
{
    if (!connected())
        return;
    sendMemoryMetrics();
    if (captureCpu_)
        sendCpuMetric();
    if (diag::MemoryTelemetrySampler* sampler = telemetrySampler()) {
        sampler->flush();
        if (captureAllocTraces_)
            sampler->flushAllocationRecords();
    }
}

diag::MemoryTelemetrySampler* PlayerTelemetry::telemetrySampler() const
{
    PlayerQvmCore* core = player_->qvmCore();
    return core ? core->telemetrySamplerIfMade() : nullptr;
}

void PlayerTelemetry::sendIfChanged(int slot, const char* name, uint64_t value)
{
    if (slot < 0 || slot >= kMetricSlots || lastSent_[slot] == value)
        return;
    lastSent_[slot] = value;
    telemetry_->sendValue(name, value);
}

void PlayerTelemetry::sendMemoryMetrics()
{
    gc::GCHeap* heap = gc::GCHeap::instance();
    const uint32_t heapTotal = heap ? uint32_t(4 * heap->totalSize()) : 0;
    const uint32_t heapUsed = heap ? uint32_t(4 * heap->allocatedPages()) : 0;
    gc::GC* collector = player_->collector();
    const uint32_t managed = collector ? uint32_t(4 * collector->pagesHeld()) : 0;
    const uint32_t managedUsed = collector ? uint32_t(collector->bytesInUse() >> 10) : 0;
    const uint32_t byteArray = collector ? uint32_t(collector->externalBytes(0) >> 10) : 0;

    uint64_t b[kBitmapCategories];
    for (int i = 0; i < kBitmapCategories; ++i)
        b[i] = player_->bitmapMemory(i);
    uint32_t bitmap = nearestKilobytes(b[0] - std::min(b[15], b[0]));
    uint32_t script = 0, image = 0, data = 0, filter = 0, display = 0, cache = 0, source = 0;
    if (bitmap != 0) {
        script = nearestKilobytes(b[15]);
        image = nearestKilobytes(b[1] + b[2] + b[4]);
        data = nearestKilobytes(b[3]);
        filter = nearestKilobytes(b[5] + b[6] + b[10]);
        display = nearestKilobytes(b[11]);
        cache = nearestKilobytes(b[12]);
        source = nearestKilobytes(b[17]);
    }

    const diag::MemoryTelemetrySampler* sampler = telemetrySampler();
    const uint32_t telemetryOverhead = nearestKilobytes(telemetry_->memorySize(nullptr)) +
                                       (sampler ? nearestKilobytes(sampler->memorySize()) : 0);
    // The player keeps no stream or shared network buffers of its own; the connection's buffers
    // count as telemetry overhead.
    const uint32_t network = 0;

    uint32_t others = 0;
    if (CTGlobals* globals = player_->globals(); globals && globals->playerList) {
        ProcessPlayerList::Iterator players(*globals->playerList);
        while (CorePlayer* other = players.next()) {
            if (other == player_)
                continue;
            gc::GC* otherCollector = other->collector();
            if (otherCollector)
                others += uint32_t(4 * otherCollector->pagesHeld()) + uint32_t(otherCollector->externalBytes(0) >> 10);
            others += uint32_t(other->bitmapMemory(0) >> 10);
        }
    }

    const uint32_t base = telemetryOverhead + byteArray + bitmap + script + network;
    sendIfChanged(kMemTotal, ".mem.total", uint32_t(base + heapTotal));
    sendIfChanged(kMemUsed, ".mem.used", uint32_t(base + heapUsed));
    sendIfChanged(kMemManaged, ".mem.managed", managed);
    sendIfChanged(kMemManagedUsed, ".mem.managed.used", managedUsed);
    sendIfChanged(kMemByteArray, ".mem.bytearray", byteArray);
    sendIfChanged(kMemBitmap, ".mem.bitmap", bitmap);
    sendIfChanged(kMemBitmapSource, ".mem.bitmap.source", source);
    sendIfChanged(kMemBitmapCache, ".mem.bitmap.cache", cache);
    sendIfChanged(kMemBitmapFilter, ".mem.bitmap.filter", filter);
    sendIfChanged(kMemBitmapImage, ".mem.bitmap.image", image);
    sendIfChanged(kMemBitmapData, ".mem.bitmap.data", data);
    sendIfChanged(kMemBitmapDisplay, ".mem.bitmap.display", display);
    sendIfChanged(kMemScript, ".mem.script", script);
    sendIfChanged(kMemNetwork, ".mem.network", network);
    sendIfChanged(kMemNetworkShared, ".mem.network.shared", 0);
    sendIfChanged(kMemOtherInstances, ".mem.otherinstances", others);
    sendIfChanged(kMemTelemetryOverhead, ".mem.telemetry.overhead", telemetryOverhead);
}

void PlayerTelemetry::sendCpuMetric()
{
    const uint64_t now = telemetry_->now();
    if (now - lastCpuSampleTime_ < 100001)
        return;
    const uint32_t processors = onlineProcessorCount();
    const double cpu = normalizedCpuSeconds(processors);
    const double value = (cpu - lastCpuTime_) / double(now - lastCpuSampleTime_) * 1000000.0 * double(processors);
    if (value != lastCpuValue_) {
        telemetry_->sendValue(".player.cpu", value);
        lastCpuValue_ = value;
    }
    lastCpuTime_ = cpu;
    lastCpuSampleTime_ = now;
}

void PlayerTelemetry::pushRegionOffset(int32_t x, int32_t y)
{
    if (!regionOffsets_.empty()) {
        x += regionOffsets_.back().x;
        y += regionOffsets_.back().y;
    }
    regionOffsets_.push_back({x, y});
}

void PlayerTelemetry::popRegionOffset()
{
    if (!regionOffsets_.empty())
        regionOffsets_.pop_back();
}

void PlayerTelemetry::sendRegion(const char* metric, display::SObject* object, const display::SRECT& bounds,
                                 uint64_t begin, int32_t divisor)
{
    if (!connected() || !object)
        return;
    int32_t edges[4] = {0, 0, 0, 0};
    if (bounds.isEmpty()) {
        // An empty rectangle counts only for the span of the region before it.
        if (lastRegionStart_ < begin)
            return;
    } else if (divisor != 0) {
        const Offset offset = regionOffsets_.empty() ? Offset{0, 0} : regionOffsets_.back();
        edges[0] = int32_t((int64_t(bounds.xmin) + offset.x) / divisor);
        edges[1] = int32_t((int64_t(bounds.xmax) + offset.x) / divisor);
        edges[2] = int32_t((int64_t(bounds.ymin) + offset.y) / divisor);
        edges[3] = int32_t((int64_t(bounds.ymax) + offset.y) / divisor);
    }
    std::string symbolName;
    if (display::ScriptDisplayObject* scriptObject = object->scriptObject()) {
        vm::Traits* traits = reinterpret_cast<vm::VMObject*>(scriptObject)->traits();
        if (traits && traits->name()) {
            vm::Utf8Buffer utf8(traits->name());
            symbolName.assign(utf8.c_str(), size_t(utf8.length()));
        }
    }
    bool modified = false;
    if (object->flags & display::SObject::ChangedThisFrame) {
        markedObjects_.push_back(object);
        modified = true;
    } else if (object->parent && (object->parent->flags & display::SObject::ChangedThisFrame)) {
        markedObjects_.push_back(object->parent);
        modified = true;
    }
    diag::TelemetryRegionRecord record(edges[0], edges[1], edges[2], edges[3],
                                       object->hasName ? object->name.c_str() : nullptr, symbolName.c_str(), modified);
    telemetry_->sendSpanValue(metric, begin, &record, true, false);
    lastRegionStart_ = begin;
}

void PlayerTelemetry::resetRegions()
{
    regionOffsets_.clear();
    markedObjects_.clear();
}

void PlayerTelemetry::endRegionFrame()
{
    regionOffsets_.clear();
    for (auto object = markedObjects_.rbegin(); object != markedObjects_.rend(); ++object)
        (*object)->flags &= ~uint32_t(display::SObject::ChangedThisFrame);
    markedObjects_.clear();
}

} // namespace player
