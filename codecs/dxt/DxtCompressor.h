#pragma once

#include <cstdint>

namespace codecs {

class JobPool;

// One stripe of block rows for a background job: fields as the job body reads them.
struct DxtJob {
  void (*encodeBlock)(const uint8_t* firstPixel, int32_t stride, uint8_t* out);
  int32_t blockRows;
  int32_t blockColumns;
  int32_t blockUnits;  // output size per block in units of 8 bytes
  uint8_t* output;
  const uint8_t* input;
  int32_t stride;
};

// Compresses 32-bit ARGB pixels into DXT1 (formats 1 and 2) or DXT5 (format 5) blocks, spreading
// stripes of block rows over the pool's idle threads when a pool is given. On success the zeroed
// output (from systemAlloc) and its length belong to the caller.
bool compressDxt(const uint8_t* pixels, int32_t width, int32_t height, int32_t stride, int32_t format,
                 uint8_t** outBuffer, uint32_t* outLength, JobPool* pool);

// Encodes the job's blocks; also the body of the pool's DXT job.
void runDxtJob(void* job);

void encodeDxt1Block(const uint8_t* firstPixel, int32_t stride, uint8_t* out);
void encodeDxt5Block(const uint8_t* firstPixel, int32_t stride, uint8_t* out);

}  // namespace codecs
