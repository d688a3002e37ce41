#pragma once

#include "api/natives/media/SoundHost.h"

#include <memory>
#include <vector>

namespace player {
class SecurityContext;
}

namespace api {

class URLTransport;

// A player's URL loads of Sounds. A load waits for the next service, as the player's URL streams
// do, so that the Sound's listeners are in place before it hears anything; the service runs the
// request's upload and header checks and starts it on the player's data transport, whose calls
// reach the Sound as its stream notifications. Header lines go as the request's header check
// answers, also after a redirect; a body of a type that needs permission goes only from content
// that needs no policy.
class SoundUrlLoads
{
public:
    SoundUrlLoads() = default;
    // Loads still held by their Sounds stay valid and hear nothing more.
    ~SoundUrlLoads();
    SoundUrlLoads(const SoundUrlLoads&) = delete;
    SoundUrlLoads& operator=(const SoundUrlLoads&) = delete;

    std::unique_ptr<SoundStream> open(const SoundStreamRequest& request, SoundStreamClient& client);
    // Main thread: starts the waiting loads; without a transport each fails as a stream error.
    void service(URLTransport* transport);

    // Content that the sound rules never hold back and that needs no policy file: none (a player
    // without contexts has only its own content), the application's own and trusted content.
    static bool needsNoPolicy(const player::SecurityContext* context);

private:
    class Load;

    // Every open load (waiting or started), in the order opened; a load leaves when it closes.
    std::vector<Load*> loads_;
};

} // namespace api
