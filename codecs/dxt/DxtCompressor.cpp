#include "codecs/dxt/DxtCompressor.h"

#include "codecs/CodecMemory.h"
#include "codecs/JobPool.h"

#include <cstring>

namespace codecs {

namespace {

constexpr int kMaxStripes = 15;

struct BlockPixels {
  uint8_t channel[16][4];  // blue, green, red, alpha of each pixel in raster order
};

void loadBlock(const uint8_t* first, int32_t stride, BlockPixels& block) {
  for (int row = 0; row < 4; ++row) {
    const uint8_t* p = first + static_cast<std::ptrdiff_t>(row) * stride;
    for (int column = 0; column < 4; ++column) {
      uint32_t word;
      std::memcpy(&word, p + 4 * column, 4);
      uint8_t* c = block.channel[row * 4 + column];
      c[0] = uint8_t(word);
      c[1] = uint8_t(word >> 8);
      c[2] = uint8_t(word >> 16);
      c[3] = uint8_t(word >> 24);
    }
  }
}

uint32_t toRgb565(const int32_t endpoint[3]) {
  return uint32_t(endpoint[2] >> 3) << 11 | uint32_t(endpoint[1] >> 2) << 5 | uint32_t(endpoint[0] >> 3);
}

void storeLittle(uint8_t* out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i)
    out[i] = uint8_t(value >> (8 * i));
}

void encodeColorBlock(const BlockPixels& block, uint8_t* out) {
  int32_t minimum[3] = {255, 255, 255};
  int32_t maximum[3] = {0, 0, 0};
  for (const auto& pixel : block.channel)
    for (int c = 0; c < 3; ++c) {
      if (pixel[c] < minimum[c])
        minimum[c] = pixel[c];
      if (pixel[c] > maximum[c])
        maximum[c] = pixel[c];
    }
  // Channels in blue, green, red order: on equal ranges the earlier one stays the widest.
  int widest = 0;
  for (int c = 1; c < 3; ++c)
    if (maximum[c] - minimum[c] > maximum[widest] - minimum[widest])
      widest = c;
  const int32_t range = maximum[widest] - minimum[widest];

  int32_t low[3], high[3];
  if (range <= 2) {
    std::memcpy(low, maximum, sizeof low);
    std::memcpy(high, minimum, sizeof high);
  } else {
    const int32_t middle = (minimum[widest] + maximum[widest]) / 2;
    if (range < 65) {
      int32_t lowMin[3] = {255, 255, 255};
      int32_t highMax[3] = {0, 0, 0};
      for (const auto& pixel : block.channel) {
        bool upper = pixel[widest] > middle;
        for (int c = 0; c < 3; ++c) {
          if (upper && pixel[c] > highMax[c])
            highMax[c] = pixel[c];
          if (!upper && pixel[c] < lowMin[c])
            lowMin[c] = pixel[c];
        }
      }
      std::memcpy(low, lowMin, sizeof low);
      std::memcpy(high, highMax, sizeof high);
    } else {
      int32_t lowSum[3] = {}, highSum[3] = {};
      int32_t lowCount = 0, highCount = 0;
      for (const auto& pixel : block.channel) {
        bool upper = pixel[widest] > middle;
        for (int c = 0; c < 3; ++c)
          (upper ? highSum : lowSum)[c] += pixel[c];
        ++(upper ? highCount : lowCount);
      }
      for (int c = 0; c < 3; ++c) {
        low[c] = lowSum[c] / lowCount;
        high[c] = highSum[c] / highCount;
      }
    }
  }

  const uint32_t low565 = toRgb565(low);
  const uint32_t high565 = toRgb565(high);
  if (low565 == high565) {
    storeLittle(out, low565, 8);
    return;
  }
  int32_t d[3];
  int64_t lengthSquared = 0;
  for (int c = 0; c < 3; ++c) {
    d[c] = high[c] - low[c];
    lengthSquared += int64_t(d[c]) * d[c];
  }
  const int64_t scale = (-3LL * (1LL << 27)) / lengthSquared;
  static constexpr uint32_t kIndexOfStep[4] = {0, 2, 3, 1};
  uint32_t indices = 0;
  for (int i = 0; i < 16; ++i) {
    const uint8_t* pixel = block.channel[i];
    int64_t dot = 0;
    for (int c = 0; c < 3; ++c)
      dot += int64_t(d[c]) * (low[c] - pixel[c]);
    int64_t t = (dot * scale + (1LL << 26)) >> 27;
    t = t < 0 ? 0 : t > 3 ? 3 : t;
    indices |= kIndexOfStep[t] << (2 * i);
  }
  uint32_t color0, color1;
  if (high565 < low565) {
    color0 = low565;
    color1 = high565;
  } else {
    color0 = high565;
    color1 = low565;
    indices ^= 0x55555555u;
  }
  storeLittle(out, uint64_t(color0) | uint64_t(color1) << 16 | uint64_t(indices) << 32, 8);
}

void encodeAlphaBlock(const BlockPixels& block, uint8_t* out) {
  int32_t minimum = 255, maximum = 0;
  for (const auto& pixel : block.channel) {
    if (pixel[3] < minimum)
      minimum = pixel[3];
    if (pixel[3] > maximum)
      maximum = pixel[3];
  }
  if (maximum == minimum) {
    storeLittle(out, uint64_t(minimum) | uint64_t(minimum) << 8, 8);
    return;
  }
  static constexpr uint64_t kIndexOfStep[8] = {1, 7, 6, 5, 4, 3, 2, 0};
  const int64_t scale = (7LL << 20) / (maximum - minimum);
  uint64_t value = uint64_t(maximum) | uint64_t(minimum) << 8;
  for (int i = 0; i < 16; ++i) {
    int64_t t = ((block.channel[i][3] - minimum) * scale + (1LL << 19)) >> 20;
    value |= kIndexOfStep[t] << (16 + 3 * i);
  }
  storeLittle(out, value, 8);
}

}  // namespace

