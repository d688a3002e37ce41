#pragma once

// A server for "rtmfp://" connections played by the test: Debian has no program that serves them.
#include "net/p2p/RtmfpFlowMessage.h"
#include "net/rtmp/RtmpCommandCodec.h"
#include "net/rtmfp/RtmfpCryptoProvider.h"
#include "net/rtmfp/RtmfpEngine.h"
#include "net/rtmfp/RtmfpFlowListener.h"
#include "net/rtmfp/RtmfpMetadataCodec.h"
#include "net/rtmfp/RtmfpRecvFlow.h"
#include "net/rtmfp/RtmfpSendFlow.h"
#include "net/rtmfp/RtmfpSession.h"
#include "net/rtmfp/RtmfpSocketAddress.h"
#include "net/rtmfp/RtmfpStartupSender.h"
#include "net/rtmfp/host/RtmfpUdpHost.h"
#include "platform/host/core/Clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace api::testing {

// A server for "rtmfp://" connections, played by an engine of the test on loopback: it takes the
// connection's command flow, answers the connect command on a flow back (a keepalive setting
// first, then `_result` or `_error`) and keeps every command it hears. It answers the calls
// "echo" (its first argument after "echo:") and "refuse" (`_error`), and once told the
// connection's addresses calls the client's "greet" (transaction 7) and "absent" (8). It numbers
// the streams it is asked for from 1 and keeps what comes on their flows; a stream that plays
// hears Stream Begin, "NetStream.Play.Start" and the data message "onText" "hello" on a flow back
// (with `syncedPlay`, "first" and "second" on two flows meeting at a sync; with `media`, those
// messages on a flow of their own as their times come), one that publishes
// "NetStream.Publish.Start". It answers the first shared-object message with the replies it is
// given, and a hello for another peer with a redirect to the address it is given. One client.
struct RtmfpScriptedServer : net::RtmfpFlowListener {
    RtmfpScriptedServer()
    {
        EXPECT_TRUE(host.open(0, 0));
        provider = net::RtmfpCryptoProvider::create(nullptr, nullptr);
        engine = net::RtmfpEngine::create(&host, this, provider, &codec);
        host.attach(engine);
    }
    ~RtmfpScriptedServer() override
    {
        closeFlows();
        engine->shutdown();
        for (int i = 0; i < 50 && !host.shutdownComplete(); ++i)
            host.runOnce(2);
        engine->release();
        provider->release();
    }
    std::string url() const { return "rtmfp://127.0.0.1:" + std::to_string(host.localPort(net::RtmfpUdpHost::IPv4Interface)) + "/app"; }
    void closeFlows()
    {
        if (answers) {
            answers->close();
            answers->release();
            answers = nullptr;
        }
        if (commands) {
            commands->release();
            commands = nullptr;
        }
        for (auto& [flow, back] : streamFlows) {
            if (back) {
                back->close();
                back->release();
            }
            flow->release();
        }
        streamFlows.clear();
        for (net::RtmfpSendFlow* back : moreBacks) {
            back->close();
            back->release();
        }
        moreBacks.clear();
    }

