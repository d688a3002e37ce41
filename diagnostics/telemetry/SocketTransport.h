#pragma once

#include "diagnostics/telemetry/TelemetryTransport.h"

#include <cstdint>
#include <string>

namespace player {
class ASyncManager;
class CorePlayer;
} // namespace player

namespace diag {

class TelemetrySocket;

// Carries the telemetry stream over TCP to the configured host and port, knowing nothing of its
// content. Every callback and operation runs on the player thread; the socket's worker thread
// only resolves and connects. It never reconnects by itself.
class SocketTransport final : public TelemetryTransport
{
public:
    SocketTransport(player::ASyncManager& manager, player::CorePlayer* player, std::string host, int32_t port);
    ~SocketTransport() override;

    void setListener(TelemetryTransportListener* listener) override { listener_ = listener; }
    void setCaptureOwner(TelemetryCaptureOwner* owner) override { captureOwner_ = owner; }
    bool open() override;
    void close() override;
    bool isConnected() const override { return connected_; }
    void send(const uint8_t* bytes, uint32_t length) override;
    void flush() override;
    uint64_t memorySize() const override;
    uint32_t unsentBytes() const;
    uint64_t takeSendTime() override;
    void service() override;

    const std::string& host() const { return host_; }
    int32_t port() const { return port_; }

private:
    friend class TelemetrySocket;

    void connectResult(bool failed);
    void closedHandling();
    void received(bool error, const uint8_t* bytes, uint32_t length);

    player::ASyncManager& manager_;
    player::CorePlayer* player_;
    bool connected_ = false;
    std::string host_;
    int32_t port_;
    TelemetrySocket* socket_ = nullptr;
    TelemetryTransportListener* listener_ = nullptr;
    TelemetryCaptureOwner* captureOwner_ = nullptr;
};

} // namespace diag
