#pragma once

#include <cstdint>

namespace codecs {

// Status codes shared by the container and the codec; 0 is success.
enum : int32_t {
  JXR_ERR_BITSTREAM = -1,
  JXR_ERR_SIGNATURE = -2,
  JXR_ERR_IO = -4,
  JXR_ERR_ARGUMENT = -5,
  JXR_ERR_MEMORY = -6,
};

// Index into the table of the 79 standard pixel-format GUIDs; 80 stands for none.
using JxrPixelFormat = int32_t;
constexpr JxrPixelFormat kJxrNoPixelFormat = 80;

// A byte stream over caller-owned bytes (reading) or an owned growable buffer (writing), carrying the
// bit layer's state so that the codec can read and write bits straight on it.
class JxrStream {
 public:
  JxrStream() = default;
  JxrStream(const uint8_t* data, int32_t size) : external_(data), size_(size) {}
  virtual ~JxrStream();
  JxrStream(const JxrStream&) = delete;
  JxrStream& operator=(const JxrStream&) = delete;

  int32_t read(uint8_t* destination, int32_t n);
  // Origin 0 absolute, 1 relative, 2 from the end; returns the new position.
  int32_t seek(int64_t offset, int32_t origin);
  int32_t write(const uint8_t* bytes, int32_t n);
  // False when the owned buffer cannot grow to hold size bytes.
  bool reserve(int64_t size);
  void putByte(uint8_t byte);

  const uint8_t* data() const { return external_ ? external_ : owned_; }
  uint8_t* ownedBuffer() { return owned_; }
  int32_t size() const { return size_; }
  int32_t position() const { return position_; }
  bool failed() const { return failed_; }

  // Bit layer state (see JxrBits).
  uint8_t bitByte = 0;
  int32_t bitCount = 0;
  int64_t mark = 0;

 private:
  friend struct JxrBits;
  const uint8_t* external_ = nullptr;
  uint8_t* owned_ = nullptr;
  int32_t size_ = 0;
  int32_t position_ = 0;
  int32_t capacity_ = 0;
  bool failed_ = false;
};

// Most-significant-bit-first reading and writing on a JxrStream; past the end of the data every read
// bit is 1.
struct JxrBits {
  static void resetReader(JxrStream& s) { s.bitByte = 0, s.bitCount = 0; }
  static uint32_t readBit(JxrStream& s);
  static uint32_t readBits(JxrStream& s, int32_t n);
  static void alignReader(JxrStream& s);
  static void resyncReader(JxrStream& s);
  static void seekTile(JxrStream& s, int64_t offset);
  static uint64_t readVlwEsc(JxrStream& s);
  static int32_t readQpIndex(JxrStream& s, int32_t count);
  // The position of the next unread byte, counting a fetched but untouched byte as unread.
  static int64_t bytePosition(const JxrStream& s) { return s.position_ - s.bitCount / 8; }

  static void resetWriter(JxrStream& s) { s.bitByte = 0, s.bitCount = 0, s.mark = 0; }
  static void writeBit(JxrStream& s, uint32_t bit);
  static void writeBits(JxrStream& s, uint32_t value, int32_t n);
  static void writeBits2(JxrStream& s, uint32_t v) { writeBits(s, v, 2); }
  static void writeBits3(JxrStream& s, uint32_t v) { writeBits(s, v, 3); }
  static void writeBits4(JxrStream& s, uint32_t v) { writeBits(s, v, 4); }
  static void writeBits6(JxrStream& s, uint32_t v) { writeBits(s, v, 6); }
  static void writeBits12(JxrStream& s, uint32_t v) { writeBits(s, v, 12); }
  static void writeBits15(JxrStream& s, uint32_t v) { writeBits(s, v, 15); }
  static void writeByte(JxrStream& s, uint32_t value);
  static void writeUint16(JxrStream& s, uint32_t value) { writeBits(s, value & 0xFFFF, 16); }
  static void writeUint32(JxrStream& s, uint32_t value) { writeBits(s, value, 32); }
  static void padWriter(JxrStream& s);
  static void flushWriter(JxrStream& s);
  static void finishWriter(JxrStream& s);
  static void writeVlwEsc(JxrStream& s, uint64_t value);
  static bool guidEquals(const uint8_t* a, const uint8_t* b);

 private:
  static void emitByte(JxrStream& s);
};

// The little-endian tagged container around a codestream: reads every directory of a file and writes
// the one-image form.
class JxrContainer {
 public:
  static constexpr int32_t kMaxDirectories = 64;

  static JxrContainer* create();
  static void destroy(JxrContainer* container);
  ~JxrContainer();

  int32_t error() const { return error_; }
  int32_t read(const uint8_t* data, int32_t length);
  int32_t imageCount();

  JxrPixelFormat pixelFormat(int32_t image);
  uint32_t width(int32_t image);
  uint32_t height(int32_t image);
  uint32_t imageOffset(int32_t image);
  uint32_t imageByteCount(int32_t image);
  uint32_t alphaOffset(int32_t image);
  uint32_t alphaByteCount(int32_t image);
  uint32_t imageBandPresence(int32_t image);
  uint32_t alphaBandPresence(int32_t image);

  int32_t beginWrite();
  int32_t addImage();
  int32_t setPixelFormat(JxrPixelFormat format);
  JxrPixelFormat pixelFormatIndex();
  int32_t setSize(uint32_t width, uint32_t height);
  int32_t setReserved(uint32_t value);
  int32_t setAlphaPlane(bool flag);
  int32_t writeDirectory();
  int32_t finishWrite();
  // The writer's stream: the codestream goes between writeDirectory and finishWrite; afterwards its
  // owned buffer and size are the file.
  JxrStream& stream() { return writer_; }
  // Where the codestream started within the written file.
  int32_t codestreamStart() const { return codestreamStart_; }

  // The GUID bytes of a pixel format as stored in files; null outside the table.
  static const uint8_t* pixelFormatGuid(JxrPixelFormat format);
  static JxrPixelFormat findPixelFormat(const uint8_t* guid);

 private:
  struct Entry {
    uint16_t tag = 0;
    uint16_t type = 0;
    uint32_t count = 0;
    bool owned = false;
    uint8_t inlineValue[4] = {};
    uint8_t* values = nullptr;  // count values of the type's size, when owned
  };
  struct Directory {
    uint32_t count = 0;
    Entry* entries = nullptr;
  };

  JxrContainer() = default;
  int32_t fail(int32_t status) {
    if (error_ == 0)
      error_ = status;
    return status;
  }
  const Entry* find(int32_t image, uint16_t tag) const;
  // The single BYTE, SHORT or LONG value of a tag, or -5 when it has another shape.
  int32_t scalar(int32_t image, uint16_t tag, bool allowShortLong, uint32_t absent, uint32_t& value);
  int32_t readDirectory(JxrStream& in, uint32_t offset, int32_t length);
  int32_t loadValue(JxrStream& in, Entry& entry);

  int32_t directoryCount_ = 0;
  Directory directories_[kMaxDirectories];
  JxrStream writer_;
  int32_t start_ = 0;
  int32_t directoryEnd_ = 0;
  int32_t imageByteCountAt_ = 0;
  int32_t alphaByteCountAt_ = 0;
  int32_t alphaOffsetAt_ = 0;
  int32_t codestreamStart_ = 0;
  int32_t codestreamEnd_ = 0;
  uint32_t reserved_ = 0;
  uint32_t writeWidth_ = 0;
  uint32_t writeHeight_ = 0;
  uint8_t writeGuid_[16] = {};
  bool writeAlpha_ = false;
  int32_t error_ = 0;
};

}  // namespace codecs
