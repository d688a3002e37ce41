#include "diagnostics/telemetry/Telemetry.h"

#include "diagnostics/telemetry/TelemetryDecodedValues.h"
#include "diagnostics/telemetry/TelemetryMetricFilter.h"
#include "diagnostics/telemetry/TelemetryReader.h"
#include "diagnostics/telemetry/TelemetryRecords.h"
#include "diagnostics/telemetry/TelemetrySpan.h"
#include "diagnostics/telemetry/TelemetryTransport.h"
#include "diagnostics/telemetry/TelemetryWriter.h"
#include "platform/host/core/Clock.h"
#include "platform/host/core/FavouredLock.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace diag {

namespace {

enum RecordKind { kValueRecord, kSpanRecord, kTimeRecord, kSpanValueRecord };

constexpr const char* kMetricEnable = ".metric.enable";
constexpr const char* kMetricDisable = ".metric.disable";
constexpr const char* kMetricIsEnabled = ".metric.isEnabled";
constexpr const char* kBufferLengthGet = ".bufferLength.get";
constexpr const char* kBufferLengthSet = ".bufferLength.set";
constexpr const char* kSpanThresholdSet = ".spanThreshold.set";

int64_t timeMillis() { return platform::host::Clock::current().wallNanoseconds() / 1000000; }

TelemetryRecordValue recordValue(TelemetryRecordValue::Form form)
{
    TelemetryRecordValue value;
    value.form = form;
    return value;
}

void respond(Telemetry& telemetry, const TelemetryRequest& request, const TelemetryRecordValue& result)
{
    if (!request.hasId())
        return;
    TelemetryResponseRecord response(result, nullptr, request.id());
    telemetry.sendResponse(&response);
}

void respondError(Telemetry& telemetry, const TelemetryRequest& request, int32_t code, const char* message)
{
    if (!request.hasId())
        return;
    TelemetryErrorRecord error(code, message);
    const TelemetryRecordValue noResult;
    TelemetryResponseRecord response(noResult, &error, request.id());
    telemetry.sendResponse(&response);
}

} // namespace

// Every record takes the lock and holds it only while the record is encoded. The thread that
// connected, the player's, sends nearly every record: it takes the lock without an atomic
// read-modify-write; other threads pay a process-wide barrier instead. Recursive, so that a
// record sent from a transport callback during a flush on the same thread reaches the busy test
// instead of deadlocking.
class Telemetry::Lock
{
public:
    [[gnu::always_inline]] void lock()
    {
        const void* self = platform::host::FavouredLock::threadMark();
        if (owner_.load(std::memory_order_relaxed) == self) {
            ++depth_;
            return;
        }
        lock_.lock();
        owner_.store(self, std::memory_order_relaxed);
        depth_ = 1;
    }
    [[gnu::always_inline]] void unlock()
    {
        if (--depth_ > 0)
            return;
        owner_.store(nullptr, std::memory_order_relaxed);
        lock_.unlock();
    }
    // By the holder.
    void favourThisThread() { lock_.favourThisThread(); }

private:
    platform::host::FavouredLock lock_;
    std::atomic<const void*> owner_ {nullptr};
    uint32_t depth_ = 0;
};

// The faces the connection shows its collaborators.
struct Telemetry::Roles final : TelemetryTransportListener, TelemetryByteSink, TelemetryDataAvailable, TelemetryRequestHandler {
    explicit Roles(Telemetry& owner) : telemetry(owner) {}

    void connected() override {}
    void closed() override { telemetry.disconnect(); }
    void data(const uint8_t* bytes, uint32_t length) override { telemetry.receive(bytes, length); }
    void write(const uint8_t* bytes, uint32_t length) override { telemetry.handOn(bytes, length); }
    void dataAvailable() override { telemetry.processCommands(); }
    bool handle(TelemetryRequestContext& context) override;

    Telemetry& telemetry;
};

struct Telemetry::Handlers {
    std::map<std::string, TelemetryRequestHandler*> byMethod;
};

