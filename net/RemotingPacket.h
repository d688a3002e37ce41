#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace net {

// The AMF packets of remoting calls to an HTTP gateway: headers kept across requests, the bodies
// of the calls made since the last request, and the reading of the gateway's answer.
class RemotingPacket {
public:
    // The packet's version is the connection's object encoding (0 or 3).
    explicit RemotingPacket(uint16_t version) : version_(version) {}

    uint16_t version() const { return version_; }
    // Replaces the header of the name (ignoring ASCII case) or adds it; an empty value removes it.
    void addHeader(const std::string& name, bool mustUnderstand, const std::vector<uint8_t>& value);
    void addBody(const std::string& target, const std::string& response, const std::vector<uint8_t>& value);
    bool hasBodies() const { return !bodies_.empty(); }
    // The packet of the headers and the pending bodies; the bodies go with it.
    std::vector<uint8_t> take();

    // What became of one header or body of an answer.
    enum class Answer { kUnreadable, kUnhandled, kHandled };
    // One header or body of an answer: its name or target URI, whether the receiver must
    // understand it, and its value still encoded at `value` (at most `available` bytes, in this
    // packet's version), which the receiver reads itself, setting `used` to the bytes it took.
    using Dispatch = std::function<Answer(const std::string& target, const uint8_t* value, size_t available, size_t& used, bool isBody,
                                          bool mustUnderstand)>;
    using Report = std::function<void(const std::string& level, const std::string& code, const std::string& description)>;
    // Reads an answer of the gateway: a version above this packet's, an unhandled header that
    // must be understood and a value cut short are reported; 6 bytes or fewer are no answer.
    void readAnswer(const uint8_t* bytes, size_t length, const Dispatch& dispatch, const Report& report) const;

    // What an answer's target URI names: the method after its last "/", and the responder whose id
    // is the last segment of the path before it (0 when it names none); no path names an object.
    struct Target {
        enum class Kind { kResult, kError, kStatus, kCall };
        bool hasPath = false;
        int32_t responder = 0;
        std::string method;
        // "onStatus" stands for an error when the value's level says so.
        Kind kind = Kind::kCall;
    };
    static Target targetOf(const std::string& uri);

private:
    struct Header {
        std::string name;
        std::vector<uint8_t> record;
    };

    uint16_t version_;
    std::vector<Header> headers_;
    std::vector<std::vector<uint8_t>> bodies_;
};

} // namespace net
