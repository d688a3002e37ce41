#include "codecs/png/PngEncoder.h"

#include "codecs/CodecMemory.h"
#include "codecs/PixelSurface.h"
#include "codecs/png/PngCrc.h"
#include "codecs/png/PngSink.h"

#include <cstdlib>
#include <cstring>
#include <zlib.h>

namespace codecs {

namespace {

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
constexpr int kFilterCount = 5;

void writeBig32(uint8_t* p, uint32_t value) {
  p[0] = uint8_t(value >> 24);
  p[1] = uint8_t(value >> 16);
  p[2] = uint8_t(value >> 8);
  p[3] = uint8_t(value);
}

uint8_t paethPredictor(uint8_t left, uint8_t up, uint8_t upperLeft) {
  int p = int(left) + up - upperLeft;
  int pa = std::abs(p - left);
  int pb = std::abs(p - up);
  int pc = std::abs(p - upperLeft);
  if (pa <= pb && pa <= pc)
    return left;
  return pb <= pc ? up : upperLeft;
}

uint32_t pixelWord(const uint8_t* row, int32_t x) {
  uint32_t word;
  std::memcpy(&word, row + 4 * static_cast<std::ptrdiff_t>(x), 4);
  return word;
}

bool hasTransparency(const uint8_t* first, int32_t stride, int32_t width, int32_t height) {
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = first + static_cast<std::ptrdiff_t>(y) * stride;
    for (int32_t x = 0; x < width; ++x)
      if ((pixelWord(row, x) >> 24) != 0xff)
        return true;
  }
  return false;
}

// Raw row behind its filter byte: unpremultiplied colours for RGBA, the stored ones for RGB.
void buildRawRow(const uint8_t* source, int32_t width, bool withAlpha, uint8_t* raw) {
  uint8_t* out = raw + 1;
  for (int32_t x = 0; x < width; ++x) {
    uint32_t word = pixelWord(source, x);
    uint32_t alpha = word >> 24, red = (word >> 16) & 0xff, green = (word >> 8) & 0xff, blue = word & 0xff;
    if (withAlpha && alpha != 0 && alpha != 255) {
      auto unpremultiply = [alpha](uint32_t c) {
        uint32_t v = (c * 256) / alpha;
        return v > 255 ? 255u : v;
      };
      red = unpremultiply(red);
      green = unpremultiply(green);
      blue = unpremultiply(blue);
    }
    *out++ = uint8_t(red);
    *out++ = uint8_t(green);
    *out++ = uint8_t(blue);
    if (withAlpha)
      *out++ = uint8_t(alpha);
  }
}

uint32_t magnitude(uint8_t byte) {
  int8_t signedByte = static_cast<int8_t>(byte);
  return static_cast<uint32_t>(signedByte < 0 ? -int(signedByte) : int(signedByte));
}

// Fills the five filtered candidates of a raw row and returns the one with the smallest sum of
// magnitudes, the lower filter type winning ties.
const uint8_t* chooseFilteredRow(const uint8_t* raw, const uint8_t* previous, uint8_t* const* candidates,
                                 uint32_t rowBytes, uint32_t bpp) {
  const uint8_t* cur = raw + 1;
  const uint8_t* up = previous + 1;
  uint32_t scores[kFilterCount] = {};
  for (int f = 0; f < kFilterCount; ++f)
    candidates[f][0] = uint8_t(f);
  for (uint32_t j = 0; j < rowBytes; ++j) {
    uint8_t left = j >= bpp ? cur[j - bpp] : 0;
    uint8_t upperLeft = j >= bpp ? up[j - bpp] : 0;
    uint8_t values[kFilterCount] = {
        cur[j],
        uint8_t(cur[j] - left),
        uint8_t(cur[j] - up[j]),
        uint8_t(cur[j] - ((uint32_t(left) + up[j]) >> 1)),
        uint8_t(cur[j] - paethPredictor(left, up[j], upperLeft)),
    };
    for (int f = 0; f < kFilterCount; ++f) {
      candidates[f][j + 1] = values[f];
      scores[f] += magnitude(values[f]);
    }
  }
  int best = 0;
  for (int f = 1; f < kFilterCount; ++f)
    if (scores[f] < scores[best])
      best = f;
  return candidates[best];
}

// Deflate state of the one IDAT chunk: output buffer, running CRC and byte count.
struct IdatWriter {
  z_stream stream{};
  uint8_t* out = nullptr;
  uint32_t outSize = 0;
  uint32_t crc = 0;
  uint32_t total = 0;
  int lastResult = Z_OK;

  void emit(PngSink& sink, uint32_t count) {
    sink.write(out, count);
    crc = pngCrcUpdate(crc, out, count);
    total += count;
    stream.next_out = out;
    stream.avail_out = outSize;
  }

  void sendRow(PngSink& sink, const uint8_t* row, uint32_t length) {
    stream.next_in = const_cast<Bytef*>(row);
    stream.avail_in = length;
    while (stream.avail_in > 0) {
      lastResult = deflate(&stream, Z_NO_FLUSH);
      if (stream.avail_out == 0)
        emit(sink, outSize);
      if (lastResult < 0)
        break;
    }
  }

