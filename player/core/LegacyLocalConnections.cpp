#include "player/core/LegacyLocalConnections.h"

#include "legacy/HeldValue.h"
#include "legacy/LegacyAmfCodec.h"
#include "legacy/LegacyContext.h"
#include "legacy/LegacyValueConversion.h"
#include "legacy/ScriptObject.h"
#include "net/LocalConnectionRegistry.h"
#include "net/security/IpAddress.h"
#include "net/security/UrlResolution.h"
#include "player/core/LegacyNetworkHost.h"
#include "player/core/LegacyNativeSupport.h"
#include "player/core/LegacyRuntime.h"
#include "player/core/LegacyStage.h"

#include <algorithm>
#include <strings.h>

namespace player {

using legacy::LegacyAmfCodec;
using legacy::LegacyNativeCall;
using legacy::ScriptAtom;
using legacy::ScriptObject;
using Registry = net::LocalConnectionRegistry;

// A LocalConnection object's native data; the object owns it.
struct LegacyLocalConnections::Record
{
    LegacyLocalConnections* owner = nullptr;
    ScriptObject* object = nullptr;
    bool perUser = false;
    // The object touched its transport: isPerUser is fixed from then on.
    bool used = false;
    bool connected = false;
};

namespace {

bool namesEqual(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

bool urlStartsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

// The last two labels of a host name; an address stays whole.
std::string superdomainOf(const std::string& host)
{
    net::IpAddress literal;
    if (literal.parse(host, false) || literal.parse(host, true))
        return host;
    const size_t last = host.rfind('.');
    if (last == std::string::npos || last == 0)
        return host;
    const size_t before = host.rfind('.', last - 1);
    return before == std::string::npos ? host : host.substr(before + 1);
}

bool isTextValue(ScriptAtom value)
{
    return value.kind() == ScriptAtom::kString || value.kind() == ScriptAtom::kName;
}

} // namespace

bool LegacyLocalConnections::isReservedMethod(const std::string& name)
{
    static const char* const kReserved[] = {"connect", "send", "close", "domain", "allowDomain", "allowInsecureDomain", "onStatus"};
    return std::any_of(std::begin(kReserved), std::end(kReserved), [&](const char* reserved) { return namesEqual(name, reserved); });
}

LegacyLocalConnections::LegacyLocalConnections(LegacyRuntime& runtime) : runtime_(runtime) {}

LegacyLocalConnections::~LegacyLocalConnections()
{
    // The names go with the player; queued messages go without a status.
    for (Transport& transport : transports_)
        for (const Listener& listener : transport.listeners)
            transport.area->removeName(listener.name, listener.sandboxType);
    for (Record* record : records_)
        record->owner = nullptr;
}

void LegacyLocalConnections::releaseRecord(void* data)
{
    auto* record = static_cast<Record*>(data);
    if (record->owner)
        record->owner->forget(*record);
    delete record;
}

void LegacyLocalConnections::forget(Record& record)
{
    if (Transport* transport = record.connected ? transportOf(record) : nullptr)
        unregister(*transport, record);
    for (Transport& transport : transports_)
        for (Outgoing& message : transport.outgoing)
            if (message.sender == &record)
                message.sender = nullptr;
    std::erase(records_, &record);
    record.owner = nullptr;
}

LegacyLocalConnections::Record* LegacyLocalConnections::recordOf(ScriptObject* object)
{
    if (!object || object->aux().nativeDataReleaser != &releaseRecord)
        return nullptr;
    return static_cast<Record*>(object->aux().nativeData);
}

void LegacyLocalConnections::native(LegacyNativeCall& call)
{
    LegacyRuntime& runtime = nativeRuntime(call);
    LegacyLocalConnections& connections = runtime.localConnections();
    ScriptObject* self = call.thisObject;
    if (call.word == kConstruct) {
        if (!self || self->kind() != ScriptObject::kPlain || self->aux().nativeData)
            return;
        auto* record = new Record;
        record->owner = &connections;
        record->object = self;
        self->makeAuxiliaryPrivate().nativeData = record;
        self->makeAuxiliaryPrivate().nativeDataReleaser = &releaseRecord;
        connections.records_.push_back(record);
        return;
    }
    Record* record = recordOf(self);
    if (!record || !record->owner)
        return;
    switch (call.word) {
    case kConnect:
        call.result = ScriptAtom::makeBool(connections.connect(*record, call.arguments, call.argumentCount));
        break;
    case kSend:
        call.result = ScriptAtom::makeBool(connections.send(*record, call.arguments, call.argumentCount));
        break;
    case kClose:
        call.result = ScriptAtom::makeBool(connections.close(*record));
        break;
    case kDomain:
        call.result = runtime.string(connections.domainOf(runtime.context().contentVersion() >= 7).c_str());
        break;
    case kGetIsPerUser:
        call.result = ScriptAtom::makeBool(record->perUser);
        break;
    case kSetIsPerUser:
        // Once the object used a transport it stays on it.
        if (!record->used && call.argumentCount > 0)
            record->perUser = legacy::atomToBoolean(runtime, call.arguments[0]);
        break;
    default:
        break;
    }
}

LegacyLocalConnections::Transport* LegacyLocalConnections::transportOf(Record& record)
{
    Transport& transport = transports_[record.perUser ? 1 : 0];
    if (!transport.area) {
        LegacyNetworkHost* host = runtime_.stage().networkHost();
        transport.area = host ? host->localConnectionArea(record.perUser) : nullptr;
    }
    record.used = true;
    return transport.area && transport.area->isValid() ? &transport : nullptr;
}

std::string LegacyLocalConnections::domainOf(bool exact)
{
    LegacyNetworkHost* host = runtime_.stage().networkHost();
    if (!host)
        return {};
    const int32_t sandbox = host->localSandboxType();
    if (sandbox == Registry::kRuntime || sandbox == Registry::kApplication) {
        const std::string application = host->applicationDomain();
        if (!application.empty())
            return application;
    }
    const std::string url = host->contentUrl();
    if (urlStartsWith(url, "file:"))
        return "localhost";
    net::UrlResolution parts;
    parts.set(url, nullptr, false);
    std::string name = parts.hostName();
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return exact ? name : superdomainOf(name);
}

bool LegacyLocalConnections::connect(Record& record, const ScriptAtom* arguments, int argumentCount)
{
    LegacyNetworkHost* host = runtime_.stage().networkHost();
    if (!host || host->networkingBarred() || argumentCount < 1 || !isTextValue(arguments[0]))
        return false;
    const std::string name = runtime_.toText(arguments[0]);
    if (name.empty() || name.find(':') != std::string::npos)
        return false;
    std::string qualified = name;
    if (name[0] != '_') {
        const std::string domain = domainOf(false);
        if (domain.empty())
            return false;
        qualified = domain + ":" + name;
    }
    Transport* transport = transportOf(record);
    if (!transport)
        return false;
    const bool listening = std::any_of(transport->listeners.begin(), transport->listeners.end(),
                                       [&](const Listener& listener) { return listener.record == &record; });
    if (listening)
        return false;
    const int32_t sandbox = host->localSandboxType();
    if (!transport->area->addName(qualified, sandbox, kHeaderVersion))
        return false;
    transport->listeners.push_back({sandbox, &record, qualified});
    record.connected = true;
    return true;
}

bool LegacyLocalConnections::send(Record& record, const ScriptAtom* arguments, int argumentCount)
{
    LegacyNetworkHost* host = runtime_.stage().networkHost();
    if (!host || argumentCount < 2 || host->networkingBarred())
        return false;
    if (!isTextValue(arguments[0]) || !isTextValue(arguments[1]))
        return false;
    const std::string name = runtime_.toText(arguments[0]);
    const std::string method = runtime_.toText(arguments[1]);
    if (isReservedMethod(method) || name.empty() || method.empty())
        return false;
    const std::string superdomainForm = domainOf(false);
    if (superdomainForm.empty())
        return false;
    const std::string qualified = name.find(':') != std::string::npos || name[0] == '_' ? name : superdomainForm + ":" + name;
    Transport* transport = transportOf(record);
    if (!transport)
        return false;
    const int32_t sandbox = host->localSandboxType();
    const int32_t headerVersion = transport->area->getVersion(qualified, sandbox);
    const int32_t contentVersion = runtime_.context().contentVersion();
    const bool exact = contentVersion >= 7;
    const std::string url = host->contentUrl();

    LegacyAmfCodec writer(runtime_.context(), false);
    auto text = [&](const std::string& value) { writer.writeValue(runtime_.string(value.c_str()), false); };
    text(qualified);
    text(headerVersion < 2 ? superdomainForm : domainOf(true));
    if (headerVersion >= 2) {
        writer.writeValue(ScriptAtom::makeBool(exact), false);
        writer.writeValue(ScriptAtom::makeBool(urlStartsWith(url, "https:")), false);
    }
    if (headerVersion >= 3) {
        writer.writeValue(runtime_.number(sandbox), false);
        writer.writeValue(runtime_.number(contentVersion), false);
        if (sandbox == Registry::kLocalWithFile) {
            std::string path;
            net::urlToNativePath(url.c_str(), path, false, true);
            text(path);
        }
    }
    if (headerVersion >= 4)
        writer.writeValue(runtime_.number(0), false);
    text(method);
    for (int i = argumentCount - 1; i >= 2; --i)
        writer.writeValue(arguments[i], false);
    const auto length = static_cast<size_t>(writer.stream().position());
    if (length > Registry::kMaxMessageLength)
        return false;
    Outgoing message;
    message.headerVersion = headerVersion;
    message.senderVersion = contentVersion;
    message.sandboxType = sandbox;
    message.sender = &record;
    message.bytes.assign(writer.stream().data(), writer.stream().data() + length);
    transport->outgoing.push_back(std::move(message));
    return true;
}

bool LegacyLocalConnections::close(Record& record)
{
    Transport* transport = transportOf(record);
    return transport && unregister(*transport, record);
}

bool LegacyLocalConnections::unregister(Transport& transport, Record& record)
{
    auto found = std::find_if(transport.listeners.begin(), transport.listeners.end(),
                              [&](const Listener& listener) { return listener.record == &record; });
    if (found == transport.listeners.end())
        return false;
    const bool removed = transport.area->removeName(found->name, found->sandboxType);
    transport.listeners.erase(found);
    record.connected = false;
    return removed;
}

void LegacyLocalConnections::poll()
{
    for (Transport& transport : transports_)
        if (transport.area && (!transport.listeners.empty() || !transport.outgoing.empty()))
            pollTransport(transport);
}

void LegacyLocalConnections::pollTransport(Transport& transport)
{
    Registry& area = *transport.area;
    Record* receiver = nullptr;
    std::vector<uint8_t> message;
    // Script never runs under the segment lock: the message is copied out first.
    if (area.lock() > 0) {
        area.expireMessage();
        std::string target;
        if (area.readMessageName(target)) {
            for (const Listener& listener : transport.listeners)
                if (namesEqual(listener.name, target)) {
                    receiver = listener.record;
                    message = area.peekMessage();
                    area.clearMessage();
                    break;
                }
        }
        area.unlock();
    }
    if (receiver && !message.empty())
        deliver(*receiver, message);
    if (transport.outgoing.empty())
        return;
    Outgoing& next = transport.outgoing.front();
    const int32_t result = area.writeMessage(next.bytes.data(), next.bytes.size(), next.senderVersion, next.headerVersion, next.sandboxType);
    if (result == Registry::kSlotBusy)
        return;
    Record* sender = next.sender;
    transport.outgoing.pop_front();
    reportStatus(sender, result == Registry::kWritten);
}

void LegacyLocalConnections::reportStatus(Record* sender, bool delivered)
{
    if (!sender || !sender->object || runtime_.scriptAborted)
        return;
    ScriptObject* status = runtime_.newScriptObject();
    status->setMemberByName("level", runtime_.string(delivered ? "status" : "error"));
    runtime_.push(LegacyRuntime::objectValue(status));
    runtime_.callMethodByName(sender->object, "onStatus", 1);
    runtime_.pop();
}

void LegacyLocalConnections::deliver(Record& receiver, const std::vector<uint8_t>& message)
{
    LegacyAmfCodec reader(message.data(), static_cast<int32_t>(message.size()), runtime_.context(), false);
    auto read = [&](ScriptAtom& value) { return reader.readError() ? -1 : reader.readValue(value, false); };
    Header header;
    ScriptAtom value;
    if (read(value) != LegacyAmfCodec::kString || read(value) != LegacyAmfCodec::kString)
        return;
    header.domain = runtime_.toText(value);
    int marker = read(value);
    if (marker == LegacyAmfCodec::kBoolean) {
        header.exact = value.booleanValue();
        if (read(value) != LegacyAmfCodec::kBoolean)
            return;
        header.https = value.booleanValue();
        marker = read(value);
        if (marker == LegacyAmfCodec::kString) {
            header.format = 7;
        } else if (marker == LegacyAmfCodec::kNumber) {
            header.sandboxType = legacy::legacyNumberToInteger(runtime_.toNumber(value, true));
            if (read(value) != LegacyAmfCodec::kNumber)
                return;
            if (header.sandboxType == Registry::kLocalWithFile && read(value) != LegacyAmfCodec::kString)
                return;
            marker = read(value);
            header.format = 8;
            if (marker == LegacyAmfCodec::kNumber) {
                marker = read(value);
                header.format = 9;
            }
            // A domain that begins "app#" is only text the sender wrote: it never makes the
            // sender application content.
            if (marker != LegacyAmfCodec::kString)
                return;
        } else {
            return;
        }
    } else if (marker == LegacyAmfCodec::kString) {
        header.format = 6;
    } else {
        return;
    }
    header.method = runtime_.toText(value);
    // The listener may have been told to go by a handler of this tick's messages.
    if (!receiver.object || isReservedMethod(header.method) || !authorise(receiver, header))
        return;
    legacy::HeldValues arguments(runtime_.context());
    while (reader.stream().remaining() > 0) {
        ScriptAtom argument;
        reader.readValue(argument, false);
        if (reader.readError())
            return;
        arguments.push_back(argument);
    }
    for (ScriptAtom argument : arguments)
        runtime_.push(argument);
    runtime_.callMethodByName(receiver.object, header.method.c_str(), static_cast<int>(arguments.size()));
    runtime_.pop();
}

bool LegacyLocalConnections::authorise(Record& receiver, const Header& header)
{
    LegacyNetworkHost& host = *runtime_.stage().networkHost();
    const int32_t receiverSandbox = host.localSandboxType();
    const int32_t receiverVersion = runtime_.context().contentVersion();
    const bool receiverExact = receiverVersion >= 7;
    const std::string receiverUrl = host.contentUrl();
    std::string domain = header.domain;
    const char* callback = "allowDomain";
    bool insecure = false;
    bool exact = true;
    if (!header.exact && !receiverExact) {
        exact = false;
        if (header.format >= 7 && domain != "localhost")
            domain = superdomainOf(domain);
    } else if (!urlStartsWith(receiverUrl, "https:") || header.https) {
    } else if (domain == "localhost" && receiverVersion < 8) {
    } else {
        insecure = true;
        callback = receiverExact ? "allowInsecureDomain" : "allowDomain";
    }
    ScriptAtom handler;
    if (runtime_.getMemberByName(receiver.object, callback, handler) && runtime_.isFunction(handler)) {
        runtime_.push(runtime_.string(domain.c_str()));
        runtime_.callMethodByName(receiver.object, callback, 1);
        if (!legacy::atomToBoolean(runtime_, runtime_.pop()))
            return false;
        if (header.format < 8)
            return true;
        const int32_t x = header.sandboxType, r = receiverSandbox;
        if ((x == Registry::kLocalWithFile && (r == Registry::kLocalWithNetwork || r == Registry::kRemote))
            || (x == Registry::kLocalWithNetwork && r == Registry::kLocalWithFile) || (x == Registry::kRemote && r == Registry::kLocalWithFile))
            return false;
        return true;
    }
    int32_t sender = header.sandboxType;
    if (header.format < 8) {
        if (domain == "localhost")
            return true;
        sender = Registry::kRemote;
    }
    if (insecure)
        return false;
    if (exact && header.format == 6)
        return false;
    if (header.format >= 8 && sender == Registry::kLocalTrusted)
        return true;
    if (sender != receiverSandbox)
        return false;
    if (sender != Registry::kRemote)
        return true;
    return namesEqual(domain, domainOf(true));
}

} // namespace player
