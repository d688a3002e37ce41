#include "player/core/LegacyRuntime.h"

#include "player/core/DomainScope.h"

#include "display/SObject.h"
#include "display/ScriptPlayer.h"
#include "legacy/ExternalInterfaceRegistry.h"
#include "legacy/LegacyContext.h"
#include "legacy/LegacySharedObject.h"
#include "legacy/LegacyValueConversion.h"
#include "legacy/ScriptObject.h"
#include "legacy/natives/LegacyTextFields.h"
#include "player/DateTimeSource.h"
#include "player/core/LegacyFileReferences.h"
#include "player/core/LegacyLocalConnections.h"
#include "player/core/LegacyStage.h"
#include "player/core/LegacyNetConnections.h"
#include "player/core/NetworkServices.h"
#include "player/core/LegacyXmlSockets.h"
#include "player/core/RemotingConnection.h"

namespace player {

LegacyRuntime::LegacyRuntime(LegacyStage& stage, int rootVersion, const gc::CollectorSettings& settings)
    : context_(std::make_unique<legacy::LegacyContext>(rootVersion, this, settings)),
      actionStack(context_->collector()),
      timeSource(&DateTimeSource::system()),
      textFields_(std::make_unique<legacy::LegacyTextFields>()),
      stage_(stage),
      versionMovieVersion_(rootVersion)
{
}

LegacyRuntime::~LegacyRuntime() = default;

LegacyXmlSockets& LegacyRuntime::xmlSockets()
{
    if (!xmlSockets_)
        xmlSockets_ = std::make_unique<LegacyXmlSockets>(*this);
    return *xmlSockets_;
}

LegacyNetConnections& LegacyRuntime::netConnections()
{
    if (!netConnections_)
        netConnections_ = std::make_unique<LegacyNetConnections>(*this);
    return *netConnections_;
}

void LegacyRuntime::flushRemoting()
{
    if (netConnections_)
        netConnections_->flush();
}

RemotingConnection* LegacyRuntime::remotingAnswering(const void* receiver) const
{
    return netConnections_ ? netConnections_->answering(receiver) : nullptr;
}

LegacyLocalConnections& LegacyRuntime::localConnections()
{
    if (!localConnections_)
        localConnections_ = std::make_unique<LegacyLocalConnections>(*this);
    return *localConnections_;
}

LegacyFileReferences& LegacyRuntime::fileReferences()
{
    if (!fileReferences_)
        fileReferences_ = std::make_unique<LegacyFileReferences>(*this);
    return *fileReferences_;
}

void LegacyRuntime::networkTick()
{
    if (xmlSockets_)
        xmlSockets_->checkSocketTimeouts();
    if (localConnections_)
        localConnections_->poll();
    if (fileReferences_)
        fileReferences_->poll();
}

bool LegacyRuntime::callFunction(ScriptObject* function, ScriptObject* thisObject, const ScriptAtom* arguments, int argumentCount,
                                 ScriptAtom& result)
{
    for (int i = argumentCount - 1; i >= 0; --i)
        push(arguments[i]);
    const int faultsBefore = scriptFaults;
    const bool abortedBefore = scriptAborted;
    callLegacyFunction(thisObject, nullptr, ScriptAtom::undefined(), argumentCount, false, function);
    result = pop();
    return scriptFaults == faultsBefore && scriptAborted == abortedBefore;
}

bool LegacyRuntime::callGlobal(const char* name, ScriptAtom& result)
{
    ScriptObject* global = getGlobalObject();
    ScriptAtom function;
    if (!global || !getMemberByName(global, name, function) || !legacy::LegacyContext::asObject(function)) {
        result = ScriptAtom::undefined();
        return false;
    }
    return callFunction(legacy::LegacyContext::asObject(function), global, nullptr, 0, result);
}

bool LegacyRuntime::construct(ScriptObject* classFunction, ScriptAtom& instance)
{
    return construct(classFunction, nullptr, 0, instance);
}

bool LegacyRuntime::construct(ScriptObject* classFunction, const ScriptAtom* arguments, int count, ScriptAtom& instance)
{
    const bool abortedBefore = scriptAborted;
    for (int i = count - 1; i >= 0; --i)
        push(arguments[i]);
    invokeFunction(classFunction, ScriptAtom::undefined(), nullptr, count, true, nullptr, true);
    instance = pop();
    return scriptAborted == abortedBefore;
}

int LegacyRuntime::timezoneOffsetMinutes(double time)
{
    return static_cast<int>(-(timeSource->localTimeZoneAdjustment(time) + timeSource->daylightSavingAdjustment(time)) / 60000);
}

bool LegacyRuntime::toBooleanValue(ScriptAtom value)
{
    return legacy::atomToBoolean(*this, value);
}

LegacyRuntime::ScriptObject* LegacyRuntime::newPlainObject()
{
    ScriptObject* object = newScriptObject();
    linkToClass(object, "Object", false);
    return object;
}

LegacyRuntime::ScriptAtom LegacyRuntime::constructByPath(const char* path, const ScriptAtom* arguments, int count)
{
    for (int i = count - 1; i >= 0; --i)
        push(arguments[i]);
    callLegacyFunction(nullptr, rootClipOfContext(true, securityContext), string(path), count, true, nullptr);
    return pop();
}

display::SCharacter* LegacyRuntime::exportedCharacter(const std::string& name)
{
    SObject* clip = rootClipOfContext(true, securityContext);
    return clip && clip->timeline ? display::ScriptPlayer::findExport(*clip->timeline, name) : nullptr;
}

LegacyRuntime::SObject* LegacyRuntime::clipOfTarget(ScriptAtom target)
{
    if (SObject* clip = toDisplayObject(target))
        return clip;
    if (ScriptObject* object = legacy::LegacyContext::asObject(target))
        return static_cast<SObject*>(object->displayObject());
    const std::string path = toText(target);
    return findTargetByPath(rootClipOfContext(true, securityContext), path.c_str(), 1, securityContext);
}

bool LegacyRuntime::callerMayAccessRoot()
{
    const LegacySecurityContext& caller = securityContext ? *securityContext : ownContext_;
    return &caller == &ownContext_ || caller.trusted || caller.domain == ownContext_.domain;
}

bool LegacyRuntime::callerTrusted()
{
    if (securityContext && securityContext != &ownContext_)
        return securityContext->trusted;
    CorePlayer* player = stage_.corePlayer();
    const SecurityContext* content = player ? player->rootSecurityContext() : nullptr;
    return ownContext_.trusted || (content && content->hasTrustedDomain());
}

const void* LegacyRuntime::securityContextOf(ScriptObject* object)
{
    CorePlayer* player = stage_.corePlayer();
    return player ? callerContext(*player, object) : nullptr;
}

legacy::LegacyDisplayHost& LegacyRuntime::displayHost()
{
    return stage_;
}

bool LegacyRuntime::variableText(SObject* field, const std::string& name, std::string& out)
{
    return field && field->parent && getVariableText(field->parent, name.c_str(), out);
}

void LegacyRuntime::setVariableText(SObject* field, const std::string& name, const std::string& text)
{
    if (field && field->parent)
        setVariableText(field->parent, name.c_str(), text.c_str());
}

void LegacyRuntime::showChangedVariables()
{
    if (!context_->takeVariablesChanged())
        return;
    // Reading a variable may run script that adds or removes fields.
    std::vector<SObject*> bound;
    textFields_->forEach([&bound](SObject& node, legacy::LegacyTextFields::Field& field) {
        if (!field.variable.empty())
            bound.push_back(&node);
    });
    for (SObject* node : bound)
        textFields_->showVariable(*this, *node);
}

void LegacyRuntime::setVersionMovieVersion(int version)
{
    versionMovieVersion_ = version;
    context_->setContentVersion(version);
}

}  // namespace player
