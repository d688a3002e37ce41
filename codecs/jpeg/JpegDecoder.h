#pragma once

#include <cstdint>
#include <memory>

namespace codecs {

class BitmapSink;
class ByteReader;

// Drives the JPEG library over a reader and writes opaque 32-bit pixels into a bitmap, optionally
// smoothing block edges first. Library failures come back as the negative of the library's message
// code; the driver never lets the library end the process.
class JpegDecoder {
 public:
  JpegDecoder();
  ~JpegDecoder();
  JpegDecoder(const JpegDecoder&) = delete;
  JpegDecoder& operator=(const JpegDecoder&) = delete;

  // Reads the header; a stream holding only tables is accepted. A bad Huffman table sets the flag.
  bool open(ByteReader& reader, bool* badHuffman);
  // Describes the bitmap (format 5, the image's size) without decoding, for a later decode.
  bool setupBitmap(BitmapSink& bitmap);
  int32_t width() const;
  int32_t height() const;
  // Points the decoder (and the tables it keeps) at another image's data.
  void setReader(ByteReader& reader);
  // Decodes at 1/scale of the size as far as the library scales; deblocking is the tag's 8.8
  // strength (0 = none). The flag is cleared and never set by decoding.
  bool decode(BitmapSink& bitmap, bool* flag, uint16_t deblocking, int32_t scale);

  // The library's message code of the last failure.
  int32_t messageCode() const;
  // The code the last failed call returned (negative), 0 after success.
  int32_t lastResult() const { return lastResult_; }

 private:
  struct State;

  bool fail(int32_t code);

  std::unique_ptr<State> state_;
  int32_t lastResult_ = 0;
};

}  // namespace codecs
