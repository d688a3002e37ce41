#pragma once

#include "net/ConnectionEngine.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace net::fakes {

// A connection core that records the commands script sends (with their script values, which the
// test reads while they live) and lets its driver answer statuses and responder deliveries on the
// newest peer. It stands in for what the real core does not serve: streams of a connection
// without a server (no local stream controller yet) and the direct streams of peer-to-peer
// connections; the streams of its peers record the same way.
class RecordingConnectionEngine final : public ConnectionEngine {
public:
    struct Command {
        int32_t nativeClass;
        int32_t method;
        std::vector<vm::Atom> arguments;
        std::optional<std::string> url;
    };
    static constexpr int32_t kConnectionClass = 2100;
    static constexpr int32_t kConnectCommand = 300;
    static constexpr int32_t kStreamClass = 2101;

    class Peer final : public ConnectionPeer {
    public:
        Peer(RecordingConnectionEngine& owner, ConnectionListener& listener) : owner_(owner), listener_(listener)
        {
            owner_.current_ = this;
        }
        ~Peer() override
        {
            if (owner_.current_ == this)
                owner_.current_ = nullptr;
        }
        ConnectAnswer connect(const std::string* url, const vm::Atom* arguments, int32_t count) override
        {
            owner_.commands.push_back({kConnectionClass, kConnectCommand, {arguments, arguments + count},
                                       url ? std::optional<std::string>(*url) : std::nullopt});
            uri_ = url ? std::optional<std::string>(*url) : std::nullopt;
            return ConnectAnswer::kStarted;
        }
        vm::Atom command(int32_t method, const vm::Atom* arguments, int32_t count) override
        {
            owner_.commands.push_back({kConnectionClass, method, {arguments, arguments + count}, std::nullopt});
            if (method == 1) {
                connected = false;
                if (owner_.stream_)
                    owner_.stream_->listener().streamClosed();
            }
            return vm::kUndefinedAtom;
        }
        QueryAnswer query(int32_t) override { return {}; }
        void queueSharedObjectMessage(int32_t, std::vector<uint8_t>) override {}
        bool isConnected() const override { return connected; }
        std::optional<std::string> uri() const override { return uri_; }
        std::optional<std::string> proxyType() const override { return proxyType_; }
        void setProxyType(const std::string& type) override { proxyType_ = type; }
        std::optional<int32_t> maxPeerConnections() const override { return maxPeers_; }
        void setMaxPeerConnections(int32_t count) override { maxPeers_ = count; }
        bool hasServer() const override { return server; }
        bool isPeerToPeer() const override { return peerToPeer; }
        std::unique_ptr<StreamPeer> createStream(const std::string*, StreamListener& listener) override
        {
            return std::make_unique<Stream>(owner_, listener);
        }
        std::unique_ptr<GroupPeer> joinGroup(const std::string&, GroupListener&) override { return nullptr; }
        ConnectionListener& listener() { return listener_; }

        bool connected = false;
        bool server = true;
        bool peerToPeer = false;

    private:
        RecordingConnectionEngine& owner_;
        ConnectionListener& listener_;
        std::optional<std::string> uri_;
        std::optional<std::string> proxyType_;
        std::optional<int32_t> maxPeers_;
    };

    // A stream of a peer: its commands go to the same list, under the stream class.
    class Stream final : public StreamPeer {
    public:
        Stream(RecordingConnectionEngine& owner, StreamListener& listener) : owner_(owner), listener_(listener)
        {
            owner_.stream_ = this;
        }
        ~Stream() override
        {
            if (owner_.stream_ == this)
                owner_.stream_ = nullptr;
        }
        vm::Atom command(int32_t method, const vm::Atom* arguments, int32_t count) override
        {
            owner_.commands.push_back({kStreamClass, method, {arguments, arguments + count}, std::nullopt});
            return owner_.streamAnswer;
        }
        bool hasConnection() const override { return true; }
        bool generatesData() const override { return owner_.dataGeneration; }
        void appendBytes(std::vector<uint8_t> bytes) override { owner_.appended.insert(owner_.appended.end(), bytes.begin(), bytes.end()); }
        void appendBytesAction(AppendAction action) override { owner_.appendActions.push_back(action); }
        void dispose() override { disposed = true; }
        StreamStatistics statistics() const override { return owned; }
        std::vector<uint8_t> lastMessage(Message kind) const override
        {
            return kind == Message::kMetaData ? metaData : xmpData;
        }
        void forgetResource() override
        {
            owned.uri.reset();
            metaData.clear();
            xmpData.clear();
        }
        std::optional<std::array<double, 19>> multicastStatistics() const override { return multicast; }
        std::optional<media::SoundXform> soundTransform() const override { return transform; }
        void setSoundTransform(const media::SoundXform& value) override { transform = value; }
        bool flag(Flag which) const override { return flags[size_t(which)]; }
        bool setFlag(Flag which, bool value) override
        {
            if (which == Flag::kHardwareDecoder && decoding)
                return false;
            flags[size_t(which)] = value;
            return true;
        }
        bool publishesPeerToPeer() const override { return peerToPeerPublisher; }
        std::optional<double> multicastSetting(int32_t index) const override
        {
            return groupEngine ? std::optional<double>(multicastSettings[size_t(index)]) : std::nullopt;
        }
        void setMulticastSetting(int32_t index, double value) override
        {
            if (groupEngine)
                multicastSettings[size_t(index)] = value;
        }
        void markPreloading() override { preloading = true; }
        StreamListener& listener() { return listener_; }

        // What the engine holds, set by the test.
        StreamStatistics owned;
        std::vector<uint8_t> metaData;
        std::vector<uint8_t> xmpData;
        std::optional<std::array<double, 19>> multicast;
        std::optional<media::SoundXform> transform;
        std::array<bool, 8> flags {};
        std::array<double, 6> multicastSettings {};
        bool decoding = false;
        bool peerToPeerPublisher = false;
        bool groupEngine = false;
        bool disposed = false;
        bool preloading = false;

    private:
        RecordingConnectionEngine& owner_;
        StreamListener& listener_;
    };

    std::unique_ptr<ConnectionPeer> createPeer(ConnectionListener& listener) override
    {
        return std::make_unique<Peer>(*this, listener);
    }

    Peer* peer() { return current_; }
    Stream* stream() { return stream_; }

    std::vector<Command> commands;
    bool dataGeneration = false;
    vm::Atom streamAnswer = vm::kUndefinedAtom;
    std::vector<uint8_t> appended;
    std::vector<StreamPeer::AppendAction> appendActions;

private:
    Peer* current_ = nullptr;
    Stream* stream_ = nullptr;
};

} // namespace net::fakes