void encodeDxt1Block(const uint8_t* firstPixel, int32_t stride, uint8_t* out) {
  BlockPixels block;
  loadBlock(firstPixel, stride, block);
  encodeColorBlock(block, out);
}

void encodeDxt5Block(const uint8_t* firstPixel, int32_t stride, uint8_t* out) {
  BlockPixels block;
  loadBlock(firstPixel, stride, block);
  encodeAlphaBlock(block, out);
  encodeColorBlock(block, out + 8);
}

void runDxtJob(void* data) {
  const DxtJob& job = *static_cast<const DxtJob*>(data);
  uint8_t* out = job.output;
  const uint8_t* rowStart = job.input;
  for (int32_t row = 0; row < job.blockRows; ++row) {
    for (int32_t column = 0; column < job.blockColumns; ++column) {
      job.encodeBlock(rowStart + 16 * static_cast<std::ptrdiff_t>(column), job.stride, out);
      out += 8 * job.blockUnits;
    }
    rowStart += 4 * static_cast<std::ptrdiff_t>(job.stride);
  }
}

bool compressDxt(const uint8_t* pixels, int32_t width, int32_t height, int32_t stride, int32_t format,
                 uint8_t** outBuffer, uint32_t* outLength, JobPool* pool) {
  if (!pixels || width <= 0 || height <= 0 || int64_t(stride) < int64_t(width) * 4 || !outBuffer || !outLength ||
      (format != 1 && format != 2 && format != 5))
    return false;
  const int32_t blockRows = (height + 3) / 4;
  const int32_t blockColumns = (width + 3) / 4;
  const int32_t blockUnits = format == 5 ? 2 : 1;
  const uint64_t outputSize = uint64_t(blockRows) * uint64_t(blockColumns) * 8u * uint64_t(blockUnits);
  if (outputSize > 0xffffffffu)
    abortObjectTooLarge();
  // The heap's out-of-memory path may long-jump out of an allocation: plain pointers only.
  uint8_t* output = static_cast<uint8_t*>(systemAlloc(static_cast<std::size_t>(outputSize), true));
  if (!output)
    return false;

  const uint8_t* input = pixels;
  int32_t inputStride = stride;
  uint8_t* padded = nullptr;
  if (stride % 16 != 0 || width % 4 != 0 || height % 4 != 0 || reinterpret_cast<uintptr_t>(pixels) % 16 != 0) {
    const int32_t paddedWidth = blockColumns * 4;
    const int32_t paddedHeight = blockRows * 4;
    const uint64_t paddedStride = uint64_t(paddedWidth) * 4;
    const uint64_t paddedBytes = paddedStride * uint64_t(paddedHeight);
    if (paddedStride > 0x7fffffff || paddedBytes > 0xffffffffu)
      abortObjectTooLarge();
    padded = static_cast<uint8_t*>(systemAlloc(static_cast<std::size_t>(paddedBytes) + 16, false));
    if (!padded) {
      systemFree(output);
      return false;
    }
    uint8_t* aligned = padded + ((16 - reinterpret_cast<uintptr_t>(padded) % 16) % 16);
    for (int32_t y = 0; y < paddedHeight; ++y) {
      const uint8_t* source = pixels + static_cast<std::ptrdiff_t>(y < height ? y : height - 1) * stride;
      uint8_t* target = aligned + static_cast<std::size_t>(y) * paddedStride;
      std::memcpy(target, source, static_cast<std::size_t>(width) * 4);
      for (int32_t x = width; x < paddedWidth; ++x)
        std::memcpy(target + 4 * x, source + 4 * (width - 1), 4);
    }
    input = aligned;
    inputStride = static_cast<int32_t>(paddedStride);
  }

  int stripes = 1;
  if (pool) {
    int available = pool->reserveThreads(kMaxStripes, nullptr, true);
    stripes = 2 * available;
    if (blockRows < stripes)
      stripes = blockRows;
    if (blockColumns < stripes)
      stripes = blockColumns;
    if (stripes > kMaxStripes)
      stripes = kMaxStripes;
    if (stripes < 1)
      stripes = 1;
  }
  DxtJob jobs[kMaxStripes];
  const int32_t rowsPerStripe = blockRows / stripes;
  const std::size_t blockBytes = 8u * static_cast<std::size_t>(blockUnits);
  for (int i = 0; i < stripes; ++i) {
    const int32_t firstRow = i * rowsPerStripe;
    jobs[i] = DxtJob{format == 5 ? encodeDxt5Block : encodeDxt1Block,
                     i == stripes - 1 ? blockRows - firstRow : rowsPerStripe,
                     blockColumns,
                     blockUnits,
                     output + static_cast<std::size_t>(firstRow) * static_cast<std::size_t>(blockColumns) * blockBytes,
                     input + static_cast<std::ptrdiff_t>(firstRow) * 4 * inputStride,
                     inputStride};
  }

  if (stripes == 1) {
    runDxtJob(&jobs[0]);
  } else {
    // Stripes go out from the highest down; the calling thread takes the highest one left over.
    int remaining = stripes;
    while (remaining > 0) {
      int threads[kMaxStripes];
      int reserved = pool->reserveThreads(remaining, threads, false);
      for (int t = 0; t < reserved; ++t)
        pool->startJob(threads[t], runDxtJob, &jobs[--remaining]);
      if (remaining > 0)
        runDxtJob(&jobs[--remaining]);
      for (int t = 0; t < reserved; ++t)
        pool->waitDone(threads[t]);
    }
  }

  systemFree(padded);
  *outBuffer = output;
  *outLength = static_cast<uint32_t>(outputSize);
  return true;
}

}  // namespace codecs