Telemetry::Telemetry(TelemetryTransport* transport)
    : roles_(new Roles(*this)), handlers_(new Handlers), lock_(new Lock), transport_(transport)
{
    for (const char* method : {kMetricEnable, kMetricDisable, kMetricIsEnabled, kBufferLengthGet, kBufferLengthSet, kSpanThresholdSet})
        registerHandler(method, roles_);
    if (transport_)
        transport_->setListener(roles_);
}

Telemetry::~Telemetry()
{
    if (transport_)
        transport_->setListener(nullptr);
    disconnect();
    delete handlers_;
    delete roles_;
    delete lock_;
}

uint64_t Telemetry::now() const { return elapsed(); }

void Telemetry::connect(bool open)
{
    std::lock_guard<Lock> guard(*lock_);
    if (isConnected()) {
        flush();
        if (transport_)
            transport_->close();
        connected_.store(false, std::memory_order_release);
        delete writer_;
        delete reader_;
        delete codec_;
        delete filter_;
        writer_ = nullptr;
        reader_ = nullptr;
        codec_ = nullptr;
        filter_ = nullptr;
        busy_ = false;
    }
    if (!open)
        return;
    lock_->favourThisThread();
    codec_ = new TelemetryCodecContext;
    writer_ = new TelemetryWriter(*codec_, *roles_);
    reader_ = new TelemetryReader(*codec_, roles_);
    filter_ = new TelemetryMetricFilter;
    tickScale_ = platform::host::TickScale(platform::host::Clock::current().ticksPerSecond());
    startTicks_ = platform::host::Clock::currentTicks();
    spanThreshold_ = 5;
    lastFlushTime_ = timeMillis();
    codec_->classRegistry().add(&TelemetryRecordTraits::request());
    busy_ = false;
    connected_.store(true, std::memory_order_release);
    if (transport_)
        transport_->open();
    if (isConnected()) {
        sendValue(".tlm.version", "3,2");
        sendValue(".tlm.meta", 0.0);
        sendValue(".tlm.date", double(timeMillis()));
    }
}

void Telemetry::disconnect() { connect(false); }

void Telemetry::handOn(const uint8_t* bytes, uint32_t length)
{
    if (transport_)
        transport_->send(bytes, length);
}

[[gnu::always_inline]] inline bool Telemetry::passesFilter(const char* name, bool dynamicName) const
{
    if (filter_->changeCount() == 0)
        return true;
    return dynamicName ? filter_->query(name) : filter_->queryCached(name);
}

template <int Kind>
void Telemetry::sendRecord(const char* name, bool dynamicName, uint64_t beginTime, bool force, const TelemetryRecordValue* value)
{
    // Locked by hand: the guard's constructor would not be inlined and costs a call per record.
    lock_->lock();
    if (!isConnected() || busy_) {
        lock_->unlock();
        return;
    }
    busy_ = true;
    if (passesFilter(name, dynamicName)) {
        uint64_t span = 0;
        uint64_t delta = 0;
        bool send = true;
        if constexpr (Kind != kValueRecord) {
            const uint64_t end = elapsed();
            if constexpr (Kind != kTimeRecord) {
                span = end - beginTime;
                send = force || span >= spanThreshold_;
            }
            if (send) {
                delta = end - lastRecordTime_;
                lastRecordTime_ = end;
            }
        }
        if (send) {
            const TelemetryRecordName recordName(name, !dynamicName);
            if constexpr (Kind == kValueRecord) {
                TelemetryValueRecord record(recordName, *value);
                record.writeRecord(*writer_);
            } else if constexpr (Kind == kSpanRecord) {
                TelemetrySpanRecord record(recordName, span, delta);
                record.writeRecord(*writer_);
            } else if constexpr (Kind == kTimeRecord) {
                TelemetryTimeRecord record(recordName, delta);
                record.writeRecord(*writer_);
            } else {
                TelemetrySpanValueRecord record(recordName, span, delta, *value);
                record.writeRecord(*writer_);
            }
        }
    }
    busy_ = false;
    lock_->unlock();
}

