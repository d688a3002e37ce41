#pragma once

#include <cstdint>

namespace codecs {

// Bounded reading over a movie's or a loaded file's bytes, as the JPEG driver needs it. Reading past
// the end or from a negative position sets the error flag and yields nothing.
class ByteReader {
 public:
  virtual ~ByteReader() = default;

  // Copies up to n bytes from the position, advances and returns the count.
  virtual int32_t readBytes(void* destination, int32_t n) = 0;
  virtual bool readByte(uint8_t& value) = 0;
  virtual int32_t position() const = 0;
  virtual void setPosition(int32_t position) = 0;
  // Number of readable bytes from position 0.
  virtual int32_t length() const = 0;
  virtual bool hasError() const = 0;
};

}  // namespace codecs
