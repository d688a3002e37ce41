#include "player/core/BufferedSocket.h"

namespace player {

BufferedSocket::BufferedSocket(ASyncManager& manager, CorePlayer* player, int32_t initialState)
    : NetworkASync(manager, player), state_(initialState)
{
}

void BufferedSocket::writeString(std::string_view text)
{
    writeBytes(text.data(), uint32_t(text.size()));
}

void BufferedSocket::writeByte(uint8_t byte)
{
    writeBytes(&byte, 1);
}

void BufferedSocket::writeBytes(const void* bytes, uint32_t count)
{
    if (state_ == kClosed || count == 0)
        return;
    outBuffer_.write(bytes, count);
}

void BufferedSocket::flush()
{
    if (state_ != kConnected || outBuffer_.atEnd())
        return;
    bool sentAny = false;
    while (!outBuffer_.atEnd()) {
        const uint8_t* head = nullptr;
        const uint32_t offered = outBuffer_.contiguous(head);
        int32_t taken = send(head, offered);
        if (taken < 1)
            break;
        outBuffer_.consume(uint32_t(taken));
        bytesSent_ += taken;
        sentAny = true;
        if (uint32_t(taken) < offered)
            break;
    }
    if (sentAny)
        onProgress(closed ? 0 : outBuffer_.available(), bytesSent_);
}

void BufferedSocket::setState(int32_t newState, bool localClose)
{
    int32_t oldState = state_;
    if (newState == oldState)
        return;
    if (oldState == kClosed)
        bytesSent_ = 0;
    state_ = newState;
    if (newState == kClosed) {
        if (oldState != kConnected)
            onConnectResult(true);
        else if (!localClose)
            onClosed();
        closeTransport(newState);
        close();
    } else if (newState == kConnected) {
        onConnectResult(false);
    }
}

} // namespace player