void Telemetry::sendValue(const char* name, bool value)
{
    TelemetryRecordValue member = recordValue(TelemetryRecordValue::kBool);
    member.boolean = value;
    sendRecord<kValueRecord>(name, false, 0, false, &member);
}

void Telemetry::sendValue(const char* name, uint32_t value)
{
    TelemetryRecordValue member = recordValue(TelemetryRecordValue::kUint32);
    member.uint32 = value;
    sendRecord<kValueRecord>(name, false, 0, false, &member);
}

void Telemetry::sendValue(const char* name, int32_t value)
{
    TelemetryRecordValue member = recordValue(TelemetryRecordValue::kInt32);
    member.int32 = value;
    sendRecord<kValueRecord>(name, false, 0, false, &member);
}

void Telemetry::sendValue(const char* name, double value)
{
    TelemetryRecordValue member = recordValue(TelemetryRecordValue::kDouble);
    member.number = value;
    sendRecord<kValueRecord>(name, false, 0, false, &member);
}

void Telemetry::sendValue(const char* name, const char* value)
{
    TelemetryRecordValue member = recordValue(TelemetryRecordValue::kString);
    member.text = value;
    sendRecord<kValueRecord>(name, false, 0, false, &member);
}

void Telemetry::sendValue(const char* name, uint64_t value)
{
    TelemetryRecordValue member = recordValue(TelemetryRecordValue::kUint64);
    member.uint64 = value;
    sendRecord<kValueRecord>(name, false, 0, false, &member);
}

void Telemetry::sendValue(const char* name, int64_t value)
{
    TelemetryRecordValue member = recordValue(TelemetryRecordValue::kInt64);
    member.int64 = value;
    sendRecord<kValueRecord>(name, false, 0, false, &member);
}

void Telemetry::sendValue(const char* name, const uint8_t* bytes, uint32_t length)
{
    TelemetryRecordValue member = recordValue(TelemetryRecordValue::kBytes);
    member.data = bytes;
    member.count = length;
    sendRecord<kValueRecord>(name, false, 0, false, &member);
}

void Telemetry::sendValue(const char* name, const uint32_t* values, uint32_t count)
{
    TelemetryRecordValue member = recordValue(TelemetryRecordValue::kUintVector);
    member.data = values;
    member.count = count;
    sendRecord<kValueRecord>(name, false, 0, false, &member);
}

void Telemetry::sendValue(const char* name, TelemetrySerializable* value, bool dynamicName)
{
    TelemetryRecordValue member = recordValue(TelemetryRecordValue::kRecord);
    member.record = value;
    sendRecord<kValueRecord>(name, dynamicName, 0, false, &member);
}

void Telemetry::sendValue(const char* name, const TelemetryValue& value, bool dynamicName)
{
    TelemetryRecordValue member = recordValue(TelemetryRecordValue::kValue);
    member.value = &value;
    sendRecord<kValueRecord>(name, dynamicName, 0, false, &member);
}

void Telemetry::sendSpan(const char* name, uint64_t beginTime, bool force, bool dynamicName)
{
    sendRecord<kSpanRecord>(name, dynamicName, beginTime, force, nullptr);
}

void Telemetry::sendTime(const char* name) { sendRecord<kTimeRecord>(name, false, 0, false, nullptr); }

void Telemetry::sendSpanValue(const char* name, uint64_t beginTime, TelemetrySerializable* value, bool force, bool dynamicName)
{
    TelemetryRecordValue member = recordValue(TelemetryRecordValue::kRecord);
    member.record = value;
    sendRecord<kSpanValueRecord>(name, dynamicName, beginTime, force, &member);
}

void Telemetry::sendSpanValue(const char* name, uint64_t beginTime, const TelemetryValue& value, bool force, bool dynamicName)
{
    TelemetryRecordValue member = recordValue(TelemetryRecordValue::kValue);
    member.value = &value;
    sendRecord<kSpanValueRecord>(name, dynamicName, beginTime, force, &member);
}

