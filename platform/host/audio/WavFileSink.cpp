#include "platform/host/audio/WavFileSink.h"

#include <cstring>

namespace platform::host {

namespace {

void put32(uint8_t* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = uint8_t(value >> (8 * i));
}

void put16(uint8_t* at, uint16_t value)
{
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
}

} // namespace

WavFileSink::WavFileSink(const std::string& path) : file_(std::fopen(path.c_str(), "wb"))
{
    if (file_)
        writeHeader();
}

WavFileSink::~WavFileSink()
{
    if (file_)
        std::fclose(file_);
}

void WavFileSink::writeHeader()
{
    // The sizes saturate at the format's 32-bit limit rather than wrap.
    const uint32_t data = dataBytes_ > 0xffffffffull - 36 ? 0xffffffffu - 36 : uint32_t(dataBytes_);
    uint8_t header[44];
    std::memcpy(header, "RIFF", 4);
    put32(header + 4, 36 + data);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    put32(header + 16, 16);
    put16(header + 20, 1);
    put16(header + 22, 2);
    put32(header + 24, 44100);
    put32(header + 28, 44100 * 4);
    put16(header + 32, 4);
    put16(header + 34, 16);
    std::memcpy(header + 36, "data", 4);
    put32(header + 40, data);
    std::fseek(file_, 0, SEEK_SET);
    std::fwrite(header, 1, sizeof header, file_);
    std::fseek(file_, 0, SEEK_END);
}

void WavFileSink::write(const int16_t* samples, size_t frames)
{
    if (!file_ || frames == 0)
        return;
    std::fwrite(samples, 4, frames, file_);
    dataBytes_ += frames * 4;
    writeHeader();
    std::fflush(file_);
}

} // namespace platform::host
