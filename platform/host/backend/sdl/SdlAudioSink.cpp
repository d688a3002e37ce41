#include "platform/host/backend/sdl/SdlAudioSink.h"

#include <SDL.h>

#include <algorithm>

namespace platform::host {

std::unique_ptr<SdlAudioSink> SdlAudioSink::open(std::string& error)
{
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = std::string("no audio driver: ") + SDL_GetError();
        return nullptr;
    }
    SDL_AudioSpec wanted {};
    wanted.freq = 44100;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 2;
    wanted.samples = 1024;
    SDL_AudioSpec obtained {};
    // No changes allowed: SDL converts to whatever the device plays.
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device == 0) {
        error = std::string("no audio device: ") + SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    SDL_PauseAudioDevice(device, 0);
    return std::unique_ptr<SdlAudioSink>(new SdlAudioSink(device));
}

SdlAudioSink::~SdlAudioSink()
{
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

uint32_t SdlAudioSink::queuedBytes() const { return SDL_GetQueuedAudioSize(device_); }

void SdlAudioSink::write(const int16_t* samples, size_t frames)
{
    const uint32_t queued = queuedBytes();
    const uint64_t room = queued < kMaxQueuedBytes ? (kMaxQueuedBytes - queued) / 4 : 0;
    const uint64_t taken = std::min<uint64_t>(frames, room);
    dropped_ += frames - taken;
    if (taken > 0)
        SDL_QueueAudio(device_, samples, uint32_t(taken * 4));
}

} // namespace platform::host
