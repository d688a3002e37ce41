#include "player/core/RemotingConnection.h"

#include "legacy/HeldValue.h"
#include "legacy/LegacyAmfCodec.h"
#include "legacy/LegacyContext.h"
#include "legacy/ScriptObject.h"
#include "net/ReservedHandlers.h"
#include "player/core/CorePlayer.h"
#include "player/core/DomainScope.h"
#include "player/core/LegacyNativeSupport.h"
#include "player/core/LegacyRuntime.h"
#include "player/core/URLRequest.h"

#include <algorithm>
#include <climits>

namespace player {

using legacy::LegacyAmfCodec;
using legacy::ScriptAtom;
using legacy::ScriptObject;
using Answer = net::RemotingPacket::Answer;
using Kind = net::RemotingPacket::Target::Kind;

namespace {

constexpr const char* kRemotingContentType = "application/x-amf";
// A body's array gives a call at most this many arguments.
constexpr int32_t kMaxRemotingArguments = 64;

} // namespace

RemotingConnection::RemotingConnection(LegacyRuntime& runtime, CorePlayer& player, ScriptObject* netConnection, std::string gatewayUrl)
    : gc::GCRoot(&runtime.context().collector(), kExact), runtime_(runtime), player_(player), netConnection_(netConnection),
      gatewayUrl_(std::move(gatewayUrl))
{
    hold(netConnection_);
}

RemotingConnection::~RemotingConnection()
{
    for (Request& request : requests_)
        letGo(request.receiver);
    for (auto& [id, responder] : responders_)
        letGo(responder);
    letGo(netConnection_);
}

void RemotingConnection::hold(ScriptObject* object)
{
    if (object)
        object->incrementRef();
}

void RemotingConnection::letGo(ScriptObject* object)
{
    if (object)
        object->decrementRef();
}

bool RemotingConnection::gcTrace(gc::GC* collector, size_t)
{
    legacy::traceAtom(collector, legacy::LegacyContext::objectAtom(netConnection_));
    for (const auto& [id, responder] : responders_)
        legacy::traceAtom(collector, legacy::LegacyContext::objectAtom(responder));
    for (const Request& request : requests_)
        legacy::traceAtom(collector, legacy::LegacyContext::objectAtom(request.receiver));
    return false;
}

std::vector<uint8_t> RemotingConnection::encode(ScriptAtom value)
{
    LegacyAmfCodec codec(runtime_.context(), false);
    codec.writeValue(value, true);
    return {codec.stream().data(), codec.stream().data() + codec.stream().position()};
}

void RemotingConnection::addHeader(const std::string& name, bool mustUnderstand, ScriptAtom value)
{
    if (closed_)
        return;
    packet_.addHeader(name, mustUnderstand, isAbsent(value) ? std::vector<uint8_t>() : encode(value));
}

void RemotingConnection::call(const std::string& command, ScriptObject* responder, const ScriptAtom* arguments, int count)
{
    if (closed_)
        return;
    std::string response = "/";
    if (responder) {
        const int32_t id = nextResponder_++;
        response += std::to_string(id);
        hold(responder);
        responders_.emplace_back(id, responder);
    }
    // A strict array of the arguments.
    LegacyAmfCodec codec(runtime_.context(), false);
    codec.stream().writeU8(LegacyAmfCodec::kStrictArray);
    codec.stream().writeU32(uint32_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
        codec.writeValue(arguments[i], false);
    packet_.addBody(command, response, {codec.stream().data(), codec.stream().data() + codec.stream().position()});
}

void RemotingConnection::flush()
{
    if (!packet_.hasBodies())
        return;
    ScriptObject* receiver = runtime_.newScriptObject(ScriptObject::kRemotingCall);
    auto* request = new URLRequest(&player_);
    request->url = gatewayUrl_;
    request->flags = URLRequest::methodPost | URLRequest::loadVariables | URLRequest::remotingCall;
    request->headers = kRemotingContentType;
    request->postData = packet_.take();
    request->legacyTarget = receiver;
    request->securityContext = callerContext(player_, netConnection_);
    if (!player_.addUrlRequest(request))
        return;
    hold(receiver);
    requests_.push_back({receiver, {}, false});
}

void RemotingConnection::close()
{
    if (closed_)
        return;
    flush();
    reportStatus("status", {}, {});
    closed_ = true;
}

std::vector<RemotingConnection::Request>::iterator RemotingConnection::requestOf(const void* receiver)
{
    return std::find_if(requests_.begin(), requests_.end(), [receiver](const Request& request) { return request.receiver == receiver; });
}

bool RemotingConnection::receives(const void* receiver) const
{
    return std::any_of(requests_.begin(), requests_.end(), [receiver](const Request& request) { return request.receiver == receiver; });
}

void RemotingConnection::endRequest(std::vector<Request>::iterator request)
{
    ScriptObject* receiver = request->receiver;
    requests_.erase(request);
    letGo(receiver);
}

void RemotingConnection::appendAnswer(const void* receiver, const uint8_t* bytes, size_t length)
{
    const auto request = requestOf(receiver);
    if (request == requests_.end() || request->tooLarge)
        return;
    if (request->answer.size() + length > kMaxAnswer) {
        request->tooLarge = true;
        request->answer = {};
        return;
    }
    request->answer.insert(request->answer.end(), bytes, bytes + length);
}

void RemotingConnection::failAnswer(const void* receiver, int32_t httpStatus, bool refused)
{
    const auto request = requestOf(receiver);
    if (request == requests_.end())
        return;
    endRequest(request);
    if (player_.destroying)
        return;
    if (refused)
        reportStatus("error", "NetConnection.Call.Prohibited", {});
    else
        reportStatus("error", "NetConnection.Call.Failed", httpStatus > 0 ? "HTTP: Status " + std::to_string(httpStatus) : "HTTP: Failed");
}

void RemotingConnection::finishAnswer(const void* receiver)
{
    const auto request = requestOf(receiver);
    if (request == requests_.end())
        return;
    const std::vector<uint8_t> answer = std::move(request->answer);
    const bool tooLarge = request->tooLarge;
    endRequest(request);
    if (player_.destroying)
        return;
    if (tooLarge) {
        reportStatus("error", "NetConnection.Call.Failed", {});
        return;
    }
    DomainScope scope(runtime_, netConnection_);
    std::vector<int32_t> answered;
    packet_.readAnswer(
        answer.data(), answer.size(),
        [&](const std::string& uri, const uint8_t* bytes, size_t available, size_t& used, bool isBody, bool) {
            LegacyAmfCodec codec(bytes, int32_t(std::min<size_t>(available, INT_MAX)), runtime_.context(), false);
            ScriptAtom value = ScriptAtom::undefined();
            codec.readValue(value, true);
            if (codec.readError())
                return Answer::kUnreadable;
            used = size_t(codec.stream().position());
            // The value is the answer's only holder while script runs.
            ScriptObject* object = legacy::LegacyContext::asObject(value);
            hold(object);
            const bool handled = dispatch(uri, value, isBody, answered);
            letGo(object);
            return handled ? Answer::kHandled : Answer::kUnhandled;
        },
        [&](const std::string& level, const std::string& code, const std::string& description) { reportStatus(level.c_str(), code, description); });
    for (int32_t id : answered) {
        const auto responder = std::find_if(responders_.begin(), responders_.end(), [id](const auto& entry) { return entry.first == id; });
        if (responder == responders_.end())
            continue;
        ScriptObject* object = responder->second;
        responders_.erase(responder);
        letGo(object);
    }
}

void RemotingConnection::reportStatus(const char* level, const std::string& code, const std::string& description)
{
    ScriptObject* info = runtime_.newScriptObject();
    info->setMemberByName("level", runtime_.string(level));
    info->setMemberByName("code", runtime_.string(code.c_str()));
    info->setMemberByName("description", runtime_.string(description.c_str()));
    info->setMemberByName("details", runtime_.string(""));
    hold(info);
    std::vector<int32_t> answered;
    dispatch("onStatus", LegacyRuntime::objectValue(info), true, answered);
    letGo(info);
}

bool RemotingConnection::dispatch(const std::string& uri, ScriptAtom value, bool isBody, std::vector<int32_t>& answered)
{
    const net::RemotingPacket::Target target = net::RemotingPacket::targetOf(uri);
    Kind kind = target.kind;
    ScriptObject* valueObject = legacy::LegacyContext::asObject(value);
    ScriptAtom level;
    if (kind == Kind::kStatus && valueObject && runtime_.getMemberByName(valueObject, "level", level) && legacy::LegacyContext::isText(level)
        && runtime_.toText(level) == "error")
        kind = Kind::kError;
    ScriptObject* receiver = netConnection_;
    if (target.hasPath) {
        // No path names an object here: its last segment is the responder's id.
        const auto responder = std::find_if(responders_.begin(), responders_.end(), [&](const auto& entry) { return entry.first == target.responder; });
        if (target.responder == 0 || responder == responders_.end() || kind == Kind::kCall)
            return false;
        answered.push_back(target.responder);
        receiver = responder->second;
    } else if (kind == Kind::kCall && net::isReservedHandler(target.method)) {
        // A gateway never closes, calls or connects through the connection it answers.
        return false;
    }
    legacy::HeldValues arguments(runtime_.context());
    if (isBody && kind == Kind::kCall) {
        for (int32_t i = 0; valueObject && i < std::min(valueObject->getLength(), kMaxRemotingArguments); ++i)
            arguments.push_back(valueObject->getIndexedMember(i));
    } else {
        arguments.push_back(value);
    }
    if (runtime_.callMethod(receiver, target.method.c_str(), arguments.data(), int(arguments.size())))
        return true;
    if (kind != Kind::kError)
        return false;
    if (runtime_.callMethod(netConnection_, "onStatus", &value, 1))
        return true;
    ScriptAtom system;
    ScriptObject* global = runtime_.getGlobalObject();
    return global && runtime_.getMemberByName(global, "System", system)
           && runtime_.callMethod(legacy::LegacyContext::asObject(system), "onStatus", &value, 1);
}

} // namespace player
