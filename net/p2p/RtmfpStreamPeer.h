#pragma once

#include "net/StreamEngine.h"

#include <cstdint>
#include <string>
#include <vector>

namespace net::p2p {

// What the streams of an RTMFP connection share: script's close, send and stream commands reach
// them as calls of their own, and what a stream of decoded media has they have not.
class RtmfpStreamPeer : public StreamPeer {
public:
    enum Command : int32_t { kClose = 0, kSend = 3, kCall = 202 };

    // Nothing without a connection.
    vm::Atom command(int32_t method, const vm::Atom* arguments, int32_t count) final;
    bool generatesData() const override { return false; }
    void appendBytes(std::vector<uint8_t>) override {}
    void appendBytesAction(AppendAction) override {}
    void dispose() override {}
    StreamStatistics statistics() const override { return {}; }
    std::vector<uint8_t> lastMessage(Message) const override { return {}; }
    void forgetResource() override {}
    std::optional<media::SoundXform> soundTransform() const override { return std::nullopt; }
    void setSoundTransform(const media::SoundXform&) override {}
    bool flag(Flag) const override { return false; }
    bool setFlag(Flag, bool) override { return false; }
    void markPreloading() override {}

protected:
    virtual void close() = 0;
    virtual void send(const vm::Atom* arguments, int32_t count) = 0;
    // A stream command by its name ("publish", "play", ...) with its arguments.
    virtual void streamCommand(const std::string& name, const vm::Atom* values, int32_t count) = 0;
    virtual vm::Atom otherCommand(int32_t method, const vm::Atom* arguments, int32_t count)
    {
        (void)method, (void)arguments, (void)count;
        return vm::kUndefinedAtom;
    }
};

} // namespace net::p2p
