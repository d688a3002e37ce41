// What a server sends a playing stream, as the stream engine takes it from its connection: the
// input is a run of records, each a kind byte (command type 20 or 17, data type 18 or 15, audio,
// video, or a user control event), a 16-bit length and the payload, with the clock moving between
// records. The engine plays, buffers, raises its statuses and calls its client on the way.

#include "PlayerApiSession.h"

#include "media/sound/StreamMessage.h"
#include "net/StreamEngine.h"
#include "net/rtmp/ChunkWriter.h"
#include "net/rtmp/StreamMessageQueue.h"
#include "net/stream/NetStreamCore.h"

#include "vm/core/VMCore.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

class Connection final : public net::stream::StreamConnection {
public:
    explicit Connection(vm::Toplevel* toplevel) : toplevel_(toplevel) {}
    uint32_t now() const override { return clock; }
    vm::Toplevel* toplevel() const override { return toplevel_; }
    uint32_t objectEncoding() const override { return encoding; }
    net::rtmp::ChunkWriter* writer() override { return &chunks; }
    void wakeTransport() override {}
    int32_t registerCall(vm::Atom) override { return 2; }
    bool takeCall(int32_t, vm::Atom&) override { return false; }
    void respond(vm::Atom, bool, vm::Atom) override {}
    void sendConnectionCommand(const std::vector<uint8_t>&, uint32_t) override {}
    void streamIdChanged() override {}
    std::string connectionUri() const override { return "rtmp://127.0.0.1/live"; }
    void removeStream(net::stream::NetStreamCore&) override {}
    int32_t contentVersion() const override { return 0; }
    // Server messages are what this target explores; decoding has a target of its own.
    bool decodesMedia() const override { return false; }

    uint32_t clock = 1000;
    uint32_t encoding = 0;
    net::rtmp::ChunkWriter chunks {[this] { return clock; }};

private:
    vm::Toplevel* toplevel_;
};

// The script side hears everything and runs no client.
class Listener final : public net::StreamListener {
public:
    void status(const std::string&, const std::string&, const std::string&) override {}
    void statusInfo(vm::Atom) override {}
    bool streamCall(const std::string&, const vm::Atom*, int32_t, vm::Atom*) override { return false; }
    void dataEvent(const std::string&, const vm::Atom*, int32_t, double) override {}
    void streamClosed() override {}
};

constexpr uint8_t kTypes[] = {20, 17, 18, 15, 8, 9};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::PlayerApiSession::start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 2 || size > (1u << 20))
        return 0;
    fuzz::PlayerApiSession::runInput([&](bench::Session& session) {
        Connection connection(session.toplevel);
        connection.encoding = data[0] & 1 ? 3 : 0;
        Listener listener;
        net::stream::NetStreamCore stream(connection, listener);
        const vm::Atom id = session.toplevel->core()->intToAtom(1);
        stream.command(201, &id, 1);
        const vm::Atom bufferTime = session.toplevel->core()->doubleToAtom((data[0] >> 1) / 10.0);
        stream.command(4, &bufferTime, 1);
        const vm::Atom play[] = {vm::kNullObjectAtom, session.toplevel->core()->internStringLatin1("play")->toAtom(), vm::kNullObjectAtom,
                                 session.toplevel->core()->internStringLatin1("room")->toAtom()};
        stream.command(202, play, 4);
        for (size_t at = 1; at + 3 <= size;) {
            const uint8_t kind = data[at];
            const size_t length = std::min<size_t>(size_t(data[at + 1]) << 8 | data[at + 2], size - at - 3);
            const uint8_t* payload = data + at + 3;
            at += 3 + length;
            connection.clock += kind >> 3;
            if ((kind & 7) >= 6) {
                if (length >= 6)
                    stream.receiveEvent(uint16_t(payload[0] << 8 | payload[1]), 1);
            } else {
                media::StreamMessage* message =
                    net::rtmp::StreamMessageQueue::makeMessage(kTypes[kind & 7], payload, length, connection.clock + (kind & 0xf0) * 10u);
                if (!message)
                    continue;
                message->setStreamId(1);
                stream.receive(message);
            }
            stream.service();
            while (media::StreamMessage* sent = connection.chunks.takeNextMessage())
                sent->release();
        }
    });
    return 0;
}