  void finish(PngSink& sink) {
    while (lastResult != Z_STREAM_END && lastResult >= 0) {
      lastResult = deflate(&stream, Z_FINISH);
      emit(sink, outSize - stream.avail_out);
    }
    if (stream.avail_out != outSize)
      emit(sink, outSize - stream.avail_out);
  }
};

}  // namespace

bool writePngChunk(const char* type, const uint8_t* data, uint32_t length, PngSink& sink) {
  uint8_t header[12];
  writeBig32(header, data ? length : 0);
  std::memcpy(header + 4, type, 4);
  uint32_t crc = pngCrcUpdate(0xffffffffu, header + 4, 4);
  if (!data) {
    writeBig32(header + 8, ~crc);
    return sink.write(header, 12);
  }
  crc = ~pngCrcUpdate(crc, data, length);
  uint8_t trailer[4];
  writeBig32(trailer, crc);
  if (!sink.write(header, 8))
    return false;
  if (!sink.write(data, length))
    return false;
  return sink.write(trailer, 4);
}

bool encodePng(PixelSurface& surface, const PixelRect& rect, PngSink& sink, bool fast) {
  // A rectangle outside the surface would read beyond its pixels.
  if (rect.xMin < 0 || rect.yMin < 0 || rect.xMax < rect.xMin || rect.yMax < rect.yMin ||
      rect.xMax > surface.width() || rect.yMax > surface.height())
    return false;
  if (!surface.lockPixels())
    return false;
  int32_t stride = 0;
  const uint8_t* first = surface.pixelAddress(rect, stride);
  const int32_t width = rect.xMax - rect.xMin;
  const int32_t height = rect.yMax - rect.yMin;

  bool withAlpha;
  if (surface.kind() == PixelSurface::Opaque32) {
    withAlpha = false;
  } else if (surface.kind() == PixelSurface::Alpha32) {
    withAlpha = fast || hasTransparency(first, stride, width, height);
  } else {
    surface.unlockPixels(false);
    return false;
  }

  uint8_t header[13];
  writeBig32(header, static_cast<uint32_t>(width));
  writeBig32(header + 4, static_cast<uint32_t>(height));
  header[8] = 8;
  header[9] = withAlpha ? 6 : 2;
  header[10] = header[11] = header[12] = 0;
  if (!sink.begin(surface) || !sink.write(kPngSignature, sizeof kPngSignature) ||
      !writePngChunk("IHDR", header, sizeof header, sink)) {
    surface.unlockPixels(true);
    return false;
  }

  const uint64_t rowBytes64 = uint64_t(width) * (withAlpha ? 4 : 3);
  if (rowBytes64 + 1 > 0x3fffffff)
    abortObjectTooLarge();
  const uint32_t rowBytes = static_cast<uint32_t>(rowBytes64);
  const uint32_t rowLength = rowBytes + 1;
  const uint32_t bpp = withAlpha ? 4 : 3;

  // The heap's out-of-memory path may long-jump out of an allocation: plain pointers only.
  IdatWriter idat;
  idat.outSize = 2 * rowLength;
  uint8_t* previous = static_cast<uint8_t*>(systemAlloc(rowLength, true));
  uint8_t* raw = static_cast<uint8_t*>(systemAlloc(rowLength, true));
  uint8_t* candidates[kFilterCount];
  for (uint8_t*& candidate : candidates)
    candidate = static_cast<uint8_t*>(systemAlloc(rowLength, true));
  idat.out = static_cast<uint8_t*>(systemAlloc(idat.outSize, true));

  deflateInit2(&idat.stream, fast ? 1 : 9, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY);
  idat.stream.next_out = idat.out;
  idat.stream.avail_out = idat.outSize;
  const uint32_t idatPosition = sink.tell();
  uint8_t idatHeader[8] = {0, 0, 0, 0, 'I', 'D', 'A', 'T'};
  sink.write(idatHeader, 8);
  idat.crc = pngCrcUpdate(0xffffffffu, idatHeader + 4, 4);

  for (int32_t y = 0; y < height; ++y) {
    buildRawRow(first + static_cast<std::ptrdiff_t>(y) * stride, width, withAlpha, raw);
    const uint8_t* row = raw;
    if (!fast)
      row = chooseFilteredRow(raw, previous, candidates, rowBytes, bpp);
    idat.sendRow(sink, row, rowLength);
    uint8_t* swap = previous;
    previous = raw;
    raw = swap;
  }
  surface.unlockPixels(false);
  idat.finish(sink);
  deflateEnd(&idat.stream);

  const uint32_t end = sink.tell();
  sink.seek(idatPosition);
  writeBig32(idatHeader, idat.total);
  sink.write(idatHeader, 8);
  sink.seek(end);
  uint8_t crc[4];
  writeBig32(crc, ~idat.crc);
  sink.write(crc, 4);

  systemFree(previous);
  systemFree(raw);
  for (uint8_t* candidate : candidates)
    systemFree(candidate);
  systemFree(idat.out);
  if (!writePngChunk("IEND", nullptr, 0, sink))
    return false;
  return sink.finish();
}

}  // namespace codecs
