#include "api/natives/system/TelemetryClass.h"

#include "diagnostics/sampler/TelemetrySampler.h"
#include "diagnostics/telemetry/Telemetry.h"
#include "player/core/CorePlayer.h"
#include "player/core/NetworkServices.h"
#include "player/core/PlayerTelemetry.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/core/String.h"
#include "vm/core/Utf8Buffer.h"
#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/Toplevel.h"

#include <cmath>
#include <string>

namespace api {

namespace {

constexpr int32_t kInvalidParameter = 2004;

player::CorePlayer& playerOf(vm::ClassClosure* owner)
{
    return static_cast<player::PlayerQvmCore*>(owner->core())->player();
}

player::PlayerTelemetry* sessionOf(vm::ClassClosure* owner) { return playerOf(owner).telemetrySession(); }

bool connected(player::PlayerTelemetry* session) { return session && session->telemetry()->isConnected(); }

std::string commandText(vm::String* string)
{
    vm::Utf8Buffer utf8(string);
    return std::string(utf8.c_str(), size_t(utf8.length()));
}

// Names beginning with a point belong to the runtime.
std::string scriptName(vm::ClassClosure* owner, vm::String* name)
{
    std::string text = name ? commandText(name) : std::string();
    if (!name || (!text.empty() && text[0] == '.'))
        owner->toplevel()->throwArgumentError(kInvalidParameter);
    return text;
}

// Two contexts share a security domain when they are one or stand for the same content.
bool sameSecurityDomain(player::SecurityContext* a, player::SecurityContext* b)
{
    return a == b || (a && b && a->url() == b->url());
}

} // namespace

TelemetryClass::TelemetryClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable)
{
    createDefaultPrototype();
}

vm::ClassClosure* TelemetryClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<TelemetryClass>(classVTable);
}

double TelemetryClass::get_spanMarker()
{
    player::PlayerTelemetry* session = sessionOf(this);
    return connected(session) ? double(session->telemetry()->now()) : 0;
}

bool TelemetryClass::get_connected()
{
    return connected(sessionOf(this));
}

void TelemetryClass::sendMetric(vm::String* metric, vm::Atom value)
{
    player::PlayerTelemetry* session = sessionOf(this);
    if (!connected(session) || !session->detailedMetrics())
        return;
    const std::string name = scriptName(this, metric);
    session->telemetry()->sendTime(".tlm.custom.metric.time");
    session->sendCustomMetric(name.c_str(), value);
}

void TelemetryClass::sendSpanMetric(vm::String* metric, double startSpanMarker, vm::Atom value)
{
    player::PlayerTelemetry* session = sessionOf(this);
    if (!connected(session) || !session->detailedMetrics())
        return;
    const std::string name = scriptName(this, metric);
    // Truncated toward zero; a marker that is no number begins at 0.
    const uint64_t begin = std::isfinite(startSpanMarker) && startSpanMarker > 0 ? uint64_t(startSpanMarker) : 0;
    if (vm::atomIsNullOrUndefined(value))
        session->telemetry()->sendSpan(name.c_str(), begin, false, true);
    else
        session->sendCustomSpanMetric(name.c_str(), begin, value);
    if (diag::MemoryTelemetrySampler* sampler = session->telemetrySampler())
        session->telemetry()->sendValue(".sampler.calldepth", sampler->callDepth());
}

bool TelemetryClass::registerCommandHandler(vm::String* commandName, vm::VMObject* handler)
{
    player::PlayerTelemetry* session = sessionOf(this);
    if (!session || !handler || !handler->isFunction())
        return false;
    const std::string name = scriptName(this, commandName);
    if (session->hasCommandHandler(name))
        return false;
    auto* toplevel = static_cast<player::PlayerToplevel*>(this->toplevel());
    session->registerCommandHandler(name, handler, toplevel->currentSecurityContext());
    return true;
}

bool TelemetryClass::unregisterCommandHandler(vm::String* commandName)
{
    player::PlayerTelemetry* session = sessionOf(this);
    if (!session || !commandName)
        return true;
    const std::string name = commandText(commandName);
    if (!session->hasCommandHandler(name))
        return true;
    auto* toplevel = static_cast<player::PlayerToplevel*>(this->toplevel());
    if (!sameSecurityDomain(session->handlerSecurityContext(name), toplevel->currentSecurityContext()))
        return false;
    session->unregisterCommandHandler(name);
    return true;
}

} // namespace api