    void onReceiveFlow(net::RtmfpRecvFlow* flow) override
    {
        if (!flow->accept(65536, nullptr, net::RtmfpRecvFlow::InOrder))
            return;
        if (!commands)
            commands = static_cast<net::RtmfpRecvFlow*>(flow->retain());
        else
            streamFlows.emplace_back(static_cast<net::RtmfpRecvFlow*>(flow->retain()), nullptr);
    }
    void onMessage(net::RtmfpRecvFlow* flow, void*, const uint8_t* bytes, size_t length, uint64_t, uint32_t) override
    {
        if (std::any_of(streamFlows.begin(), streamFlows.end(), [flow](const auto& entry) { return entry.first == flow; })) {
            onStreamMessage(flow, std::vector<uint8_t>(bytes, bytes + length));
            return;
        }
        heard.emplace_back(bytes, bytes + length);
        if (heard.size() == 1) {
            answer(flow);
            return;
        }
        if ((bytes[0] == 16 || bytes[0] == 19) && answers) {
            for (const auto& [type, payload] : sharedObjectReplies)
                write(type, payload);
            sharedObjectReplies.clear();
            return;
        }
        const std::optional<Command> command = read(heard.back());
        // Nothing more is said once the server closed its side.
        if (!command || !answers)
            return;
        const auto call = [this](const char* name, double transaction, const char* text) {
            std::vector<uint8_t> values;
            net::rtmp::RtmpCommandCodec::writeString(values, name);
            net::rtmp::RtmpCommandCodec::writeNumber(values, transaction);
            net::rtmp::RtmpCommandCodec::writeNull(values);
            if (text)
                net::rtmp::RtmpCommandCodec::writeString(values, text);
            write(20, values);
        };
        if (command->name == "echo" && !command->texts.empty())
            call("_result", command->transaction, ("echo:" + command->texts[0]).c_str());
        if (command->name == "refuse")
            status("_error", command->transaction, "error", "NetConnection.Call.Failed");
        if (command->name == "createStream") {
            std::vector<uint8_t> values;
            net::rtmp::RtmpCommandCodec::writeString(values, "_result");
            net::rtmp::RtmpCommandCodec::writeNumber(values, command->transaction);
            net::rtmp::RtmpCommandCodec::writeNull(values);
            net::rtmp::RtmpCommandCodec::writeNumber(values, ++streamsMade);
            write(20, values);
        }
        if (command->name == "setPeerInfo") {
            call("greet", 7, "server");
            call("absent", 8, nullptr);
        }
    }
    // A hello for another peer is answered with a redirect to `redirectTo`, when set.
    void onForeignHello(const uint8_t*, size_t, const uint8_t* tag, size_t tagLength, const uint8_t* source, int32_t interfaceId) override
    {
        if (!redirectTo || tagLength > 127)
            return;
        std::vector<uint8_t> payload {uint8_t(tagLength)};
        payload.insert(payload.end(), tag, tag + tagLength);
        uint8_t address[net::RtmfpSocketAddress::EncodedMaxBytes];
        payload.insert(payload.end(), address, address + redirectTo->encode(address));
        net::RtmfpSocketAddress from;
        ASSERT_TRUE(from.setSockaddr(source));
        engine->startupSender()->queueChunk(0x71, payload.data(), payload.size(), nullptr, 0, interfaceId, from, true);
        ++redirects;
    }
    void onReceiveFlowClosed(net::RtmfpRecvFlow* flow, void*, bool) override
    {
        if (flow == commands)
            commandsClosed = true;
        else
            ++streamFlowsClosed;
    }
    void onStreamMessage(net::RtmfpRecvFlow* flow, std::vector<uint8_t> message)
    {
        uint64_t number = 0;
        EXPECT_TRUE(flow->metadata() && flow->metadata()->streamNumber(&number));
        EXPECT_EQ(flow->session(), commands->session());
        const std::optional<Command> command = message[0] == 17 || message[0] == 20 ? read(message) : std::nullopt;
        streamHeard.push_back({number, flow, std::move(message)});
        if (!command || (command->name != "play" && command->name != "publish"))
            return;
        auto entry = std::find_if(streamFlows.begin(), streamFlows.end(), [flow](const auto& e) { return e.first == flow; });
        ASSERT_NE(entry, streamFlows.end());
        const net::RtmfpFlowMetadata descriptor(0, number);
        entry->second = engine->openReturnFlow(flow, &descriptor, 65536, 5, nullptr);
        ASSERT_NE(entry->second, nullptr);
        const bool play = command->name == "play";
        // Stream Begin, as a server starts a stream's messages.
        writeOn(entry->second, 4, {0, 0, 0, 0, 0, uint8_t(number)});
        writeOn(entry->second, 20, statusValues("onStatus", 0, "status", play ? "NetStream.Play.Start" : "NetStream.Publish.Start"));
        if (!play)
            return;
        if (!media.empty()) {
            mediaFlow = engine->openReturnFlow(flow, &descriptor, 1 << 20, 4, nullptr);
            ASSERT_NE(mediaFlow, nullptr);
            moreBacks.push_back(mediaFlow);
            mediaStart = platform::host::Clock::current().monotonicNanoseconds();
            sendDueMedia();
            return;
        }
        if (!syncedPlay) {
            writeOn(entry->second, 18, text("hello"));
            return;
        }
        // "first" and "second" on two flows back, the second's flow ahead of the first's at a
        // sync the first's reaches only after its text: the client must hold the second back.
        net::RtmfpSendFlow* other = engine->openReturnFlow(flow, &descriptor, 65536, 5, nullptr);
        ASSERT_NE(other, nullptr);
        moreBacks.push_back(other);
        const std::vector<uint8_t> sync = net::p2p::flowSyncMessage(1, 2);
        EXPECT_TRUE(other->write(sync.data(), sync.size()));
        writeOn(other, 18, text("second"));
        for (int i = 0; i < 20; ++i)
            host.runOnce(1);
        writeOn(entry->second, 18, text("first"));
        EXPECT_TRUE(entry->second->write(sync.data(), sync.size()));
    }
    // The media tags whose time has come since the play, as a live server sends them.
    void sendDueMedia()
    {
        const uint64_t elapsed = (platform::host::Clock::current().monotonicNanoseconds() - mediaStart) / 1000000;
        for (; mediaFlow && mediaSent < media.size() && media[mediaSent].timestamp <= elapsed; ++mediaSent) {
            const Tag& tag = media[mediaSent];
            const std::vector<uint8_t> message = net::p2p::frameFlowMessage(tag.type, tag.timestamp, tag.payload.data(), tag.payload.size());
            EXPECT_TRUE(mediaFlow->write(message.data(), message.size()));
        }
    }
    static std::vector<uint8_t> text(const char* words)
    {
        std::vector<uint8_t> data;
        net::rtmp::RtmpCommandCodec::writeString(data, "onText");
        net::rtmp::RtmpCommandCodec::writeString(data, words);
        return data;
    }
    // Whether the stream numbered `number` sent a message of the type (20: a command of either
    // encoding) whose bytes hold `text`.
    bool streamSent(uint64_t number, uint8_t type, const std::string& text) const
    {
        return std::any_of(streamHeard.begin(), streamHeard.end(), [&](const Heard& entry) {
            return entry.number == number && (entry.bytes[0] == type || (type == 20 && entry.bytes[0] == 17)) &&
                   std::search(entry.bytes.begin(), entry.bytes.end(), text.begin(), text.end()) != entry.bytes.end();
        });
    }

