#pragma once

#include "api/natives/net/URLTransport.h"

#include <cstdint>
#include <memory>
#include <string>

namespace display {
class SCharacter;
}

namespace media {
class SoundMix;
class SoundPlayer;
struct SoundData;
}

namespace player {
class SecurityContext;
}

namespace api {

class ScriptSoundPlayer;

// A URL load of a Sound as the sound natives start it.
struct SoundStreamRequest
{
    std::string url;
    std::string method;
    std::string body;
    std::string contentType;
    // Header lines "Name: value\r\n"; empty when the request has none.
    std::string headers;
    bool checkPolicyFile = false;
    // The Sound itself checks a response that a redirect brought from another origin (against the
    // policy files): the load hands it on.
    bool checksOtherOrigins = false;
    player::SecurityContext* requester = nullptr;
    // Decides whether the header lines go to the URL, and to where a redirect leads; without it
    // they go only where content needs no policy, and never follow a redirect to another origin.
    URLTransportRequest::HeaderPolicyCheck headerPolicyCheck;
};

// What a Sound hears of its load, always on the main thread. A refusal of the upload or header
// check arrives as onCheckRefused with its error (2049 or 2170) instead of any other call.
class SoundStreamClient
{
public:
    virtual ~SoundStreamClient() = default;
    virtual bool onOpen() = 0;
    // The response's content length; -1 when the platform does not know it.
    virtual void onResponse(int64_t contentLength) = 0;
    virtual void onData(const uint8_t* bytes, uint32_t count) = 0;
    virtual void onComplete() = 0;
    virtual void onError() = 0;
    // The URL the stream reads from; false refuses it (the load then fails as by onError).
    virtual bool onResponseUrl(const std::string& url) = 0;
    virtual void onCheckRefused(int32_t errorId, const std::string& target) = 0;
};

// A load in flight; closing it ends every later notification.
class SoundStream
{
public:
    virtual ~SoundStream() = default;
    virtual void close() = 0;
};

// What the sound natives need of the player beyond the toplevel: the process-wide mixer and this
// player's side of it, the sounds of movie symbols, the sound-access rule and URL loading.
class SoundHost
{
public:
    virtual ~SoundHost() = default;

    // Null while the player has no sound output: nothing plays then.
    virtual media::SoundMix* mixer() = 0;
    virtual ScriptSoundPlayer& soundPlayer() = 0;
    // The player's side of the mixer for its movies' timeline sounds; null when it has none.
    virtual const media::SoundPlayer* movieSoundPlayer() { return nullptr; }
    // The descriptor of a movie's sound symbol; null for a symbol without sound. Holding it keeps
    // the samples it points to.
    virtual std::shared_ptr<const media::SoundData> soundOfSymbol(display::SCharacter* symbol) = 0;
    virtual int32_t rootContentVersion() = 0;
    virtual player::SecurityContext* rootSecurityContext() = 0;
    // The sound-access test of code of caller on sounds of target: 1 allowed, 0 nothing to say,
    // 2-12 the policy's refusal code.
    virtual int32_t soundAccess(player::SecurityContext* caller, player::SecurityContext* target) = 0;
    virtual std::string contextUrl(player::SecurityContext* context) = 0;
    // The player's sound output hears of a new playback mode.
    virtual void playbackModeChanged(int32_t mode) = 0;
    // Queues the load on the player's URL streams (after the policy-file check when asked);
    // null when it cannot start.
    virtual std::unique_ptr<SoundStream> openStream(const SoundStreamRequest& request, SoundStreamClient& client) = 0;
};

} // namespace api
