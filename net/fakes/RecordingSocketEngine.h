#pragma once

#include "net/SocketEngine.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace net::fakes {

// A socket engine that records what the script classes ask of it and lets its driver raise the
// engine's answers (connection, data, close, failure) on the most recent connection.
class RecordingSocketEngine final : public SocketEngine {
public:
    class Connection final : public SocketConnection {
    public:
        Connection(RecordingSocketEngine& owner, SocketClient& client) : owner_(owner), client_(client) { owner_.current_ = this; }
        ~Connection() override
        {
            if (owner_.current_ == this)
                owner_.current_ = nullptr;
            owner_.commands.push_back("close");
        }
        void send(const uint8_t* bytes, size_t count) override
        {
            owner_.sent.append(reinterpret_cast<const char*>(bytes), count);
        }
        int32_t secureResult() const override { return owner_.secureResult; }
        SocketClient& client() { return client_; }

    private:
        RecordingSocketEngine& owner_;
        SocketClient& client_;
    };

    class Listener final : public ListeningSocket {
    public:
        Listener(RecordingSocketEngine& owner, std::string address, int32_t port)
            : owner_(owner), address_(std::move(address)), port_(port)
        {
        }
        ~Listener() override { owner_.commands.push_back("unbind"); }
        bool listen(int32_t backlog) override
        {
            owner_.commands.push_back("listen " + std::to_string(backlog));
            return true;
        }
        std::string localAddress() const override { return address_; }
        int32_t localPort() const override { return port_; }

    private:
        RecordingSocketEngine& owner_;
        std::string address_;
        int32_t port_;
    };

    std::unique_ptr<SocketConnection> connect(const std::string& host, int32_t port, bool secure, SocketClient& client) override
    {
        commands.push_back(std::string(secure ? "connect secure " : "connect ") + host + ":" + std::to_string(port));
        return std::make_unique<Connection>(*this, client);
    }
    std::unique_ptr<ListeningSocket> bind(const std::string& address, int32_t port) override
    {
        commands.push_back("bind " + address + ":" + std::to_string(port));
        if (!bindSucceeds)
            return nullptr;
        return std::make_unique<Listener>(*this, address, port);
    }

    // --- the engine's answers, on the newest open connection ---
    bool open() const { return current_ != nullptr; }
    void accept() { current_->client().connected(); }
    void deliver(const std::string& bytes)
    {
        current_->client().received(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    void closeFromPeer() { current_->client().closed(); }
    void fail() { current_->client().failed(); }

    std::vector<std::string> commands;
    std::string sent;
    int32_t secureResult = SocketConnection::kNoResultYet;
    bool bindSucceeds = true;

private:
    Connection* current_ = nullptr;
};

} // namespace net::fakes