void Telemetry::sendSpanValue(const char* name, uint64_t beginTime, uint32_t value, bool force, bool dynamicName)
{
    TelemetryRecordValue member = recordValue(TelemetryRecordValue::kUint32);
    member.uint32 = value;
    sendRecord<kSpanValueRecord>(name, dynamicName, beginTime, force, &member);
}

void Telemetry::sendSpanValue(const char* name, uint64_t beginTime, int32_t value, bool force, bool dynamicName)
{
    TelemetryRecordValue member = recordValue(TelemetryRecordValue::kInt32);
    member.int32 = value;
    sendRecord<kSpanValueRecord>(name, dynamicName, beginTime, force, &member);
}

void Telemetry::sendSpanValue(const char* name, uint64_t beginTime, const char* value, bool force, bool dynamicName)
{
    TelemetryRecordValue member = recordValue(TelemetryRecordValue::kString);
    member.text = value;
    sendRecord<kSpanValueRecord>(name, dynamicName, beginTime, force, &member);
}

void Telemetry::endSpanValue(const char* name, uint64_t beginTime, const char* value, bool force)
{
    if (isConnected())
        sendSpanValue(name, beginTime, value, force, false);
    spanEnded();
}

void Telemetry::sendResponse(TelemetrySerializable* response)
{
    if (!response || response->traits() != &TelemetryRecordTraits::response())
        return;
    std::lock_guard<Lock> guard(*lock_);
    if (!isConnected() || busy_)
        return;
    busy_ = true;
    writer_->writeObject(response);
    busy_ = false;
}

void Telemetry::sendRaw(const uint8_t* bytes, uint32_t length) { handOn(bytes, length); }

void Telemetry::receive(const uint8_t* bytes, uint32_t length)
{
    if (reader_)
        reader_->feed(bytes, length);
}

void Telemetry::flush()
{
    std::lock_guard<Lock> guard(*lock_);
    if (!isConnected())
        return;
    if (writer_->buffered() > 0) {
        const bool wasBusy = busy_;
        busy_ = true;
        handOn(writer_->bufferedBytes(), writer_->buffered());
        writer_->discardBuffered();
        busy_ = wasBusy;
    }
    if (transport_)
        transport_->flush();
    lastFlushTime_ = timeMillis();
}

void Telemetry::serviceTransport()
{
    if (transport_)
        transport_->service();
}

void Telemetry::pump()
{
    if (!isConnected())
        return;
    processCommands();
    if (!isConnected())
        return;
    const bool smallBuffer = writer_->buffered() > 0 && writer_->requestedLength() <= TelemetryWriter::kMinimumLength;
    const bool due = uint64_t(timeMillis() - lastFlushTime_) >= flushInterval_;
    if (!smallBuffer && !due)
        return;
    sendTransmitTime();
    flush();
}

void Telemetry::sendTransmitTime()
{
    if (!isConnected())
        return;
    std::lock_guard<Lock> guard(*lock_);
    if (!isConnected() || (filter_->changeCount() != 0 && !filter_->queryCached(".tlm.txtime")))
        return;
    const uint64_t sendTime = transport_ ? transport_->takeSendTime() : 0;
    if (sendTime != 0 && isConnected())
        sendValue(".tlm.txtime", sendTime);
}

void Telemetry::processCommands()
{
    if (!isConnected())
        return;
    TelemetrySpan span(this, ".tlm.commandtime");
    // A close delivered while a command runs destroys the reader: test it every round.
    while (reader_ && reader_->bytesAvailable() > 0 && !reader_->fatal()) {
        TelemetrySerializable* message = reader_->readMessage();
        if (!message)
            break;
        if (message->traits() == &TelemetryRecordTraits::request()) {
            TelemetryRequestContext context {static_cast<TelemetryRequest*>(message), this};
            message->addRef();
            dispatchRequest(context);
            message->release();
        }
        message->release();
    }
}