    void answer(net::RtmfpRecvFlow* flow)
    {
        const net::RtmfpFlowMetadata descriptor(0, 0);
        answers = engine->openReturnFlow(flow, &descriptor, 65536, 7, nullptr);
        ASSERT_NE(answers, nullptr);
        std::vector<uint8_t> keepalive {0, 0x29};
        for (uint32_t value : {1000u, 600000u})
            for (int shift = 24; shift >= 0; shift -= 8)
                keepalive.push_back(uint8_t(value >> shift));
        write(4, keepalive);
        status(accept ? "_result" : "_error", 1, accept ? "status" : "error", accept ? "NetConnection.Connect.Success" : "NetConnection.Connect.Rejected");
    }
    void status(const char* name, double transaction, const char* level, const char* code)
    {
        write(20, statusValues(name, transaction, level, code));
    }
    static std::vector<uint8_t> statusValues(const char* name, double transaction, const char* level, const char* code)
    {
        std::vector<uint8_t> values;
        net::rtmp::RtmpCommandCodec::writeString(values, name);
        net::rtmp::RtmpCommandCodec::writeNumber(values, transaction);
        net::rtmp::RtmpCommandCodec::writeNull(values);
        net::rtmp::RtmpCommandCodec::beginObject(values);
        for (const auto& [member, text] : {std::pair<const char*, const char*>("level", level), {"code", code}}) {
            net::rtmp::RtmpCommandCodec::writeName(values, member);
            net::rtmp::RtmpCommandCodec::writeString(values, text);
        }
        net::rtmp::RtmpCommandCodec::endObject(values);
        return values;
    }
    void write(uint8_t type, const std::vector<uint8_t>& payload) { writeOn(answers, type, payload); }
    static void writeOn(net::RtmfpSendFlow* flow, uint8_t type, const std::vector<uint8_t>& payload)
    {
        const std::vector<uint8_t> message = net::p2p::frameFlowMessage(type, 0, payload.data(), payload.size());
        EXPECT_TRUE(flow->write(message.data(), message.size()));
    }
    // A command as the connection sends it (type 20, or 17 after its 0 byte): its name, its
    // transaction and the texts after its null.
    struct Command {
        std::string name;
        double transaction = 0;
        std::vector<std::string> texts;
    };
    static std::optional<Command> read(const std::vector<uint8_t>& message)
    {
        size_t at = message[0] == 17 ? 6 : 5;
        const auto text = [&](std::string& out) {
            if (at + 3 > message.size() || message[at] != 2)
                return false;
            const size_t length = size_t(message[at + 1]) << 8 | message[at + 2];
            if (at + 3 + length > message.size())
                return false;
            out.assign(message.begin() + long(at) + 3, message.begin() + long(at + 3 + length));
            at += 3 + length;
            return true;
        };
        Command command;
        if (!text(command.name) || at + 10 > message.size() || message[at] != 0)
            return std::nullopt;
        uint64_t bits = 0;
        for (size_t i = 1; i <= 8; ++i)
            bits = bits << 8 | message[at + i];
        std::memcpy(&command.transaction, &bits, sizeof bits);
        at += 10;
        for (std::string next; text(next);)
            command.texts.push_back(next);
        return command;
    }
    std::optional<Command> command(const std::string& name) const
    {
        for (const std::vector<uint8_t>& message : heard)
            if (std::optional<Command> command = read(message); command && command->name == name)
                return command;
        return std::nullopt;
    }
    bool heardText(const std::string& text) const
    {
        return std::any_of(heard.begin(), heard.end(), [&](const std::vector<uint8_t>& message) {
            return std::search(message.begin(), message.end(), text.begin(), text.end()) != message.end();
        });
    }

