#pragma once

#include <string>

namespace platform {

class CTPlayer;

// The application object of the program: it knows the platform player the delegate started, and
// sends no actions through the responder chain (controls here talk to their delegates).
class CTApplication
{
public:
    static CTApplication& shared();

    CTPlayer* platformPlayer() const { return player_; }
    void setPlatformPlayer(CTPlayer* player) { player_ = player; }
    // sendAction:to:from: answers NO and sends nothing.
    bool sendAction(const std::string& action, void* target, void* sender);

private:
    CTPlayer* player_ = nullptr;
};

} // namespace platform
