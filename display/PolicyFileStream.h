#pragma once

#include "display/ScriptPlayer.h"

namespace display {

// A policy file: its text goes to the player's policy-file manager at the end.
class PolicyFileStream : public ScriptPlayer {
public:
    explicit PolicyFileStream(PlayerServices* player) : ScriptPlayer(player) {}

    void pushData(const uint8_t* bytes, int32_t length, bool first) override;
    void streamComplete() override {}
    void parseData(const uint8_t* bytes, int32_t length, bool* stop, bool check) override;
    // Hands the text over and deletes the stream.
    void streamDone(uint32_t resultFlags, int32_t contentVersion) override;
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

} // namespace display
