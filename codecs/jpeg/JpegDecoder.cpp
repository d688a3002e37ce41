#include "codecs/jpeg/JpegDecoder.h"

#include "codecs/BitmapSink.h"
#include "codecs/ByteReader.h"
#include "codecs/CodecMemory.h"
#include "codecs/jpeg/DeblockFilter.h"
#include "codecs/jpeg/YCbCrRows.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <jerror.h>
#include <jpeglib.h>

namespace codecs {

namespace {

constexpr std::size_t kInputBufferSize = 512;
constexpr uint32_t kMaxOutputSide = 65500;
// The strength segment: APP14 data starting with this identifier, two zero bytes and the strength.
constexpr char kStrengthSegmentId[5] = {'R', 'a', 'v', 'e', 'l'};

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
constexpr J_COLOR_SPACE kPixelWordSpace = JCS_EXT_ARGB;
#else
constexpr J_COLOR_SPACE kPixelWordSpace = JCS_EXT_BGRA;
#endif

// Inverted (Adobe) CMYK as the library delivers it: a channel times K over 255.
uint32_t inkTimesBlack(uint32_t ink, uint32_t black) {
  uint32_t product = ink * black;
  return (product + (product >> 8) + 1) >> 8;
}

int32_t tableSum(const JQUANT_TBL* table) {
  int32_t sum = 0;
  for (int i = 0; i < DCTSIZE2; ++i)
    sum += table->quantval[i];
  return sum;
}

// Strength arithmetic is signed 32-bit with wrap-around, as the tag values were tuned against.
int32_t scaleStrength(int32_t sum, int32_t strength) {
  return static_cast<int32_t>(static_cast<uint32_t>(sum) * static_cast<uint32_t>(strength)) / 16384;
}

}  // namespace

struct JpegDecoder::State {
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr errors{};
  jpeg_source_mgr source{};
  std::jmp_buf jump;
  ByteReader* reader = nullptr;
  bool created = false;
  bool headerReady = false;
  bool bufferIsSynthetic = false;
  bool hasStrengthSegment = false;
  uint16_t strengthSegment = 0;
  JOCTET buffer[kInputBufferSize];

  static State& of(j_common_ptr cinfo) { return *static_cast<State*>(cinfo->client_data); }
  static State& of(j_decompress_ptr cinfo) { return *static_cast<State*>(cinfo->client_data); }

  static void errorExit(j_common_ptr cinfo) { std::longjmp(of(cinfo).jump, 1); }
  static void emitMessage(j_common_ptr, int) {}
  static void outputMessage(j_common_ptr) {}
  static void formatMessage(j_common_ptr, char* buffer) { buffer[0] = 0; }
  static void resetErrors(j_common_ptr) {}

  static void initSource(j_decompress_ptr) {}

  static boolean fillInputBuffer(j_decompress_ptr cinfo) {
    State& s = of(cinfo);
    int32_t count = s.reader->readBytes(s.buffer, static_cast<int32_t>(kInputBufferSize));
    s.bufferIsSynthetic = count <= 0;
    if (count <= 0) {
      // Past the data the library meets an end of image, and finishes through its premature-end path.
      s.buffer[0] = 0xff;
      s.buffer[1] = JPEG_EOI;
      count = 2;
    }
    s.source.next_input_byte = s.buffer;
    s.source.bytes_in_buffer = static_cast<std::size_t>(count);
    return TRUE;
  }

  static void skipInputData(j_decompress_ptr cinfo, long count) {
    State& s = of(cinfo);
    if (count <= 0)
      return;
    while (static_cast<std::size_t>(count) > s.source.bytes_in_buffer) {
      count -= static_cast<long>(s.source.bytes_in_buffer);
      fillInputBuffer(cinfo);
    }
    s.source.next_input_byte += count;
    s.source.bytes_in_buffer -= static_cast<std::size_t>(count);
  }

