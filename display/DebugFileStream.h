#pragma once

#include "display/ScriptPlayer.h"

namespace display {

// The debug-information file of a movie: handed to the debugger, which then lets the movie go on.
class DebugFileStream : public ScriptPlayer {
public:
    DebugFileStream(PlayerServices* player, ScriptPlayer* movie);
    ~DebugFileStream() override;

    bool isDebugStream() const override { return true; }
    void pushData(const uint8_t* bytes, int32_t length, bool first) override;
    void streamComplete() override {}
    void parseData(const uint8_t* bytes, int32_t length, bool* stop, bool check) override;
    // Hands the file over and deletes the stream.
    void streamDone(uint32_t resultFlags, int32_t contentVersion) override;

private:
    player::ScriptPlayerHandle* requester_;
};

} // namespace display
