#pragma once

#include "platform/host/core/Clock.h"

#include <atomic>
#include <cstdint>

namespace diag {

class TelemetryArray;
class TelemetryCodecContext;
class TelemetryMetricFilter;
class TelemetryReader;
class TelemetryRequest;
class TelemetrySerializable;
class TelemetryTransport;
class TelemetryValue;
class TelemetryWriter;
struct TelemetryRecordValue;

// What a handler of a tool request is given.
struct TelemetryRequestContext {
    TelemetryRequest* request;
    class Telemetry* telemetry;
    int32_t unused = -1;
};

class TelemetryRequestHandler
{
public:
    // False when the handler declines the request.
    virtual bool handle(TelemetryRequestContext& context) = 0;

protected:
    ~TelemetryRequestHandler() = default;
};

// The live link from one player to a profiling tool. Code anywhere reports named metrics through
// it; libraries below the diagnostics reach only the virtual operations and TelemetrySpan, so
// they need nothing but this header. Every operation does nothing while not connected.
class Telemetry
{
public:
    explicit Telemetry(TelemetryTransport* transport);
    virtual ~Telemetry();
    Telemetry(const Telemetry&) = delete;
    Telemetry& operator=(const Telemetry&) = delete;

    // Microseconds since connect.
    virtual uint64_t now() const;
    virtual void sendValue(const char* name, bool value);
    virtual void sendValue(const char* name, uint32_t value);
    virtual void sendValue(const char* name, int32_t value);
    virtual void sendValue(const char* name, double value);
    virtual void sendValue(const char* name, const char* value);
    virtual void sendValue(const char* name, uint64_t value);
    virtual void sendValue(const char* name, int64_t value);
    virtual void sendValue(const char* name, const uint8_t* bytes, uint32_t length);
    virtual void sendValue(const char* name, const uint32_t* values, uint32_t count);
    // A dynamic name is not a constant of the program and so bypasses the filter's cache.
    virtual void sendSpan(const char* name, uint64_t beginTime, bool force, bool dynamicName);
    virtual void sendTime(const char* name);
    virtual void processCommands();
    virtual void sendRaw(const uint8_t* bytes, uint32_t length);
    virtual void sendResponse(TelemetrySerializable* response);
    virtual void disconnect();
    virtual void receive(const uint8_t* bytes, uint32_t length);

    void sendValue(const char* name, TelemetrySerializable* value, bool dynamicName);
    void sendValue(const char* name, const TelemetryValue& value, bool dynamicName);
    void sendSpanValue(const char* name, uint64_t beginTime, TelemetrySerializable* value, bool force, bool dynamicName);
    void sendSpanValue(const char* name, uint64_t beginTime, const TelemetryValue& value, bool force, bool dynamicName);
    void sendSpanValue(const char* name, uint64_t beginTime, uint32_t value, bool force, bool dynamicName);
    void sendSpanValue(const char* name, uint64_t beginTime, int32_t value, bool force, bool dynamicName);
    void sendSpanValue(const char* name, uint64_t beginTime, const char* value, bool force, bool dynamicName);

    void connect(bool open);
    void flush();
    // What a thread without a frame pump does for its connection: delivers what arrived.
    void serviceTransport();
    // Once per frame: commands, then a flush when one is due.
    void pump();
    void sendTransmitTime();
    uint64_t memorySize(uint64_t* transportSize) const;

    void setMetricEnabled(const char* pattern, bool enabled);
    bool isMetricEnabled(const char* name, bool useCache) const;
    uint32_t bufferLength() const;
    void setBufferLength(uint32_t length);
    void setSpanThreshold(uint32_t microseconds) { spanThreshold_ = microseconds; }
    uint32_t spanThreshold() const { return spanThreshold_; }
    uint64_t lastRecordTime() const { return lastRecordTime_; }
    // Bytes waiting in the writer for the next flush.
    uint32_t bufferedBytes() const;

    // The name is copied; false when it is taken (the first handler stays).
    bool registerHandler(const char* method, TelemetryRequestHandler* handler);
    bool unregisterHandler(const char* method);
    void dispatchRequest(TelemetryRequestContext& context);

    bool isConnected() const { return connected_.load(std::memory_order_acquire); }
    int32_t spanDepth() const { return spanDepth_.load(std::memory_order_relaxed); }

    // What a span site inlines: one load and a branch. Only spans begun on a connected object are
    // counted and timed; the work they do is out of line.
    bool spansLive() const { return connected_.load(std::memory_order_relaxed); }
    [[gnu::noinline]] uint64_t beginSpan()
    {
        spanDepth_.fetch_add(1, std::memory_order_relaxed);
        return isConnected() ? now() : 0;
    }
    // A span open at a disconnect ends quietly.
    [[gnu::noinline]] void endSpan(const char* name, uint64_t beginTime, bool force)
    {
        if (isConnected())
            sendSpan(name, beginTime, force, false);
        spanEnded();
    }
    void endSpanValue(const char* name, uint64_t beginTime, const char* value, bool force);
    // Never below 0: a span begun before the counter was reset ends quietly.
    void spanEnded()
    {
        int32_t depth = spanDepth_.load(std::memory_order_relaxed);
        while (depth > 0 && !spanDepth_.compare_exchange_weak(depth, depth - 1, std::memory_order_relaxed)) {
        }
    }

private:
    struct Roles;
    struct Handlers;
    class Lock;

    // One per record kind, so that a span or time record runs no test for the others.
    template <int Kind>
    void sendRecord(const char* name, bool dynamicName, uint64_t beginTime, bool force, const TelemetryRecordValue* value);
    uint64_t elapsed() const { return tickScale_.microseconds(platform::host::Clock::currentTicks() - startTicks_); }
    bool passesFilter(const char* name, bool dynamicName) const;
    void handOn(const uint8_t* bytes, uint32_t length);

    std::atomic<bool> connected_ {false};
    std::atomic<int32_t> spanDepth_ {0};
    Roles* roles_;
    Handlers* handlers_;
    Lock* lock_;
    uint64_t startTicks_ = 0;
    platform::host::TickScale tickScale_ {1000000000u};
    TelemetryWriter* writer_ = nullptr;
    TelemetryReader* reader_ = nullptr;
    TelemetryMetricFilter* filter_ = nullptr;
    TelemetryCodecContext* codec_ = nullptr;
    uint32_t spanThreshold_ = 5;
    uint64_t lastRecordTime_ = 0;
    bool busy_ = false;
    TelemetryTransport* transport_;
    int64_t lastFlushTime_ = 0;
    uint32_t flushInterval_ = 1000;
};

} // namespace diag