  // Leaves the reader after any run of complete APPn segments that directly follows the image data,
  // otherwise where buffered reading left it.
  static void termSource(j_decompress_ptr cinfo) {
    State& s = of(cinfo);
    ByteReader& reader = *s.reader;
    int32_t settled = reader.position();
    int32_t unread = s.bufferIsSynthetic ? 0 : static_cast<int32_t>(s.source.bytes_in_buffer);
    reader.setPosition(settled - unread < 0 ? 0 : settled - unread);
    const int32_t limit = reader.length();
    while (limit - reader.position() >= 4) {
      uint8_t marker[2], length[2];
      if (!reader.readByte(marker[0]) || !reader.readByte(marker[1]))
        break;
      if (marker[0] != 0xff || marker[1] < 0xe0 || marker[1] > 0xef)
        break;
      if (!reader.readByte(length[0]) || !reader.readByte(length[1]))
        break;
      int32_t payload = (length[0] << 8 | length[1]) - 2;
      int32_t end = reader.position() + payload;
      if (payload > 0 && end > limit)
        break;
      reader.setPosition(end);
      settled = end;
    }
    reader.setPosition(settled);
    s.source.bytes_in_buffer = 0;
  }

  // Each library call runs under its own jump target, so a library error returns here as a code.
  // These frames own nothing that a long jump would skip.
  int32_t caughtCode() {
    int32_t code = errors.msg_code;
    return code > 0 ? -code : -1;
  }

  int32_t create() {
    if (setjmp(jump))
      return caughtCode();
    jpeg_create_decompress(&cinfo);
    return 0;
  }

  int32_t saveMarkers() {
    if (setjmp(jump))
      return caughtCode();
    jpeg_save_markers(&cinfo, JPEG_APP0 + 14, 64);
    return 0;
  }

  int32_t readHeader(bool requireImage) {
    if (setjmp(jump))
      return caughtCode();
    return jpeg_read_header(&cinfo, requireImage ? TRUE : FALSE);
  }

  int32_t startDecompress() {
    if (setjmp(jump))
      return caughtCode();
    jpeg_start_decompress(&cinfo);
    return 0;
  }

  int32_t readScanline(JSAMPROW row) {
    if (setjmp(jump))
      return caughtCode();
    return static_cast<int32_t>(jpeg_read_scanlines(&cinfo, &row, 1));
  }

  int32_t finishDecompress() {
    if (setjmp(jump))
      return caughtCode();
    jpeg_finish_decompress(&cinfo);
    return 0;
  }

  // The header of the current image, read once: the library refuses a second read.
  int32_t ensureHeader() {
    if (headerReady)
      return JPEG_HEADER_OK;
    int32_t result = readHeader(true);
    headerReady = result == JPEG_HEADER_OK;
    return result;
  }

  // Back to the start state with the tables kept, after a failure or a finished image.
  void resetImage() {
    jpeg_abort_decompress(&cinfo);
    headerReady = false;
  }

