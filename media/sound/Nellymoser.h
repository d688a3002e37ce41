#pragma once

#include "media/sound/CodecMemory.h"
#include "media/sound/SoundDecoder.h"

#include <cstdint>

namespace media {

// The speech codec of ids 64, 80 and 96: 64-byte blocks of 256 mono samples, one block a call,
// through handles that answer numeric error codes.
namespace Nellymoser {

constexpr int kBlockBytes = 64;
constexpr int kBlockSamples = 256;

enum Error : int {
    kOk = 0,
    kNoMemory = 6000,
    kBadHandle = 6100,
    kNotEncoder = 6110,
    kNotDecoder = 6115,
    kNoSamples = 6125,
    kNoData = 6130,
    kBadReadBit = 6135,
    kBadWriteBit = 6140,
    kBadReadByte = 6145,
    kBadWriteByte = 6150,
    kNoRequest = 6170,
};

struct Handle;

// Positions wrap around at the data size, so a ring of blocks can be read or written in place.
struct Request
{
    int16_t* samples = nullptr;
    int32_t sampleCount = 0;
    uint8_t* data = nullptr;
    uint16_t dataSize = 0;
    uint16_t readByte = 0;
    uint16_t readBit = 0;
    uint16_t writeByte = 0;
    uint16_t writeBit = 0;
};

int createDecoder(Handle** handle);
int destroyDecoder(Handle** handle);
int createEncoder(Handle** handle);
int destroyEncoder(Handle** handle);
int decode(Handle* handle, Request* request);
// Encodes the request's 256 samples into one 64-byte block at the write position.
int encode(Handle* handle, Request* request);

} // namespace Nellymoser

class NellymoserDecoder final : public SoundDecoder, public CodecAllocated
{
public:
    NellymoserDecoder();
    ~NellymoserDecoder() override;

    int32_t decode(void* output, int32_t frames, int flags) override;

protected:
    void configure(SoundData* descriptor, bool reset, bool countSamples) override;

private:
    bool decodeBlock();

    Nellymoser::Handle* handle_ = nullptr;
    int16_t buffer_[Nellymoser::kBlockSamples] = {};
    int32_t readIndex_ = Nellymoser::kBlockSamples;
    int32_t offset_ = 0;
};

} // namespace media
