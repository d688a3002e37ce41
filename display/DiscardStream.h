#pragma once

#include "display/ScriptPlayer.h"

namespace display {

// Requests whose response nobody reads: the bytes are kept only until the stream ends.
class DiscardStream : public ScriptPlayer {
public:
    // `kind` records which of the two send-only request kinds made it.
    DiscardStream(PlayerServices* player, int kind) : ScriptPlayer(player), kind_(kind) {}

    void pushData(const uint8_t* bytes, int32_t length, bool first) override;
    void streamComplete() override {}
    void setBytesTotal(int32_t total) override;
    void parseData(const uint8_t*, int32_t, bool*, bool) override {}
    // Deletes the stream.
    void streamDone(uint32_t resultFlags, int32_t contentVersion) override;
    int kind() const { return kind_; }

private:
    int kind_;
};

} // namespace display