  void findStrengthSegment() {
    hasStrengthSegment = false;
    for (jpeg_saved_marker_ptr marker = cinfo.marker_list; marker; marker = marker->next) {
      if (marker->marker != JPEG_APP0 + 14 || marker->original_length < 9 || marker->data_length < 9)
        continue;
      const JOCTET* data = marker->data;
      if (std::memcmp(data, kStrengthSegmentId, 5) != 0 || data[5] != 0 || data[6] != 0)
        continue;
      hasStrengthSegment = true;
      strengthSegment = static_cast<uint16_t>(data[7] << 8 | data[8]);
    }
  }
};

JpegDecoder::JpegDecoder() : state_(std::make_unique<State>()) {}

JpegDecoder::~JpegDecoder() {
  if (state_->created)
    jpeg_destroy_decompress(&state_->cinfo);
}

bool JpegDecoder::fail(int32_t code) {
  lastResult_ = code;
  state_->errors.msg_code = -code;
  return false;
}

int32_t JpegDecoder::messageCode() const {
  return state_->errors.msg_code;
}

bool JpegDecoder::open(ByteReader& reader, bool* badHuffman) {
  if (badHuffman)
    *badHuffman = false;
  State& s = *state_;
  if (s.created) {
    jpeg_destroy_decompress(&s.cinfo);
    s.created = false;
  }
  s.cinfo = jpeg_decompress_struct{};
  jpeg_std_error(&s.errors);
  s.errors.error_exit = State::errorExit;
  s.errors.emit_message = State::emitMessage;
  s.errors.output_message = State::outputMessage;
  s.errors.format_message = State::formatMessage;
  s.errors.reset_error_mgr = State::resetErrors;
  s.cinfo.err = &s.errors;
  s.cinfo.client_data = &s;
  int32_t result = s.create();
  if (result < 0)
    return fail(result);
  s.created = true;
  result = s.saveMarkers();
  if (result < 0)
    return fail(result);
  s.source.init_source = State::initSource;
  s.source.fill_input_buffer = State::fillInputBuffer;
  s.source.skip_input_data = State::skipInputData;
  s.source.resync_to_restart = jpeg_resync_to_restart;
  s.source.term_source = State::termSource;
  s.cinfo.src = &s.source;
  setReader(reader);

  result = s.readHeader(false);
  if (result < 0) {
    if (badHuffman && -result == JERR_BAD_HUFF_TABLE)
      *badHuffman = true;
    s.resetImage();
    return fail(result);
  }
  s.headerReady = result == JPEG_HEADER_OK;
  lastResult_ = 0;
  return true;
}

void JpegDecoder::setReader(ByteReader& reader) {
  State& s = *state_;
  // A header read from the previous reader describes another image; the tables stay.
  if (s.headerReady)
    s.resetImage();
  s.reader = &reader;
  // Bytes buffered from the previous reader belong to another image.
  s.source.next_input_byte = s.buffer;
  s.source.bytes_in_buffer = 0;
  s.bufferIsSynthetic = false;
}

bool JpegDecoder::setupBitmap(BitmapSink& bitmap) {
  State& s = *state_;
  int32_t result = s.created ? s.ensureHeader() : -1;
  int32_t width = static_cast<int32_t>(s.cinfo.image_width);
  int32_t height = static_cast<int32_t>(s.cinfo.image_height);
  bitmap.describe(PixelFormat::Argb32, width, height, width * 4);
  if (result < 0) {
    if (s.created)
      s.resetImage();
    return fail(result);
  }
  return true;
}

int32_t JpegDecoder::width() const {
  return static_cast<int32_t>(state_->cinfo.image_width);
}

int32_t JpegDecoder::height() const {
  return static_cast<int32_t>(state_->cinfo.image_height);
}

bool JpegDecoder::decode(BitmapSink& bitmap, bool* flag, uint16_t deblocking, int32_t scale) {
  if (flag)
    *flag = false;
  State& s = *state_;
  if (!s.created)
    return fail(-JERR_BAD_STATE);
  jpeg_decompress_struct& cinfo = s.cinfo;

  int32_t result = s.ensureHeader();
  if (result < 0) {
    s.resetImage();
    return fail(result);
  }
  cinfo.scale_num = 8;
  cinfo.scale_denom = 8 * static_cast<unsigned>(scale > 1 ? scale : 1);

  s.findStrengthSegment();
  int32_t strength = 256;
  bool smooth = deblocking != 0;
  if (s.hasStrengthSegment) {
    strength = s.strengthSegment;
    smooth = strength != 0 || deblocking != 0;
  }
  if (deblocking != 0) {
    uint32_t product = uint32_t(strength) * deblocking;
    strength = product >= (1u << 24) ? 0xffff : static_cast<int32_t>(product >> 8);
  }
  smooth = smooth && (cinfo.jpeg_color_space == JCS_GRAYSCALE || cinfo.jpeg_color_space == JCS_YCbCr);
  if (smooth)
    cinfo.out_color_space = cinfo.jpeg_color_space;
  else if (cinfo.out_color_space == JCS_RGB)
    cinfo.out_color_space = kPixelWordSpace;

  result = s.startDecompress();
  if (result < 0) {
    s.resetImage();
    return fail(result);
  }
  const uint32_t outWidth = cinfo.output_width;
  const uint32_t outHeight = cinfo.output_height;
  if (outWidth > kMaxOutputSide || outHeight > kMaxOutputSide) {
    s.resetImage();
    return fail(-JERR_IMAGE_TOO_BIG);
  }
  const int32_t w = static_cast<int32_t>(outWidth);
  const int32_t h = static_cast<int32_t>(outHeight);
  if (!bitmap.hasPixels() && !bitmap.hasSurface())
    bitmap.createPixels(PixelFormat::Argb32, w, h, nullptr);
  if (!bitmap.hasPixels() && !bitmap.hasSurface()) {
    s.resetImage();
    return fail(-JERR_OUT_OF_MEMORY);
  }

  // A bitmap made earlier may be smaller than the output: rows and columns are clipped to it.
  const int32_t components = cinfo.output_components;
  const bool wordsDirect = !smooth && cinfo.out_color_space == kPixelWordSpace &&
                           bitmap.pixelFormat() == PixelFormat::Argb32 && bitmap.width() >= w;
  const std::size_t stride = (static_cast<std::size_t>(w) + 31) & ~std::size_t(7);
  const std::size_t rows = (static_cast<std::size_t>(h) + 31) & ~std::size_t(7);
  const std::size_t planeBytes = rows * stride;
  // The heap's out-of-memory path may long-jump out of an allocation: plain pointers only.
  uint8_t* planes = nullptr;
  uint8_t* work = nullptr;
  uint8_t* scanline = nullptr;
  if (smooth) {
    // Every plane byte is written (rows, their padding, the repeated top and bottom rows) before use.
    planes = static_cast<uint8_t*>(systemAlloc(planeBytes * components, false));
    work = static_cast<uint8_t*>(systemAlloc(planeBytes * components, true));
    scanline = work;
    if (!planes || !work) {
      systemFree(planes);
      systemFree(work);
      bitmap.releasePixels();
      s.resetImage();
      return fail(-JERR_OUT_OF_MEMORY);
    }
  } else {
    uint64_t bytes = uint64_t(w) * uint64_t(components);
    if (bytes > 0x7fffffff)
      abortObjectTooLarge();
    scanline = static_cast<uint8_t*>(systemAlloc(static_cast<std::size_t>(bytes), true));
    if (!scanline) {
      bitmap.releasePixels();
      s.resetImage();
      return fail(-JERR_OUT_OF_MEMORY);
    }
  }

  bitmap.lockBits(true);
  uint8_t* pixels = bitmap.pixels();
  if (!pixels)
    pixels = bitmap.ensureDecoded();
  const int32_t rowBytes = bitmap.rowBytes();
  const int32_t clipWidth = bitmap.width() < w ? bitmap.width() : w;
  const int32_t clipHeight = bitmap.height() < h ? bitmap.height() : h;
  auto bitmapRow = [&](int32_t y) { return reinterpret_cast<uint32_t*>(pixels + static_cast<std::ptrdiff_t>(y) * rowBytes); };

  while (cinfo.output_scanline < outHeight) {
    const int32_t y = static_cast<int32_t>(cinfo.output_scanline);
    const bool direct = wordsDirect && pixels && y < clipHeight;
    JSAMPROW target = direct ? reinterpret_cast<JSAMPROW>(bitmapRow(y)) : scanline;
    result = s.readScanline(target);
    if (result < 0) {
      bitmap.unlockBits();
      bitmap.releasePixels();
      systemFree(planes);
      systemFree(work);
      if (!smooth)
        systemFree(scanline);
      s.resetImage();
      return fail(result);
    }
    if (direct)
      continue;
    if (smooth) {
      const std::size_t lineOffset = (static_cast<std::size_t>(y) + 8) * stride;
      if (components == 3)
        splitTriples(scanline, w, planes + lineOffset + 8, planes + planeBytes + lineOffset + 8,
                     planes + 2 * planeBytes + lineOffset + 8);
      else
        std::memcpy(planes + lineOffset + 8, scanline, static_cast<std::size_t>(w));
      for (int32_t c = 0; c < components; ++c) {
        uint8_t* line = planes + static_cast<std::size_t>(c) * planeBytes + lineOffset;
        std::memset(line, line[8], 8);
        std::memset(line + w + 8, line[w + 7], stride - static_cast<std::size_t>(w) - 8);
      }
      continue;
    }
    if (!pixels || y >= clipHeight)
      continue;
    uint32_t* out = bitmapRow(y);
    switch (cinfo.out_color_space) {
      case JCS_GRAYSCALE:
        for (int32_t x = 0; x < clipWidth; ++x)
          out[x] = 0xff000000u + scanline[x] * 0x010101u;
        break;
      case kPixelWordSpace:
        std::memcpy(out, scanline, static_cast<std::size_t>(clipWidth) * 4);
        break;
      case JCS_CMYK:
        for (int32_t x = 0; x < clipWidth; ++x) {
          const uint8_t* cmyk = scanline + 4 * x;
          out[x] = 0xff000000u | inkTimesBlack(cmyk[0], cmyk[3]) << 16 | inkTimesBlack(cmyk[1], cmyk[3]) << 8 |
                   inkTimesBlack(cmyk[2], cmyk[3]);
        }
        break;
      default:
        std::memset(out, 0, static_cast<std::size_t>(clipWidth) * 4);
        break;
    }
  }

  if (smooth) {
    for (int32_t c = 0; c < components; ++c) {
      uint8_t* plane = planes + static_cast<std::size_t>(c) * planeBytes;
      for (int r = 0; r < 8; ++r)
        std::memcpy(plane + r * stride, plane + 8 * stride, stride);
      for (std::size_t r = static_cast<std::size_t>(h) + 8; r < rows; ++r)
        std::memcpy(plane + r * stride, plane + (static_cast<std::size_t>(h) + 7) * stride, stride);
    }
    const int32_t luma = cinfo.quant_tbl_ptrs[0] ? scaleStrength(tableSum(cinfo.quant_tbl_ptrs[0]), strength) : 0;
    const int32_t chroma =
        cinfo.quant_tbl_ptrs[1] ? scaleStrength(luma + tableSum(cinfo.quant_tbl_ptrs[1]), strength) : luma;
    const int32_t across = static_cast<int32_t>(stride / 8);
    const int32_t down = static_cast<int32_t>(rows / 8);
    deblockPlane(static_cast<int32_t>(stride), across, down, planes, work, luma);
    if (components == 3) {
      deblockPlane(static_cast<int32_t>(stride), across, down, planes + planeBytes, work, chroma);
      deblockPlane(static_cast<int32_t>(stride), across, down, planes + 2 * planeBytes, work, chroma);
    }
    for (int32_t y = 0; pixels && y < clipHeight; ++y) {
      const std::size_t offset = (static_cast<std::size_t>(y) + 8) * stride + 8;
      const uint8_t* luminance = planes + offset;
      uint32_t* out = bitmapRow(y);
      if (components != 3) {
        for (int32_t x = 0; x < clipWidth; ++x)
          out[x] = 0xff000000u + luminance[x] * 0x010101u;
        continue;
      }
      yCbCrToWords(luminance, planes + planeBytes + offset, planes + 2 * planeBytes + offset, clipWidth, out);
    }
  }

  systemFree(planes);
  systemFree(work);
  if (!smooth)
    systemFree(scanline);
  bitmap.unlockBits();
  if (s.finishDecompress() < 0)
    jpeg_abort_decompress(&cinfo);
  s.headerReady = false;
  lastResult_ = 0;
  return true;
}

}  // namespace codecs
