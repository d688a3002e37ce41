#pragma once

#include "player/MemoryStream.h"
#include "player/core/NetworkASync.h"

#include <cstdint>
#include <string_view>

namespace player {

// Base of the player's socket connections: a message target with a connection state and the
// bytes waiting to be sent.
class BufferedSocket : public NetworkASync
{
public:
    enum State : int32_t { kClosed = 0, kOpening = 1, kOpeningSecure = 2, kConnected = 3 };

    BufferedSocket(ASyncManager& manager, CorePlayer* player, int32_t initialState = kClosed);

    // Dropped while closed.
    void writeString(std::string_view text);
    void writeByte(uint8_t byte);
    void writeBytes(const void* bytes, uint32_t count);

    // Connected only: hands the waiting bytes to send until the transport takes less.
    void flush();
    // A close before the connection stood reports a failed connect; after, a close (unless the
    // close was ours).
    void setState(int32_t newState, bool localClose);

    int32_t state() const { return state_; }
    int32_t bytesSent() const { return bytesSent_; }
    uint32_t unsentBytes() const { return outBuffer_.available(); }

protected:
    virtual void onConnectResult(bool failed) = 0;
    virtual void onClosed() = 0;
    virtual void onProgress(uint32_t unsent, int32_t sentTotal) = 0;
    // Bytes taken; below 1 on error or when nothing could be taken.
    virtual int32_t send(const uint8_t* bytes, uint32_t count) = 0;
    virtual void closeTransport(int32_t state) = 0;

private:
    int32_t state_;
    int32_t bytesSent_ = 0;
    MemoryStream outBuffer_;
};

} // namespace player
