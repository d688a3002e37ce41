#include "player/core/LegacyXmlSockets.h"

#include "legacy/LegacyContext.h"
#include "legacy/LegacyValueConversion.h"
#include "legacy/ScriptObject.h"
#include "net/SocketEngine.h"
#include "net/XmlSocketReceiver.h"
#include "net/security/IpAddress.h"
#include "net/security/UrlResolution.h"
#include "net/text/TextConversions.h"
#include "player/core/LegacyNativeSupport.h"
#include "player/core/LegacyRuntime.h"
#include "player/core/LegacyNetworkHost.h"
#include "player/core/LegacyStage.h"
#include "player/core/NetworkServices.h"
#include "player/core/PolicyFileManager.h"

#include <algorithm>

namespace player {

using legacy::LegacyNativeCall;
using legacy::ScriptAtom;
using legacy::ScriptObject;

// An XMLSocket object's native data: its pending policy check or its connection. The object owns
// it; the registry only points at it while both live.
struct LegacyXmlSockets::Link final : net::SocketClient
{
    LegacyXmlSockets* owner = nullptr;
    ScriptObject* object = nullptr;
    // Shared with the pending policy check's answer, which is dropped once this is cleared.
    std::shared_ptr<bool> pendingCheck;
    std::unique_ptr<net::SocketConnection> connection;
    bool open = false;
    net::XmlSocketReceiver receiver;

    void cancelCheck()
    {
        if (pendingCheck)
            *pendingCheck = false;
        pendingCheck.reset();
    }
    // Silent: script hears nothing of it.
    void drop()
    {
        cancelCheck();
        connection.reset();
        open = false;
        receiver.clear();
    }

