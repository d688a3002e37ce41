#include "legacy/ExternalInterfaceRegistry.h"

#include "legacy/LegacyContext.h"
#include "legacy/LegacyPlayerServices.h"
#include "legacy/ScriptObject.h"
#include "legacy/StringRep16.h"

namespace legacy {

namespace {

// The container-side writers of the call format's values, so that a container's answer reaches
// the player as the same XML the player writes. Names and property ids are escaped as text is.
constexpr const char* kGlue =
    "function __skellan__arrayToXML(obj){var s='<array>';for(var i=0;i<obj.length;i++)"
    "s+='<property id=\"'+i+'\">'+__skellan__toXML(obj[i])+'</property>';return s+'</array>';}"
    "function __skellan__argumentsToXML(obj,index){var s='<arguments>';for(var i=index;i<obj.length;i++)"
    "s+=__skellan__toXML(obj[i]);return s+'</arguments>';}"
    "function __skellan__objectToXML(obj){var s='<object>';for(var prop in obj)"
    "s+='<property id=\"'+__skellan__escapeXML(prop)+'\">'+__skellan__toXML(obj[prop])+'</property>';"
    "return s+'</object>';}"
    "function __skellan__escapeXML(s){return String(s).replace(/&/g,'&amp;').replace(/</g,'&lt;')"
    ".replace(/>/g,'&gt;').replace(/\"/g,'&quot;').replace(/'/g,'&apos;');}"
    "function __skellan__toXML(value){var type=typeof value;"
    "if(type=='string')return '<string>'+__skellan__escapeXML(value)+'</string>';"
    "if(type=='undefined')return '<undefined/>';"
    "if(type=='number')return '<number>'+value+'</number>';"
    "if(value==null)return '<null/>';"
    "if(type=='boolean')return value?'<true/>':'<false/>';"
    "if(value instanceof Date)return '<date>'+value.getTime()+'</date>';"
    "if(value instanceof Array)return __skellan__arrayToXML(value);"
    "if(type=='object')return __skellan__objectToXML(value);"
    "return '<null/>';}";

// Frees a list one record at a time: a long list must not recurse through its destructors.
void destroyList(std::unique_ptr<ExternalCallback>& head, std::unique_ptr<ExternalCallback> (*next)(ExternalCallback&))
{
    while (head) {
        std::unique_ptr<ExternalCallback> rest = next(*head);
        head = std::move(rest);
    }
}

}  // namespace

LegacyExternalCallback::LegacyExternalCallback(LegacyContext& context, std::string name, const void* securityContext,
                                               ScriptObject* target, const void* movie)
    : ExternalCallback(std::move(name), securityContext), m_context(context), m_target(target), m_movie(movie)
{
}

std::string LegacyExternalCallback::invoke(const std::string& request)
{
    LegacyPlayerServices* services = m_context.services();
    if (!services)
        return {};
    ScriptAtom argument = m_context.makeStringFromChars(request);
    ScriptAtom result = ScriptAtom::undefined();
    if (!services->callFunction(m_target, nullptr, &argument, 1, result)) {
        services->handleScriptFault(result);
        return {};
    }
    return StringRep16(m_context.toText(result), m_context.contentVersion() < 6).newEncodedCopy();
}

ExternalInterfaceRegistry::~ExternalInterfaceRegistry()
{
    auto takeNext = [](ExternalCallback& record) { return std::move(record.m_next); };
    destroyList(m_callbacks, takeNext);
    destroyList(m_retired, takeNext);
}

const char* ExternalInterfaceRegistry::bridgeScript()
{
    return kGlue;
}

void ExternalInterfaceRegistry::injectGlue()
{
    if (m_glueInjected)
        return;
    m_host.evaluate(kGlue);
    m_glueInjected = true;
}

std::optional<std::string> ExternalInterfaceRegistry::evaluate(const std::string& script, bool accessAllowed)
{
    if (script.empty() || !accessAllowed)
        return std::nullopt;
    m_host.setInExternalCall(true);
    std::optional<std::string> reply = m_host.evaluate(script);
    m_host.setInExternalCall(false);
    return reply;
}

std::optional<std::string> ExternalInterfaceRegistry::callOut(const std::string& request, bool accessAllowed)
{
    if (request.empty() || !accessAllowed)
        return std::nullopt;
    return m_host.callOut(request);
}

ExternalCallback* ExternalInterfaceRegistry::find(const std::string& name) const
{
    for (ExternalCallback* record = m_callbacks.get(); record; record = record->m_next.get()) {
        if (record->m_name == name)
            return record;
    }
    return nullptr;
}

std::size_t ExternalInterfaceRegistry::retiredCount() const
{
    std::size_t count = 0;
    for (ExternalCallback* record = m_retired.get(); record; record = record->m_next.get())
        ++count;
    return count;
}

bool ExternalInterfaceRegistry::add(std::unique_ptr<ExternalCallback> callback, CallbackErrorReporter* reporter)
{
    std::unique_ptr<ExternalCallback>* link = &m_callbacks;
    while (*link && (*link)->m_name != callback->m_name)
        link = &(*link)->m_next;
    if (!*link) {
        callback->m_next = std::move(m_callbacks);
        m_callbacks = std::move(callback);
        m_host.announceCallback(m_callbacks->m_name);
        return true;
    }
    ExternalCallback& existing = **link;
    if (!m_host.canAccess(*callback, existing)) {
        if (reporter)
            reporter->raise(CallbackErrorReporter::kCallbackAccessDenied, existing.url(), callback->url());
        return false;
    }
    std::string name = callback->m_name;
    std::unique_ptr<ExternalCallback> replaced = std::move(*link);
    callback->m_next = std::move(replaced->m_next);
    *link = std::move(callback);
    replaced->m_next = std::move(m_retired);
    m_retired = std::move(replaced);
    m_host.announceCallback(name);
    return true;
}

template <typename Goes>
void ExternalInterfaceRegistry::removeFrom(std::unique_ptr<ExternalCallback>& head, Goes goes)
{
    std::unique_ptr<ExternalCallback>* link = &head;
    while (*link) {
        ExternalCallback& record = **link;
        if (goes(record))
            *link = std::move(record.m_next);
        else
            link = &record.m_next;
    }
}

void ExternalInterfaceRegistry::removeForMovie(const void* movie)
{
    bool withScriptVm = m_host.removesScriptVmCallbacksOnUnload();
    removeFrom(m_callbacks, [&](const ExternalCallback& record) {
        return record.isScriptVmCallback() ? withScriptVm && record.removedWithMovie() : record.movie() == movie;
    });
    if (withScriptVm)
        destroyRetired();
}

void ExternalInterfaceRegistry::removeScriptVmCallbacks()
{
    auto scriptVm = [](const ExternalCallback& record) { return record.isScriptVmCallback(); };
    removeFrom(m_callbacks, scriptVm);
    removeFrom(m_retired, scriptVm);
}

void ExternalInterfaceRegistry::endFrame()
{
    destroyRetired();
}

void ExternalInterfaceRegistry::destroyRetired()
{
    destroyList(m_retired, [](ExternalCallback& record) { return std::move(record.m_next); });
}

std::string escapeXmlText(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '"':
            out += "&quot;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '\'':
            out += "&apos;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string unescapeXmlText(const std::string& text)
{
    static constexpr struct {
        std::string_view reference;
        char character;
    } kReferences[] = {{"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&lt;", '<'}, {"&gt;", '>'}};
    std::string out;
    out.reserve(text.size());
    std::string_view rest(text);
    while (!rest.empty()) {
        bool replaced = false;
        if (rest.front() == '&') {
            for (const auto& entry : kReferences) {
                if (rest.substr(0, entry.reference.size()) == entry.reference) {
                    out += entry.character;
                    rest.remove_prefix(entry.reference.size());
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) {
            out += rest.front();
            rest.remove_prefix(1);
        }
    }
    return out;
}

std::string quoteForJavaScript(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '"')
            out += "\\\"";
        else
            out += c;
    }
    return out;
}

}  // namespace legacy
