#include "net/RemotingPacket.h"


#include <algorithm>
#include <cctype>

namespace net {

namespace {

void putU16(std::vector<uint8_t>& out, size_t value)
{
    out.push_back(uint8_t(value >> 8));
    out.push_back(uint8_t(value));
}

void putU32(std::vector<uint8_t>& out, size_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(value >> shift));
}

void putText(std::vector<uint8_t>& out, const std::string& text)
{
    const size_t length = std::min<size_t>(text.size(), 0xffff);
    putU16(out, length);
    out.insert(out.end(), text.begin(), text.begin() + ptrdiff_t(length));
}

bool sameWithoutCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

// A cursor over an answer that never reads past its end.
struct Reader {
    const uint8_t* bytes;
    size_t length;
    size_t at = 0;

    bool has(size_t count) const { return length - at >= count; }
    bool u16(uint16_t& value)
    {
        if (!has(2))
            return false;
        value = uint16_t(bytes[at] << 8 | bytes[at + 1]);
        at += 2;
        return true;
    }
    bool text(std::string& value)
    {
        uint16_t size = 0;
        if (!u16(size) || !has(size))
            return false;
        value.assign(reinterpret_cast<const char*>(bytes + at), size);
        at += size;
        return true;
    }
    bool skip(size_t count)
    {
        if (!has(count))
            return false;
        at += count;
        return true;
    }
    bool value(const RemotingPacket::Dispatch& dispatch, const std::string& target, bool isBody, bool mustUnderstand,
               RemotingPacket::Answer& answer)
    {
        size_t used = 0;
        answer = dispatch(target, bytes + at, length - at, used, isBody, mustUnderstand);
        if (answer == RemotingPacket::Answer::kUnreadable || used > length - at)
            return false;
        at += used;
        return true;
    }
};

} // namespace

void RemotingPacket::addHeader(const std::string& name, bool mustUnderstand, const std::vector<uint8_t>& value)
{
    const auto same = std::find_if(headers_.begin(), headers_.end(), [&](const Header& header) { return sameWithoutCase(header.name, name); });
    if (same != headers_.end())
        headers_.erase(same);
    if (value.empty())
        return;
    Header header {name, {}};
    header.record.push_back(mustUnderstand ? 1 : 0);
    putU32(header.record, value.size());
    header.record.insert(header.record.end(), value.begin(), value.end());
    headers_.push_back(std::move(header));
}

void RemotingPacket::addBody(const std::string& target, const std::string& response, const std::vector<uint8_t>& value)
{
    std::vector<uint8_t> record;
    putText(record, target);
    putText(record, response);
    putU32(record, value.size());
    record.insert(record.end(), value.begin(), value.end());
    bodies_.push_back(std::move(record));
}

std::vector<uint8_t> RemotingPacket::take()
{
    std::vector<uint8_t> packet;
    putU16(packet, version_);
    putU16(packet, headers_.size());
    for (const Header& header : headers_) {
        putText(packet, header.name);
        packet.insert(packet.end(), header.record.begin(), header.record.end());
    }
    putU16(packet, bodies_.size());
    for (const std::vector<uint8_t>& body : bodies_)
        packet.insert(packet.end(), body.begin(), body.end());
    bodies_.clear();
    return packet;
}

void RemotingPacket::readAnswer(const uint8_t* bytes, size_t length, const Dispatch& dispatch, const Report& report) const
{
    if (length <= 6)
        return;
    Reader reader {bytes, length};
    uint16_t version = 0;
    reader.u16(version);
    if (version > version_) {
        report("error", "NetConnection.Call.BadVersion", {});
        return;
    }
    uint16_t headers = 0;
    reader.u16(headers);
    for (uint16_t i = 0; i < headers && reader.has(1); ++i) {
        std::string name;
        if (!reader.text(name) || !reader.has(1))
            return;
        const bool mustUnderstand = reader.bytes[reader.at++] != 0;
        Answer answer = Answer::kUnreadable;
        if (!reader.skip(4) || !reader.value(dispatch, name, false, mustUnderstand, answer))
            return;
        if (answer == Answer::kUnhandled && mustUnderstand) {
            report("error", "Client.Header.MustUnderstand", name);
            return;
        }
    }
    uint16_t bodies = 0;
    reader.u16(bodies);
    for (uint16_t i = 0; i < bodies && reader.has(1); ++i) {
        std::string target;
        std::string response;
        Answer answer = Answer::kUnreadable;
        if (!reader.text(target) || !reader.text(response) || !reader.skip(4) || !reader.value(dispatch, target, true, false, answer)) {
            report("error", "Client.Data.UnderFlow", {});
            return;
        }
    }
}

RemotingPacket::Target RemotingPacket::targetOf(const std::string& uri)
{
    Target target;
    const size_t slash = uri.rfind('/');
    const std::string path = slash == std::string::npos ? std::string() : slash == 0 ? std::string("/") : uri.substr(0, slash);
    target.method = slash == std::string::npos ? uri : uri.substr(slash + 1);
    using Kind = Target::Kind;
    target.kind = target.method == "onResult"   ? Kind::kResult
                  : target.method == "onError"  ? Kind::kError
                  : target.method == "onStatus" ? Kind::kStatus
                                                : Kind::kCall;
    target.hasPath = !path.empty() && path != "/";
    if (target.hasPath) {
        const std::string id = path.substr(path.rfind('/') + 1);
        if (!id.empty() && id.size() <= 9 && std::all_of(id.begin(), id.end(), [](unsigned char c) { return std::isdigit(c); }))
            target.responder = std::stoi(id);
    }
    return target;
}

} // namespace net
