#include "net/rtmp/ConnectCommand.h"

#include "net/rtmp/RtmpCommandCodec.h"

#include <algorithm>
#include <cctype>

namespace net::rtmp {

namespace {

constexpr double kCapabilities = 232;
constexpr double kAudioCodecs = 2551;
constexpr double kVideoCodecs = 124;
constexpr double kVideoFunction = 1;

bool isFileUrl(const std::string& url)
{
    static constexpr char kFile[] = "file:";
    if (url.size() < sizeof kFile - 1)
        return false;
    for (size_t i = 0; i + 1 < sizeof kFile; ++i)
        if (std::tolower(static_cast<unsigned char>(url[i])) != kFile[i])
            return false;
    return true;
}

} // namespace

std::optional<ConnectTarget> connectTargetOf(const std::string& url)
{
    const size_t start = url.find("://");
    if (start == std::string::npos)
        return std::nullopt;
    const size_t hostStart = start + 3;
    const size_t pathStart = std::min(url.find('/', hostStart), url.size());
    std::string authority = url.substr(hostStart, pathStart - hostStart);
    ConnectTarget target;
    size_t portMark = std::string::npos;
    if (!authority.empty() && authority[0] == '[') {
        const size_t close = authority.find(']');
        if (close == std::string::npos)
            return std::nullopt;
        target.host = authority.substr(1, close - 1);
        if (close + 1 < authority.size() && authority[close + 1] == ':')
            portMark = close + 1;
    } else {
        portMark = authority.find(':');
        target.host = authority.substr(0, portMark);
    }
    if (portMark != std::string::npos) {
        const std::string digits = authority.substr(portMark + 1);
        if (digits.empty() || digits.size() > 5 || !std::all_of(digits.begin(), digits.end(), ::isdigit))
            return std::nullopt;
        target.port = std::stoi(digits);
        if (target.port < 1 || target.port > 65535)
            return std::nullopt;
    }
    if (target.host.empty())
        return std::nullopt;
    target.app = pathStart < url.size() ? url.substr(pathStart + 1) : std::string();
    return target;
}

std::vector<uint8_t> connectCommandValues(const ConnectionScript& script, const std::string& playerVersion, const std::string& url,
                                          const std::string& app, int32_t transaction, int32_t discovered, const vm::Atom* arguments,
                                          int32_t count)
{
    std::vector<uint8_t> values;
    RtmpCommandCodec::writeString(values, "connect");
    RtmpCommandCodec::writeNumber(values, transaction);
    RtmpCommandCodec::beginObject(values);
    auto stringMember = [&values](const char* name, const std::string& value) {
        RtmpCommandCodec::writeName(values, name);
        RtmpCommandCodec::writeString(values, value);
    };
    auto numberMember = [&values](const char* name, double value) {
        RtmpCommandCodec::writeName(values, name);
        RtmpCommandCodec::writeNumber(values, value);
    };
    stringMember("app", app);
    stringMember("skellanVer", playerVersion);
    RtmpCommandCodec::writeName(values, "swfUrl");
    if (script.contentUrl.empty() || isFileUrl(script.contentUrl))
        RtmpCommandCodec::writeUndefined(values);
    else
        RtmpCommandCodec::writeString(values, script.contentUrl);
    stringMember("tcUrl", url);
    numberMember("qlad", discovered);
    numberMember("capabilities", kCapabilities);
    numberMember("audioCodecs", kAudioCodecs);
    numberMember("videoCodecs", kVideoCodecs);
    numberMember("videoFunction", kVideoFunction);
    // An application has no hosting page.
    RtmpCommandCodec::writeName(values, "pageUrl");
    RtmpCommandCodec::writeUndefined(values);
    if (script.namesObjectEncoding)
        numberMember("objectEncoding", script.objectEncoding);
    RtmpCommandCodec::endObject(values);
    for (int32_t i = 0; i < count; ++i)
        RtmpCommandCodec::encode(script.toplevel, 0, arguments[i], values);
    return values;
}

std::vector<uint8_t> callCommandValues(const ConnectionScript& script, int32_t transaction, const vm::Atom* arguments, int32_t count)
{
    std::vector<uint8_t> values;
    RtmpCommandCodec::writeString(values, count >= 1 ? textOf(arguments[0]) : std::string());
    RtmpCommandCodec::writeNumber(values, transaction);
    RtmpCommandCodec::writeNull(values);
    for (int32_t i = 2; i < count; ++i)
        RtmpCommandCodec::encode(script.toplevel, script.objectEncoding, arguments[i], values);
    return values;
}

std::vector<uint8_t> serverCallReplyValues(vm::Toplevel* toplevel, uint32_t objectEncoding, double transaction, bool ran, vm::Atom result)
{
    std::vector<uint8_t> reply;
    RtmpCommandCodec::writeString(reply, ran ? "_result" : "_error");
    RtmpCommandCodec::writeNumber(reply, transaction);
    RtmpCommandCodec::writeNull(reply);
    if (ran) {
        RtmpCommandCodec::encode(toplevel, objectEncoding, result, reply);
        return reply;
    }
    RtmpCommandCodec::beginObject(reply);
    RtmpCommandCodec::writeName(reply, "code");
    RtmpCommandCodec::writeString(reply, "NetConnection.Call.Failed");
    RtmpCommandCodec::writeName(reply, "level");
    RtmpCommandCodec::writeString(reply, "error");
    RtmpCommandCodec::endObject(reply);
    return reply;
}

} // namespace net::rtmp
