#pragma once

#include <cstdint>

namespace diag {

// What the transport reports to the connection, on the player thread.
class TelemetryTransportListener
{
public:
    virtual void connected() = 0;
    virtual void closed() = 0;
    virtual void data(const uint8_t* bytes, uint32_t length) = 0;

protected:
    ~TelemetryTransportListener() = default;
};

// The player's session, told first when the connection closes, so that it stops what it captures.
class TelemetryCaptureOwner
{
public:
    virtual void stopCapture() = 0;

protected:
    ~TelemetryCaptureOwner() = default;
};

// The byte transport under a telemetry connection.
class TelemetryTransport
{
public:
    virtual ~TelemetryTransport() = default;
    virtual void setListener(TelemetryTransportListener* listener) = 0;
    virtual void setCaptureOwner(TelemetryCaptureOwner* owner) = 0;
    // Starts connecting; false when the attempt could not even start.
    virtual bool open() = 0;
    virtual void close() = 0;
    virtual bool isConnected() const = 0;
    // Dropped while no connection stands.
    virtual void send(const uint8_t* bytes, uint32_t length) = 0;
    virtual void flush() = 0;
    virtual uint64_t memorySize() const = 0;
    // Microseconds spent sending since the previous call.
    virtual uint64_t takeSendTime() = 0;
    // Delivers what arrived, then runs the session's periodic work.
    virtual void service() = 0;
};

} // namespace diag
