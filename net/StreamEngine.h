#pragma once

// The stream and peer-group engines' sides of the script classes that ride on a connection.

#include "vm/core/Atom.h"

#include <cstdint>
#include <string>
#include <vector>

namespace net {

// What the stream engine tells the script side of one stream. Calls come on the player's thread,
// never from inside a StreamPeer call.
class StreamListener {
public:
    virtual ~StreamListener() = default;
    virtual void status(const std::string& code, const std::string& level, const std::string& description) = 0;
    // A data message of the stream ("onMetaData" and the like) with its values.
    virtual void streamCall(const std::string& name, const vm::Atom* arguments, int32_t count) = 0;
};

// The stream engine's side of one script NetStream, made by the connection core for a connection.
class StreamPeer {
public:
    enum class AppendAction { kResetBegin, kResetSeek, kEndSequence };

    virtual ~StreamPeer() = default;
    // Command `method` of the stream's native class (close 0, send 3, stream call 202, ...).
    virtual vm::Atom command(int32_t method, const vm::Atom* arguments, int32_t count) = 0;
    // The stream still belongs to a connection; without one play does nothing.
    virtual bool hasConnection() const = 0;
    // Bytes come from script (play with null on a connection without a server).
    virtual bool generatesData() const = 0;
    virtual void appendBytes(std::vector<uint8_t> bytes) = 0;
    virtual void appendBytesAction(AppendAction action) = 0;
};

// What the group engine tells the script side of one peer group.
class GroupListener {
public:
    virtual ~GroupListener() = default;
    virtual void status(const std::string& code, const std::string& level, const std::string& description) = 0;
};

// The group engine's side of one script NetGroup, made by the connection core for a specifier.
class GroupPeer {
public:
    virtual ~GroupPeer() = default;
    // Command `method` of the group's native class (close 0, post 344, ...).
    virtual vm::Atom command(int32_t method, const vm::Atom* arguments, int32_t count) = 0;
};

} // namespace net
