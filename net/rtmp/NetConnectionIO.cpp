#include "net/rtmp/NetConnectionIO.h"

#include "media/sound/StreamMessage.h"
#include "net/rtmp/RtmpWire.h"
#include "net/rtmp/StreamMessageQueue.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

namespace net::rtmp {

namespace {

constexpr uint32_t kConnectionCommandsWeight = 10;
constexpr uint32_t kConnectionQueueArgument = 2;
constexpr auto kIdleWait = std::chrono::milliseconds(25);
constexpr uint16_t kPingRequest = 6;
constexpr uint16_t kPingResponse = 7;

void nameThread()
{
    pthread_setname_np(pthread_self(), "NetConnection");
}

} // namespace

NetConnectionIO::NetConnectionIO(Clock clock, StreamMessageQueue& commands)
    : commands_(commands), reader_(clock), writer_(clock)
{
    reader_.setSink(this);
    reader_.setInput([this](uint8_t* destination, size_t count, bool& more) { return readInput(destination, count, more); });
    writer_.setOutput([this](const uint8_t* bytes, size_t count) { return writeOutput(bytes, count); });
    commandChannel_ = writer_.addChannel(&commands_, kConnectionCommandsWeight, kConnectionQueueArgument);
    commands_.setWake([this] { wake(); });
}

NetConnectionIO::~NetConnectionIO()
{
    close();
    commands_.setWake(nullptr);
    if (sendThread_.joinable())
        sendThread_.join();
    if (receiveThread_.joinable())
        receiveThread_.join();
    if (connectCommand_)
        connectCommand_->release();
}

void NetConnectionIO::start(const std::string& host, int32_t port, media::StreamMessage* connectCommand)
{
    connectCommand_ = connectCommand;
    sendThread_ = std::thread([this, host, port] { connectThread(host, port); });
}

void NetConnectionIO::close()
{
    markClosed();
    stream_.close();
}

void NetConnectionIO::markClosed()
{
    closed_ = true;
    wake();
}

void NetConnectionIO::wake()
{
    {
        std::lock_guard<std::mutex> guard(sendLock_);
        sendWanted_ = true;
    }
    sendEvent_.notify_one();
}

std::string NetConnectionIO::attempts() const
{
    std::lock_guard<std::mutex> guard(attemptsLock_);
    return attempts_;
}

void NetConnectionIO::connectThread(std::string host, int32_t port)
{
    nameThread();
    const std::vector<int32_t> ports = port > 0 ? std::vector<int32_t> {port} : std::vector<int32_t> {1935, 443, 80};
    bool open = false;
    for (int32_t candidate : ports) {
        if (closed_)
            break;
        {
            std::lock_guard<std::mutex> guard(attemptsLock_);
            attempts_ += (attempts_.empty() ? "" : " ") + std::to_string(candidate);
        }
        if (stream_.connect(host.c_str(), candidate) && stream_.waitUntilOpen(kConnectTimeoutMs)) {
            open = true;
            connectedPort_ = candidate;
            break;
        }
        stream_.close();
    }
    if (!open || closed_) {
        markClosed();
        return;
    }
    commands_.setPendingConnect(connectCommand_);
    connectCommand_ = nullptr;
    receiveThread_ = std::thread([this] { receiveLoop(); });
    sendLoop();
}

size_t NetConnectionIO::writeOutput(const uint8_t* bytes, size_t count)
{
    const size_t taken = std::min(count, sizeof output_ - outputLength_);
    std::memcpy(output_ + outputLength_, bytes, taken);
    outputLength_ += taken;
    return taken;
}

bool NetConnectionIO::flush()
{
    size_t sent = 0;
    while (sent < outputLength_ && !closed_) {
        const int32_t written = stream_.write(output_ + sent, int32_t(outputLength_ - sent));
        if (written < 0)
            return false;
        if (written == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        sent += size_t(written);
    }
    outputLength_ = 0;
    return true;
}

void NetConnectionIO::sendLoop()
{
    while (!closed_) {
        {
            std::lock_guard<std::mutex> guard(sendLock_);
            sendWanted_ = false;
        }
        while (outputLength_ < sizeof output_) {
            bool wrote = false;
            media::StreamMessage* sent = writer_.writeNext(wrote);
            if (sent)
                sent->release();
            if (!wrote && !sent)
                break;
        }
        if (outputLength_ > 0) {
            if (!flush())
                close();
            continue;
        }
        std::unique_lock<std::mutex> hold(sendLock_);
        sendEvent_.wait_for(hold, kIdleWait, [this] { return sendWanted_ || closed_; });
    }
    writer_.clearQueues();
}

size_t NetConnectionIO::readInput(uint8_t* destination, size_t count, bool& more)
{
    const size_t taken = std::min(count, inputLength_ - inputConsumed_);
    std::memcpy(destination, input_ + inputConsumed_, taken);
    inputConsumed_ += taken;
    more = inputConsumed_ < inputLength_;
    return taken;
}

void NetConnectionIO::receiveLoop()
{
    nameThread();
    while (!closed_) {
        const int32_t got = stream_.read(input_, int32_t(sizeof input_));
        if (got < 0)
            break;
        inputLength_ = size_t(got);
        inputConsumed_ = 0;
        bool more = false;
        while (media::StreamMessage* message = reader_.nextMessage(more)) {
            // The connection's own messages; streams are not served yet.
            if (message->streamId == 0)
                commands_.pushIncoming(message);
            else
                message->release();
        }
        reader_.acknowledge();
        if (reader_.stopped())
            break;
    }
    reader_.clear();
    close();
}

bool NetConnectionIO::wakeAfter(bool handled)
{
    if (handled)
        wake();
    return handled;
}

bool NetConnectionIO::onVersion(uint8_t version)
{
    return wakeAfter(writer_.onVersion(version));
}

bool NetConnectionIO::onLegacyHandshake()
{
    return wakeAfter(writer_.onLegacyHandshake());
}

bool NetConnectionIO::onS1(const uint8_t* s1, uint32_t duration)
{
    return wakeAfter(writer_.onS1(s1, duration));
}

bool NetConnectionIO::onS2(const uint8_t* s2)
{
    return wakeAfter(writer_.onS2(s2));
}

bool NetConnectionIO::onAcknowledgementDue(uint32_t sequence)
{
    return wakeAfter(writer_.onAcknowledgementDue(sequence));
}

bool NetConnectionIO::onPeerAcknowledgement(uint32_t sequence)
{
    return wakeAfter(writer_.onPeerAcknowledgement(sequence));
}

bool NetConnectionIO::onPeerBandwidth(uint32_t window, uint8_t limitType)
{
    return wakeAfter(writer_.onPeerBandwidth(window, limitType));
}

bool NetConnectionIO::onWindowSize(uint32_t window)
{
    return wakeAfter(writer_.onWindowSize(window));
}

// Pings are answered at once; the stream events wait for the stream engine.
bool NetConnectionIO::onUserControl(const media::StreamMessage& message)
{
    const uint8_t* payload = message.payload();
    if (readU16(payload) == kPingRequest && message.payloadSize() >= 6) {
        uint8_t answer[6];
        writeU16(answer, kPingResponse);
        std::memcpy(answer + 2, payload + 2, 4);
        writer_.queueUserControl(answer, sizeof answer);
        wake();
    }
    return true;
}

} // namespace net::rtmp
