#pragma once

#include "vm/core/Atom.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vm {
class Toplevel;
}

namespace net::rtmp {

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

    // One header or body of an answer: its name or target URI, its value, whether the receiver
    // must understand it. True when a handler ran.
    using Dispatch = std::function<bool(const std::string& target, vm::Atom value, bool isBody, bool mustUnderstand)>;
    using Report = std::function<void(const std::string& level, const std::string& code, const std::string& description)>;
    // Reads an answer of the gateway: a version above this packet's, an unhandled header that
    // must be understood and a value cut short are reported; 6 bytes or fewer are no answer.
    void readAnswer(vm::Toplevel* toplevel, const uint8_t* bytes, size_t length, const Dispatch& dispatch, const Report& report) const;

private:
    struct Header {
        std::string name;
        std::vector<uint8_t> record;
    };

    uint16_t version_;
    std::vector<Header> headers_;
    std::vector<std::vector<uint8_t>> bodies_;
};

} // namespace net::rtmp