    net::RtmfpUdpHost host;
    net::RtmfpCryptoProvider* provider = nullptr;
    net::RtmfpSignatureCodec codec;
    net::RtmfpEngine* engine = nullptr;
    net::RtmfpRecvFlow* commands = nullptr;
    net::RtmfpSendFlow* answers = nullptr;
    bool accept = true;
    std::optional<net::RtmfpSocketAddress> redirectTo;
    int redirects = 0;
    // Written on the command flow's answer once the first shared-object message comes.
    std::vector<std::pair<uint8_t, std::vector<uint8_t>>> sharedObjectReplies;
    bool syncedPlay = false;
    // Played in place of "hello": messages of an FLV file's tags.
    struct Tag {
        uint8_t type;
        uint32_t timestamp;
        std::vector<uint8_t> payload;
    };
    std::vector<Tag> media;
    net::RtmfpSendFlow* mediaFlow = nullptr;
    uint64_t mediaStart = 0;
    size_t mediaSent = 0;
    bool commandsClosed = false;
    std::vector<std::vector<uint8_t>> heard;
    // The streams' flows with the flow back of each that played or published, what came on them
    // with the stream number of its flow, and how many closed.
    std::vector<std::pair<net::RtmfpRecvFlow*, net::RtmfpSendFlow*>> streamFlows;
    std::vector<net::RtmfpSendFlow*> moreBacks;
    struct Heard {
        uint64_t number;
        net::RtmfpRecvFlow* flow;
        std::vector<uint8_t> bytes;
    };
    std::vector<Heard> streamHeard;
    int streamFlowsClosed = 0;
    double streamsMade = 0;
};


} // namespace api::testing
