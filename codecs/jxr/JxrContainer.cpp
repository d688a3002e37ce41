#include "codecs/jxr/JxrContainer.h"

#include "codecs/CodecMemory.h"

#include <cstring>
#include <new>

namespace codecs {

namespace {

constexpr uint16_t kPixelFormatTag = 0xBC01;
constexpr uint16_t kImageWidthTag = 0xBC80;
constexpr uint16_t kImageHeightTag = 0xBC81;
constexpr uint16_t kImageOffsetTag = 0xBCC0;
constexpr uint16_t kImageByteCountTag = 0xBCC1;
constexpr uint16_t kAlphaOffsetTag = 0xBCC2;
constexpr uint16_t kAlphaByteCountTag = 0xBCC3;
constexpr uint16_t kImageBandPresenceTag = 0xBCC4;
constexpr uint16_t kAlphaBandPresenceTag = 0xBCC5;

constexpr uint8_t kGuidPrefix[15] = {0x24, 0xC3, 0xDD, 0x6F, 0x03, 0x4E, 0xFE, 0x4B,
                                     0xB1, 0x85, 0x3D, 0x77, 0x76, 0x8D, 0xC9};
constexpr uint8_t kGuidLastByte[79] = {
    0x0D, 0x0C, 0x0E, 0x15, 0x12, 0x3B, 0x18, 0x40, 0x42, 0x41, 0x1B, 0x0F, 0x16, 0x1D, 0x3A, 0x1E,
    0x19, 0x10, 0x17, 0x1A, 0x1C, 0x2C, 0x1F, 0x2D, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x2E, 0x2F,
    0x30, 0x31, 0x32, 0x33, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39,
    0x08, 0x0B, 0x13, 0x3E, 0x3F, 0x11, 0x05, 0x09, 0x0A, 0x14, 0x3D, 0x54, 0x55, 0x56, 0x43, 0x44,
    0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F, 0x50, 0x51, 0x52, 0x53};

struct GuidTable {
  uint8_t guids[79][16];
  GuidTable() {
    for (int i = 0; i < 79; ++i) {
      std::memcpy(guids[i], kGuidPrefix, 15);
      guids[i][15] = kGuidLastByte[i];
    }
  }
};
const GuidTable& guidTable() {
  static const GuidTable table;
  return table;
}

// Bytes per value of TIFF types 1 to 12.
int32_t typeSize(uint16_t type) {
  static constexpr int32_t sizes[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
  return type >= 1 && type <= 12 ? sizes[type] : 0;
}

uint32_t little32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint16_t little16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

void putLittle(uint8_t* p, uint32_t value, int32_t bytes) {
  for (int32_t i = 0; i < bytes; ++i)
    p[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

// ---- JxrStream ----

JxrStream::~JxrStream() { systemFree(owned_); }

int32_t JxrStream::read(uint8_t* destination, int32_t n) {
  const uint8_t* source = data();
  int32_t done = 0;
  while (done < n && position_ < size_ && source) {
    destination[done++] = source[position_++];
  }
  return done;
}

int32_t JxrStream::seek(int64_t offset, int32_t origin) {
  int64_t target = origin == 0 ? offset : origin == 1 ? position_ + offset : size_ - offset;
  if (target < 0)
    target = 0;
  if (target > 0x7FFFFFFE)
    target = 0x7FFFFFFE;
  position_ = static_cast<int32_t>(target);
  if (position_ <= size_)
    return position_;
  if (owned_ || !external_) {
    // A writer may seek past its end: the gap reads as zero bytes.
    if (!reserve(position_)) {
      position_ = size_;
      return position_;
    }
    size_ = position_;
  } else {
    position_ = size_;
  }
  return position_;
}

bool JxrStream::reserve(int64_t size) {
  if (failed_)
    return false;
  if (size < capacity_)
    return true;
  int64_t capacity = capacity_ ? capacity_ : 65536;
  while (capacity <= size)
    capacity *= 2;
  if (capacity > 0x7FFFFFFF) {
    failed_ = true;
    return false;
  }
  auto* grown = static_cast<uint8_t*>(systemAlloc(static_cast<std::size_t>(capacity), true));
  if (!grown) {
    failed_ = true;
    return false;
  }
  if (owned_)
    std::memcpy(grown, owned_, static_cast<std::size_t>(size_));
  systemFree(owned_);
  owned_ = grown;
  capacity_ = static_cast<int32_t>(capacity);
  return true;
}

void JxrStream::putByte(uint8_t byte) {
  if (position_ >= capacity_ && !reserve(position_))
    return;
  owned_[position_++] = byte;
  if (position_ > size_)
    size_ = position_;
}

int32_t JxrStream::write(const uint8_t* bytes, int32_t n) {
  if (n <= 0 || external_)
    return 0;
  for (int32_t i = 0; i < n; ++i)
    putByte(bytes[i]);
  return n;
}

// ---- JxrBits ----

uint32_t JxrBits::readBit(JxrStream& s) {
  if (s.bitCount == 0) {
    const uint8_t* source = s.data();
    if (s.position_ < s.size_ && source)
      s.bitByte = source[s.position_++];
    else
      s.bitByte = 0xFF;
    s.bitCount = 8;
  }
  uint32_t bit = s.bitByte >> 7;
  s.bitByte = static_cast<uint8_t>(s.bitByte << 1);
  --s.bitCount;
  return bit;
}

uint32_t JxrBits::readBits(JxrStream& s, int32_t n) {
  uint32_t value = 0;
  for (int32_t i = 0; i < n; ++i)
    value = value << 1 | readBit(s);
  return value;
}

void JxrBits::alignReader(JxrStream& s) {
  int32_t drop = s.bitCount % 8;
  s.bitByte = static_cast<uint8_t>(s.bitByte << drop);
  s.bitCount -= drop;
}

void JxrBits::resyncReader(JxrStream& s) {
  int32_t back = s.bitCount / 8;
  s.mark = s.position_ - back;
  s.seek(-back, 1);
  s.bitByte = 0;
  s.bitCount = 0;
}

void JxrBits::seekTile(JxrStream& s, int64_t offset) { s.seek(s.mark + offset, 0); }

uint64_t JxrBits::readVlwEsc(JxrStream& s) {
  uint32_t first = readBits(s, 8);
  if (first <= 250)
    return first * 256u + readBits(s, 8);
  if (first == 251)
    return readBits(s, 32);
  if (first == 252) {
    uint64_t high = readBits(s, 32);
    return high << 32 | readBits(s, 32);
  }
  return 0;
}

int32_t JxrBits::readQpIndex(JxrStream& s, int32_t count) {
  if (count > 16)
    return JXR_ERR_ARGUMENT;
  if (readBit(s) == 0)
    return 0;
  if (count <= 1)
    return JXR_ERR_ARGUMENT;
  int32_t width = count <= 3 ? 1 : count <= 5 ? 2 : count <= 9 ? 3 : 4;
  return static_cast<int32_t>(readBits(s, width)) + 1;
}

void JxrBits::emitByte(JxrStream& s) {
  s.putByte(s.bitByte);
  s.bitByte = 0;
  s.bitCount = 0;
  ++s.mark;
}

void JxrBits::writeBit(JxrStream& s, uint32_t bit) {
  if (s.bitCount == 8)
    emitByte(s);
  if (bit & 1)
    s.bitByte = static_cast<uint8_t>(s.bitByte | 1 << (7 - s.bitCount));
  ++s.bitCount;
}

void JxrBits::writeBits(JxrStream& s, uint32_t value, int32_t n) {
  for (int32_t i = n - 1; i >= 0; --i)
    writeBit(s, value >> i);
}

void JxrBits::writeByte(JxrStream& s, uint32_t value) {
  if (s.bitCount == 8 || s.bitCount == 0) {
    if (s.bitCount == 8)
      emitByte(s);
    s.bitByte = static_cast<uint8_t>(value);
    s.bitCount = 8;
    return;
  }
  writeBits(s, value & 0xFF, 8);
}

void JxrBits::padWriter(JxrStream& s) {
  if (s.bitCount > 0)
    s.bitCount = 8;
}

void JxrBits::flushWriter(JxrStream& s) {
  if (s.bitCount > 0)
    emitByte(s);
}

void JxrBits::finishWriter(JxrStream& s) {
  if (s.bitCount == 8)
    emitByte(s);
  s.mark = 0;
}

void JxrBits::writeVlwEsc(JxrStream& s, uint64_t value) {
  if (value == 0) {
    writeByte(s, 254);
  } else if (value <= 64255) {
    writeByte(s, static_cast<uint32_t>(value >> 8));
    writeByte(s, static_cast<uint32_t>(value & 0xFF));
  } else if (value <= 0xFFFFFFFFull) {
    writeByte(s, 251);
    writeUint32(s, static_cast<uint32_t>(value));
  } else {
    writeByte(s, 252);
    writeUint32(s, static_cast<uint32_t>(value >> 32));
    writeUint32(s, static_cast<uint32_t>(value));
  }
}

bool JxrBits::guidEquals(const uint8_t* a, const uint8_t* b) { return std::memcmp(a, b, 16) == 0; }

// ---- JxrContainer ----

JxrContainer* JxrContainer::create() {
  void* memory = systemAlloc(sizeof(JxrContainer), true);
  return memory ? new (memory) JxrContainer() : nullptr;
}

void JxrContainer::destroy(JxrContainer* container) {
  if (!container)
    return;
  container->~JxrContainer();
  systemFree(container);
}

JxrContainer::~JxrContainer() {
  for (Directory& directory : directories_) {
    for (uint32_t i = 0; directory.entries && i < directory.count; ++i)
      systemFree(directory.entries[i].values);
    systemFree(directory.entries);
    directory.entries = nullptr;
  }
}

const uint8_t* JxrContainer::pixelFormatGuid(JxrPixelFormat format) {
  return format >= 0 && format < 79 ? guidTable().guids[format] : nullptr;
}

JxrPixelFormat JxrContainer::findPixelFormat(const uint8_t* guid) {
  for (int32_t i = 0; i < 79; ++i)
    if (JxrBits::guidEquals(guid, guidTable().guids[i]))
      return i;
  return kJxrNoPixelFormat;
}

int32_t JxrContainer::read(const uint8_t* data, int32_t length) {
  error_ = 0;
  if (!data || length < 0)
    return fail(JXR_ERR_ARGUMENT);
  JxrStream in(data, length);
  uint8_t header[8];
  if (in.read(header, 4) < 4)
    return fail(JXR_ERR_SIGNATURE);
  if (header[0] != 'I' || header[1] != 'I' || header[2] != 0xBC || header[3] != 0x01)
    return JXR_ERR_SIGNATURE;
  if (in.read(header, 4) < 4)
    return fail(JXR_ERR_IO);
  uint32_t offset = little32(header);
  while (offset != 0) {
    if (offset >= static_cast<uint32_t>(length) || directoryCount_ >= kMaxDirectories - 1)
      return fail(JXR_ERR_ARGUMENT);
    if (offset & 1)
      return JXR_ERR_ARGUMENT;
    int32_t status = readDirectory(in, offset, length);
    if (status != 0)
      return status;
    uint8_t next[4];
    if (in.read(next, 4) < 4)
      return fail(JXR_ERR_ARGUMENT);
    offset = little32(next);
    Directory& directory = directories_[directoryCount_ - 1];
    for (uint32_t i = 0; i < directory.count; ++i) {
      status = loadValue(in, directory.entries[i]);
      if (status != 0)
        return status;
    }
  }
  return 0;
}

int32_t JxrContainer::readDirectory(JxrStream& in, uint32_t offset, int32_t length) {
  if (in.seek(offset, 0) != static_cast<int32_t>(offset))
    return fail(JXR_ERR_IO);
  uint8_t countBytes[2];
  if (in.read(countBytes, 2) < 2)
    return fail(JXR_ERR_IO);
  uint32_t count = little16(countBytes);
  // Bounded by the bytes left so that a forged count cannot ask for a large table.
  if (count == 0 || count * 12ull > static_cast<uint64_t>(length - in.position()))
    return fail(count == 0 ? JXR_ERR_MEMORY : JXR_ERR_IO);
  auto* entries = static_cast<Entry*>(systemAlloc(sizeof(Entry) * count, true));
  if (!entries)
    return fail(JXR_ERR_MEMORY);
  Directory& directory = directories_[directoryCount_++];
  directory.entries = entries;
  directory.count = count;
  bool alphaOffset = false, alphaCount = false, alphaBands = false;
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t raw[12];
    if (in.read(raw, 12) < 12)
      return fail(JXR_ERR_IO);
    Entry& entry = entries[i];
    entry.tag = little16(raw);
    entry.type = little16(raw + 2);
    entry.count = little32(raw + 4);
    std::memcpy(entry.inlineValue, raw + 8, 4);
    if (i > 0 && entry.tag <= entries[i - 1].tag)
      return fail(JXR_ERR_ARGUMENT);
    if (entry.type == 7 && entry.tag != 0x8773 && entry.tag != 0xEA1C)
      return fail(JXR_ERR_ARGUMENT);
    alphaOffset |= entry.tag == kAlphaOffsetTag;
    alphaCount |= entry.tag == kAlphaByteCountTag;
    alphaBands |= entry.tag == kAlphaBandPresenceTag;
  }
  bool none = !alphaOffset && !alphaCount && !alphaBands;
  bool pair = alphaOffset && alphaCount;
  if (!none && !pair)
    return fail(JXR_ERR_ARGUMENT);
  return 0;
}

int32_t JxrContainer::loadValue(JxrStream& in, Entry& entry) {
  int32_t size = typeSize(entry.type);
  if (size == 0)
    return 0;
  uint32_t limit = size == 1 ? 0x7FFFFFFF : size == 2 ? 0x3FFFFFFF : size == 4 ? 0x1FFFFFFF : 0x0FFFFFFF;
  if (entry.count == 0 || entry.count > limit)
    return fail(JXR_ERR_MEMORY);
  uint64_t bytes = static_cast<uint64_t>(entry.count) * size;
  if (bytes <= 4 && size < 8) {
    if (entry.type == 2 && entry.count >= 2)
      for (uint32_t i = 0; i + 1 < entry.count; ++i)
        if (entry.inlineValue[i] == 0 && entry.inlineValue[i + 1] == 0)
          return fail(JXR_ERR_ARGUMENT);
    return 0;
  }
  uint32_t offset = little32(entry.inlineValue);
  if (offset & 1)
    return fail(JXR_ERR_ARGUMENT);
  // Out-of-line values must lie inside the file before anything is allocated for them.
  if (offset + bytes > static_cast<uint64_t>(in.size()))
    return fail(JXR_ERR_IO);
  if (in.seek(offset, 0) != static_cast<int32_t>(offset))
    return fail(JXR_ERR_IO);
  entry.values = static_cast<uint8_t*>(systemAlloc(static_cast<std::size_t>(bytes), false));
  if (!entry.values)
    return fail(JXR_ERR_MEMORY);
  entry.owned = true;
  if (in.read(entry.values, static_cast<int32_t>(bytes)) != static_cast<int32_t>(bytes))
    return fail(JXR_ERR_IO);
  if (entry.type == 2)
    for (uint64_t i = 0; i + 1 < bytes; ++i)
      if (entry.values[i] == 0 && entry.values[i + 1] == 0)
        return fail(JXR_ERR_ARGUMENT);
  return 0;
}

int32_t JxrContainer::imageCount() {
  if (error_)
    return error_;
  if (directoryCount_ >= kMaxDirectories)
    return fail(JXR_ERR_ARGUMENT);
  return directoryCount_;
}

const JxrContainer::Entry* JxrContainer::find(int32_t image, uint16_t tag) const {
  const Directory& directory = directories_[image];
  for (uint32_t i = 0; i < directory.count; ++i)
    if (directory.entries[i].tag == tag)
      return &directory.entries[i];
  return nullptr;
}

int32_t JxrContainer::scalar(int32_t image, uint16_t tag, bool allowShortLong, uint32_t absent, uint32_t& value) {
  value = 0;
  if (image < 0 || image >= directoryCount_)
    return fail(JXR_ERR_BITSTREAM);
  const Entry* entry = find(image, tag);
  if (!entry) {
    value = absent;
    return absent == 0xFFFFFFFF ? fail(JXR_ERR_ARGUMENT) : 0;
  }
  if (entry->count != 1)
    return fail(JXR_ERR_ARGUMENT);
  switch (entry->type) {
    case 1:
      value = entry->inlineValue[0];
      return 0;
    case 3:
      if (!allowShortLong)
        break;
      value = little16(entry->inlineValue);
      return 0;
    case 4:
      if (!allowShortLong)
        break;
      value = little32(entry->inlineValue);
      return 0;
    default:
      break;
  }
  return fail(JXR_ERR_ARGUMENT);
}

#define JXR_SCALAR_GETTER(name, tag, shortLong, absent, onError) \
  uint32_t JxrContainer::name(int32_t image) {                 \
    if (error_)                                                \
      return onError;                                          \
    uint32_t value;                                            \
    if (scalar(image, tag, shortLong, absent, value) != 0)     \
      return onError;                                          \
    return value;                                              \
  }

JXR_SCALAR_GETTER(width, kImageWidthTag, true, 0xFFFFFFFF, 0)
JXR_SCALAR_GETTER(height, kImageHeightTag, true, 0xFFFFFFFF, 0)
JXR_SCALAR_GETTER(imageOffset, kImageOffsetTag, true, 0xFFFFFFFF, 0)
JXR_SCALAR_GETTER(imageByteCount, kImageByteCountTag, true, 0xFFFFFFFF, 0)
JXR_SCALAR_GETTER(alphaOffset, kAlphaOffsetTag, true, 0, 0)
JXR_SCALAR_GETTER(alphaByteCount, kAlphaByteCountTag, true, 0, 0)
#undef JXR_SCALAR_GETTER

uint32_t JxrContainer::imageBandPresence(int32_t image) {
  if (error_)
    return static_cast<uint8_t>(error_);
  uint32_t value;
  return scalar(image, kImageBandPresenceTag, false, 255, value) == 0 ? value : 251;
}

uint32_t JxrContainer::alphaBandPresence(int32_t image) {
  if (error_)
    return static_cast<uint8_t>(error_);
  uint32_t value;
  return scalar(image, kAlphaBandPresenceTag, false, 255, value) == 0 ? value : 251;
}

JxrPixelFormat JxrContainer::pixelFormat(int32_t image) {
  if (error_)
    return kJxrNoPixelFormat;
  if (image < 0 || image >= directoryCount_) {
    fail(JXR_ERR_BITSTREAM);
    return kJxrNoPixelFormat;
  }
  const Entry* entry = find(image, kPixelFormatTag);
  if (!entry || typeSize(entry->type) * static_cast<uint64_t>(entry->count) != 16 || !entry->values) {
    fail(JXR_ERR_ARGUMENT);
    return kJxrNoPixelFormat;
  }
  JxrPixelFormat format = findPixelFormat(entry->values);
  if (format == kJxrNoPixelFormat)
    fail(JXR_ERR_ARGUMENT);
  return format;
}

// ---- writing ----

int32_t JxrContainer::beginWrite() {
  if (error_)
    return error_;
  writeAlpha_ = false;
  imageByteCountAt_ = alphaByteCountAt_ = alphaOffsetAt_ = 0;
  start_ = writer_.position();
  static constexpr uint8_t header[8] = {'I', 'I', 0xBC, 0x01, 8, 0, 0, 0};
  writer_.write(header, 8);
  return writer_.failed() ? fail(JXR_ERR_MEMORY) : 0;
}

int32_t JxrContainer::addImage() {
  if (error_)
    return error_;
  if (directoryCount_ != 0)
    return fail(JXR_ERR_ARGUMENT);
  directoryCount_ = 1;
  return 0;
}

int32_t JxrContainer::setPixelFormat(JxrPixelFormat format) {
  if (error_)
    return error_;
  const uint8_t* guid = pixelFormatGuid(format);
  if (!guid)
    return fail(JXR_ERR_ARGUMENT);
  std::memcpy(writeGuid_, guid, 16);
  return 0;
}

JxrPixelFormat JxrContainer::pixelFormatIndex() {
  if (error_)
    return kJxrNoPixelFormat;
  JxrPixelFormat format = findPixelFormat(writeGuid_);
  if (format == kJxrNoPixelFormat)
    fail(JXR_ERR_ARGUMENT);
  return format;
}

int32_t JxrContainer::setSize(uint32_t width, uint32_t height) {
  if (error_)
    return error_;
  writeWidth_ = width;
  writeHeight_ = height;
  return 0;
}

int32_t JxrContainer::setReserved(uint32_t value) {
  if (error_)
    return error_;
  reserved_ = value;
  return 0;
}

int32_t JxrContainer::setAlphaPlane(bool flag) {
  if (error_)
    return error_;
  writeAlpha_ = flag;
  return 0;
}

int32_t JxrContainer::writeDirectory() {
  if (error_)
    return error_;
  if (directoryCount_ != 1)
    return fail(JXR_ERR_ARGUMENT);
  const uint32_t n = writeAlpha_ ? 7 : 5;
  const uint32_t base = static_cast<uint32_t>(start_);
  struct Written {
    uint16_t tag, type;
    uint32_t count, value;
  };
  Written entries[7] = {
      {kPixelFormatTag, 1, 16, base + 14 + 12 * n},
      {kImageWidthTag, 4, 1, writeWidth_},
      {kImageHeightTag, 4, 1, writeHeight_},
      {kImageOffsetTag, 4, 1, 30 + 12 * n},
      {kImageByteCountTag, 4, 1, 0},
      {kAlphaOffsetTag, 4, 1, 0},
      {kAlphaByteCountTag, 4, 1, 0},
  };
  imageByteCountAt_ = start_ + 18 + 12 * 4;
  if (writeAlpha_) {
    alphaOffsetAt_ = start_ + 18 + 12 * 5;
    alphaByteCountAt_ = start_ + 18 + 12 * 6;
  }
  codestreamStart_ = start_ + static_cast<int32_t>(30 + 12 * n);
  uint8_t bytes[2 + 12 * 7 + 4];
  putLittle(bytes, n, 2);
  for (uint32_t i = 0; i < n; ++i) {
    uint8_t* p = bytes + 2 + 12 * i;
    if (typeSize(entries[i].type) == 0)
      return fail(JXR_ERR_ARGUMENT);
    putLittle(p, entries[i].tag, 2);
    putLittle(p + 2, entries[i].type, 2);
    putLittle(p + 4, entries[i].count, 4);
    putLittle(p + 8, entries[i].value, 4);
  }
  putLittle(bytes + 2 + 12 * n, 0, 4);
  writer_.write(bytes, static_cast<int32_t>(6 + 12 * n));
  writer_.write(writeGuid_, 16);
  directoryEnd_ = writer_.position();
  return writer_.failed() ? fail(JXR_ERR_MEMORY) : 0;
}

int32_t JxrContainer::finishWrite() {
  if (error_)
    return error_;
  const int32_t end = (writer_.position() + 1) & ~1;
  if (end <= codestreamStart_)
    return fail(JXR_ERR_ARGUMENT);
  auto patch = [this](int32_t at, uint32_t value) {
    uint8_t bytes[4];
    putLittle(bytes, value, 4);
    int32_t keep = writer_.position();
    writer_.seek(at, 0);
    writer_.write(bytes, 4);
    writer_.seek(keep, 0);
  };
  // The end is padded to even, and the pad byte belongs to the codestream's count.
  writer_.seek(end, 0);
  patch(imageByteCountAt_, static_cast<uint32_t>(end - codestreamStart_));
  if (writeAlpha_)
    patch(alphaOffsetAt_, static_cast<uint32_t>(end));
  writer_.seek(end, 0);
  codestreamEnd_ = end;
  return writer_.failed() ? fail(JXR_ERR_MEMORY) : 0;
}

}  // namespace codecs
