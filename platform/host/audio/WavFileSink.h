#pragma once

#include "platform/host/audio/AudioSink.h"

#include <cstdio>
#include <string>

namespace platform::host {

// Writes the mix as a WAV file; the sizes in its header are brought up to date after every
// write, so the file is whole even when the process ends early.
class WavFileSink final : public AudioSink
{
public:
    explicit WavFileSink(const std::string& path);
    ~WavFileSink() override;
    WavFileSink(const WavFileSink&) = delete;
    WavFileSink& operator=(const WavFileSink&) = delete;

    bool ok() const { return file_ != nullptr; }
    void write(const int16_t* samples, size_t frames) override;

private:
    void writeHeader();

    FILE* file_ = nullptr;
    uint64_t dataBytes_ = 0;
};

} // namespace platform::host