    void connected() override
    {
        open = true;
        if (owner)
            owner->report(*this, true);
    }
    void received(const uint8_t* bytes, size_t count) override;
    void closed() override { lost(); }
    void failed() override
    {
        if (open) {
            lost();
            return;
        }
        connection.reset();
        if (owner)
            owner->report(*this, false);
    }
    // The connection went after it was made: "onClose" once.
    void lost()
    {
        connection.reset();
        open = false;
        receiver.clear();
        if (owner)
            owner->callHandler(*this, "onClose", nullptr, 0);
    }
};

namespace {

std::string hostOfContentUrl(const std::string& url)
{
    net::UrlResolution parts;
    parts.set(url, nullptr, false);
    return parts.hostName();
}

bool isEmptySocketHost(LegacyRuntime& runtime, ScriptAtom value)
{
    return value.kind() == ScriptAtom::kUndefined || value.kind() == ScriptAtom::kNull || runtime.toText(value).empty();
}

} // namespace

LegacyXmlSockets::LegacyXmlSockets(LegacyRuntime& runtime) : runtime_(runtime) {}

LegacyXmlSockets::~LegacyXmlSockets()
{
    for (Link* link : links_) {
        link->drop();
        link->owner = nullptr;
    }
}

void LegacyXmlSockets::releaseLink(void* data)
{
    auto* link = static_cast<Link*>(data);
    if (link->owner)
        link->owner->forget(*link);
    delete link;
}

void LegacyXmlSockets::forget(Link& link)
{
    link.drop();
    std::erase(links_, &link);
    for (const std::unique_ptr<Record>& record : records_)
        if (record->target == &link)
            record->target = nullptr;
    link.owner = nullptr;
}

LegacyXmlSockets::Link* LegacyXmlSockets::linkOf(ScriptObject* object, bool make)
{
    if (!object)
        return nullptr;
    const legacy::AuxiliaryData& aux = object->aux();
    if (aux.nativeDataReleaser == &releaseLink)
        return static_cast<Link*>(aux.nativeData);
    // Only a plain object becomes a socket; one that carries other native data never does.
    if (!make || object->kind() != ScriptObject::kPlain || aux.nativeData)
        return nullptr;
    auto* link = new Link;
    link->owner = this;
    link->object = object;
    object->setNativeData(link, &releaseLink);
    links_.push_back(link);
    return link;
}

void LegacyXmlSockets::native(LegacyNativeCall& call)
{
    LegacyRuntime& runtime = nativeRuntime(call);
    LegacyXmlSockets& sockets = runtime.xmlSockets();
    switch (call.word) {
    case kConnect:
        call.result = ScriptAtom::makeBool(sockets.connect(call.thisObject, call.arguments, call.argumentCount));
        break;
    case kSend:
        sockets.send(call.thisObject, call.arguments, call.argumentCount);
        break;
    case kClose:
        if (Link* link = sockets.linkOf(call.thisObject, false))
            link->drop();
        break;
    default:
        break;
    }
}

bool LegacyXmlSockets::connect(ScriptObject* object, const ScriptAtom* arguments, int argumentCount)
{
    LegacyNetworkHost* host = runtime_.stage().networkHost();
    if (argumentCount != 2 || !host)
        return false;
    Link* link = linkOf(object, true);
    if (!link || link->pendingCheck)
        return false;
    link->drop();
    const double portNumber = runtime_.toNumber(arguments[1], true);
    const int32_t port = legacy::legacyNumberToInteger(portNumber);
    if (port < 0 || port > 65535)
        return false;
    std::string hostText = isEmptySocketHost(runtime_, arguments[0]) ? hostOfContentUrl(host->contentUrl()) : runtime_.toText(arguments[0]);
    if (!host->schemeAllowed("http://" + hostText))
        return false;
    const bool recorded = std::any_of(records_.begin(), records_.end(), [&](const std::unique_ptr<Record>& r) { return r->target == link; });
    if (!recorded) {
        ScriptAtom timeout;
        int32_t milliseconds = net::kDefaultXmlSocketTimeoutMs;
        if (runtime_.getMemberByName(object, "timeout", timeout) && timeout.kind() != ScriptAtom::kUndefined)
            milliseconds = net::xmlSocketTimeoutMs(legacy::legacyNumberToInteger(runtime_.toNumber(timeout, true)));
        auto record = std::make_unique<Record>();
        record->deadline = host->networkClockMs() + milliseconds;
        record->target = link;
        records_.push_back(std::move(record));
    }
    startPolicyStep(*link, hostText, port);
    return true;
}

void LegacyXmlSockets::startPolicyStep(Link& link, const std::string& hostText, int32_t port)
{
    LegacyNetworkHost& host = *runtime_.stage().networkHost();
    net::IpAddress literal;
    const std::string normalised = literal.parse(hostText, false) ? literal.toString() : hostText;
    if (host.socketsBarredTo(normalised)) {
        report(link, false);
        return;
    }
    PolicyFileManager* policies = host.socketPolicies();
    if (!policies) {
        openSocket(link, normalised, port);
        return;
    }
    auto check = std::make_unique<PolicyCheckRequest>();
    check->requesterUrl = host.contentUrl();
    check->identityUrl = check->requesterUrl;
    check->targetUrl = "xmlsocket://" + normalised + ":" + std::to_string(port);
    check->kind = host.contentTrusted() || port < 1024 ? 1 : 2;
    check->port = port;
    auto token = std::make_shared<bool>(true);
    link.pendingCheck = token;
    Link* target = &link;
    check->answer = [this, token, target, normalised, port](bool allowed) {
        if (!*token)
            return;
        target->pendingCheck.reset();
        if (allowed)
            openSocket(*target, normalised, port);
        else
            report(*target, false);
    };
    policies->checkRequest(std::move(check));
}

void LegacyXmlSockets::openSocket(Link& link, const std::string& hostText, int32_t port)
{
    net::SocketEngine* engine = runtime_.stage().networkHost()->socketEngine();
    if (engine)
        link.connection = engine->connect(hostText, port, false, link);
    if (!link.connection)
        report(link, false);
}

void LegacyXmlSockets::report(Link& link, bool success)
{
    auto found = std::find_if(records_.begin(), records_.end(), [&](const std::unique_ptr<Record>& r) { return r->target == &link; });
    if (found == records_.end())
        return;
    if (!success && !(*found)->failed) {
        (*found)->failed = true;
        return;
    }
    records_.erase(found);
    const ScriptAtom argument = ScriptAtom::makeBool(success);
    callHandler(link, "onConnect", &argument, 1);
}

void LegacyXmlSockets::callHandler(Link& link, const char* name, const ScriptAtom* arguments, int count)
{
    LegacyNetworkHost* host = runtime_.stage().networkHost();
    if (!link.object || runtime_.scriptAborted || (host && host->shuttingDown()))
        return;
    for (int i = count - 1; i >= 0; --i)
        runtime_.push(arguments[i]);
    runtime_.callMethodByName(link.object, name, count);
    runtime_.pop();
}

void LegacyXmlSockets::Link::received(const uint8_t* bytes, size_t count)
{
    if (!owner)
        return;
    LegacyXmlSockets& sockets = *owner;
    LegacyNetworkHost* host = sockets.runtime_.stage().networkHost();
    const int32_t version = sockets.runtime_.context().contentVersion();
    const bool useCodepage = host && host->useCodepage();
    // A handler may close the socket or let the object go: only the link's own flags are read after one.
    const bool withinCap = receiver.receive(bytes, count, [&](std::string_view message) {
        if (!owner || !connection)
            return;
        const ScriptAtom text = sockets.runtime_.context().makeStringFromChars(net::decodeXmlSocketMessage(message, version, useCodepage));
        sockets.callHandler(*this, "onData", &text, 1);
    });
    if (!connection)
        receiver.clear();
    else if (!withinCap)
        lost();
}

void LegacyXmlSockets::send(ScriptObject* object, const ScriptAtom* arguments, int argumentCount)
{
    Link* link = linkOf(object, false);
    if (!link || !link->connection || !link->open)
        return;
    LegacyNetworkHost* host = runtime_.stage().networkHost();
    const bool toCodePage = runtime_.context().contentVersion() >= 6 && host && host->useCodepage();
    std::string message;
    for (int i = 0; i < argumentCount; ++i) {
        std::string text = runtime_.toText(arguments[i]);
        if (toCodePage) {
            text = net::convertUtf8ToCodePage(text, 0);
            if (text.empty())
                break;
        }
        message += text;
    }
    message.push_back('\0');
    link->connection->send(reinterpret_cast<const uint8_t*>(message.data()), message.size());
}

void LegacyXmlSockets::checkSocketTimeouts()
{
    LegacyNetworkHost* host = runtime_.stage().networkHost();
    if (!host)
        return;
    const int32_t now = host->networkClockMs();
    for (size_t i = 0; i < records_.size();) {
        Record& record = *records_[i];
        if (!record.target) {
            records_.erase(records_.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        // A signed difference, so a clock that wraps still expires the attempt.
        if (now - record.deadline > 0) {
            record.failed = record.expired = true;
            Link& link = *record.target;
            link.drop();
            report(link, false);
            continue;
        }
        ++i;
    }
}

} // namespace player