bool Telemetry::registerHandler(const char* method, TelemetryRequestHandler* handler)
{
    return handlers_->byMethod.emplace(method, handler).second;
}

bool Telemetry::unregisterHandler(const char* method) { return handlers_->byMethod.erase(method) > 0; }

void Telemetry::dispatchRequest(TelemetryRequestContext& context)
{
    const TelemetryRequest& request = *context.request;
    if (request.method()) {
        auto found = handlers_->byMethod.find(*request.method());
        if (found != handlers_->byMethod.end() && found->second->handle(context))
            return;
    }
    respondError(*this, request, -2, "Invalid method");
}

bool Telemetry::Roles::handle(TelemetryRequestContext& context)
{
    const TelemetryRequest& request = *context.request;
    const std::string& method = *request.method();
    const bool enable = method == kMetricEnable;
    const bool stringParameter = enable || method == kMetricDisable || method == kMetricIsEnabled;
    const bool integerParameter = method == kBufferLengthSet || method == kSpanThresholdSet;
    if (method == kBufferLengthGet) {
        TelemetryRecordValue result = recordValue(TelemetryRecordValue::kUint32);
        result.uint32 = telemetry.bufferLength();
        respond(telemetry, request, result);
        return true;
    }
    if (!stringParameter && !integerParameter)
        return false;

    const TelemetryValue* parameter = nullptr;
    if (TelemetryArray* params = request.params(); params && !params->dense().empty())
        parameter = &params->dense()[0];
    const TelemetryValue::Type wanted = stringParameter ? TelemetryValue::kString : TelemetryValue::kInteger;
    if (!parameter || parameter->type() != wanted) {
        respondError(telemetry, request, -3, "Invalid parameters");
        return true;
    }
    TelemetryRecordValue result = recordValue(TelemetryRecordValue::kBool);
    result.boolean = true;
    if (method == kMetricIsEnabled) {
        result.boolean = telemetry.isMetricEnabled(parameter->asString(), false);
    } else if (stringParameter) {
        telemetry.setMetricEnabled(parameter->asString(), enable);
    } else {
        // Marker 4 read as unsigned: the 29 bits as they came.
        const uint32_t number = uint32_t(parameter->asInteger()) & 0x1fffffff;
        if (method == kBufferLengthSet)
            telemetry.setBufferLength(number);
        else
            telemetry.setSpanThreshold(number);
    }
    respond(telemetry, request, result);
    return true;
}

void Telemetry::setMetricEnabled(const char* pattern, bool enabled)
{
    std::lock_guard<Lock> guard(*lock_);
    if (isConnected())
        filter_->set(pattern, enabled);
}

bool Telemetry::isMetricEnabled(const char* name, bool useCache) const
{
    std::lock_guard<Lock> guard(*lock_);
    if (!isConnected())
        return false;
    if (filter_->changeCount() == 0)
        return true;
    return useCache ? filter_->queryCached(name) : filter_->query(name);
}

uint32_t Telemetry::bufferLength() const
{
    std::lock_guard<Lock> guard(*lock_);
    return isConnected() ? writer_->capacity() : 0;
}

uint32_t Telemetry::bufferedBytes() const
{
    std::lock_guard<Lock> guard(*lock_);
    return isConnected() ? writer_->buffered() : 0;
}

void Telemetry::setBufferLength(uint32_t length)
{
    std::lock_guard<Lock> guard(*lock_);
    if (isConnected())
        writer_->setRequestedLength(length);
}

uint64_t Telemetry::memorySize(uint64_t* transportSize) const
{
    std::lock_guard<Lock> guard(*lock_);
    const uint64_t transport = transport_ ? transport_->memorySize() : 0;
    if (transportSize)
        *transportSize = transport;
    uint64_t size = transport + 18 * handlers_->byMethod.size() + 296;
    if (isConnected()) {
        size += writer_->capacity() + reader_->capacity() + 160;
        size += filter_->memorySize();
        size += codec_->writeTables().memorySize();
        size += codec_->readTables().memorySize();
    }
    return size;
}

} // namespace diag
