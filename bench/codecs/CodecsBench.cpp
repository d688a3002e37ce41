// PNG and JPEG decoding from memory, each beside the reference library decoding the same bytes from
// memory in the same process (libpng's simplified API, libjpeg-turbo), and DXT compression of a
// 2048 x 2048 image on 1 to n cores. Both sides of a pair write 32-bit BGRA words into a fresh
// zeroed buffer, as a bitmap gets them.
#include "codecs/CodecMemory.h"
#include "codecs/BackgroundThreadManager.h"
#include "codecs/MemoryBitmap.h"
#include "codecs/MemoryReader.h"
#include "codecs/PlayerRules.h"
#include "codecs/dxt/DxtCompressor.h"
#include "codecs/jpeg/JpegDecoder.h"
#include "codecs/png/PngDecoder.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <vector>

#include <jpeglib.h>

namespace {

enum ImageKind { kRgb8 = 0, kRgba8 = 1, kJpeg = 2 };

struct Scratch {
  std::string directory;
  Scratch() {
    char pattern[] = "/tmp/codecs-bench-XXXXXX";
    directory = mkdtemp(pattern);
  }
  ~Scratch() { std::filesystem::remove_all(directory); }
};

std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint32_t clampByte(int v) {
  return uint32_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

// A photograph-like picture: smooth gradients, soft shapes and mild grain. The alpha, when asked for,
// is opaque on the right half and inside the disc and ramps down to clear towards the left edge.
uint32_t scenePixel(int x, int y, int width, int height, uint32_t& seed) {
  seed = seed * 1664525u + 1013904223u;
  int grain = int(seed >> 28) - 8;
  int cx = x - width / 2, cy = y - height / 2;
  int radius = width / 5;
  bool disc = cx * cx + cy * cy < radius * radius;
  int r = (disc ? 230 : x * 200 / width) + grain;
  int g = (disc ? 120 : y * 220 / height) + grain;
  int b = ((x / 64 + y / 64) % 2 ? 180 : 60) + grain;
  int a = disc || x >= width / 2 ? 255 : x * 510 / width + grain;
  return clampByte(a) << 24 | clampByte(r) << 16 | clampByte(g) << 8 | clampByte(b);
}

// The scene encoded by ImageMagick (PNG, stripped of ancillary chunks) or cjpeg, made once per kind
// and size.
const std::vector<uint8_t>& encodedScene(ImageKind kind, int width, int height) {
  static std::map<std::tuple<int, int, int>, std::vector<uint8_t>> made;
  auto key = std::make_tuple(int(kind), width, height);
  auto found = made.find(key);
  if (found != made.end())
    return found->second;
  Scratch scratch;
  std::string raw = scratch.directory + "/scene.pam";
  {
    std::ofstream out(raw, std::ios::binary);
    const int depth = kind == kRgba8 ? 4 : 3;
    out << "P7\nWIDTH " << width << "\nHEIGHT " << height << "\nDEPTH " << depth
        << "\nMAXVAL 255\nTUPLTYPE " << (depth == 4 ? "RGB_ALPHA" : "RGB") << "\nENDHDR\n";
    uint32_t seed = 1;
    std::vector<char> row;
    for (int y = 0; y < height; ++y) {
      row.clear();
      for (int x = 0; x < width; ++x) {
        uint32_t p = scenePixel(x, y, width, height, seed);
        row.insert(row.end(), {char(p >> 16), char(p >> 8), char(p)});
        if (depth == 4)
          row.push_back(char(p >> 24));
      }
      out.write(row.data(), static_cast<std::streamsize>(row.size()));
    }
  }
  std::string encoded = scratch.directory + (kind == kJpeg ? "/scene.jpg" : "/scene.png");
  std::string command;
  if (kind == kJpeg) {
    // cjpeg reads PPM, not PAM.
    std::string ppm = scratch.directory + "/scene.ppm";
    command = std::string(CODECS_CONVERT) + " " + raw + " " + ppm + " && " + CODECS_CJPEG +
              " -quality 85 -outfile " + encoded + " " + ppm;
  } else {
    command = std::string(CODECS_CONVERT) + " " + raw + " -strip " + (kind == kRgba8 ? "PNG32:" : "PNG24:") + encoded;
  }
  if (std::system(command.c_str()) != 0)
    std::abort();
  return made[key] = readFile(encoded);
}

void setPixelCounters(benchmark::State& state, int width, int height) {
  state.SetItemsProcessed(state.iterations() * int64_t(width) * height);
}

// range(0): image kind (RGB8 or RGBA8), range(1): width; the height is 3/4 of the width.
void PngDecode(benchmark::State& state) {
  const int width = static_cast<int>(state.range(1)), height = width * 3 / 4;
  const std::vector<uint8_t>& png = encodedScene(ImageKind(state.range(0)), width, height);
  codecs::PlayerRules player(13);
  for (auto _ : state) {
    codecs::MemoryBitmap bitmap;
    codecs::PngDecoder decoder(png.data(), static_cast<int32_t>(png.size()), &bitmap, player);
    if (!decoder.readHeader() || !decoder.decode() || !bitmap.hasPixels())
      state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(bitmap.row(0));
  }
  setPixelCounters(state, width, height);
}

void PngLibpng(benchmark::State& state) {
  const int width = static_cast<int>(state.range(1)), height = width * 3 / 4;
  const std::vector<uint8_t>& png = encodedScene(ImageKind(state.range(0)), width, height);
  for (auto _ : state) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) {
      state.SkipWithError(image.message);
      break;
    }
    image.format = PNG_FORMAT_BGRA;
    // The output comes from the allocator our decoder's bitmap uses, so the two differ only in decoding.
    void* pixels = codecs::systemAlloc(PNG_IMAGE_SIZE(image), false);
    if (!png_image_finish_read(&image, nullptr, pixels, 0, nullptr))
      state.SkipWithError(image.message);
    benchmark::DoNotOptimize(pixels);
    codecs::systemFree(pixels);
  }
  setPixelCounters(state, width, height);
}

void pngArguments(benchmark::internal::Benchmark* b) {
  for (int width : {2048, 4096})
    for (int kind : {kRgb8, kRgba8})
      b->Args({kind, width});
  b->ArgNames({"rgba", "width"});
}

// range(0): deblocking strength in 8.8 (0 = none).
void JpegDecode(benchmark::State& state) {
  constexpr int width = 2048, height = 1536;
  const std::vector<uint8_t>& jpeg = encodedScene(kJpeg, width, height);
  for (auto _ : state) {
    codecs::MemoryReader reader(jpeg.data(), static_cast<int32_t>(jpeg.size()));
    codecs::JpegDecoder decoder;
    codecs::MemoryBitmap bitmap;
    if (!decoder.open(reader, nullptr) || !decoder.decode(bitmap, nullptr, static_cast<uint16_t>(state.range(0)), 1))
      state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(bitmap.row(0));
  }
  setPixelCounters(state, width, height);
}

void JpegLibjpegTurbo(benchmark::State& state) {
  constexpr int width = 2048, height = 1536;
  const std::vector<uint8_t>& jpeg = encodedScene(kJpeg, width, height);
  for (auto _ : state) {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&cinfo);
    const std::size_t rowBytes = std::size_t(cinfo.output_width) * 4;
    std::vector<uint8_t> pixels(rowBytes * cinfo.output_height);
    while (cinfo.output_scanline < cinfo.output_height) {
      JSAMPROW row = pixels.data() + rowBytes * cinfo.output_scanline;
      jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    benchmark::DoNotOptimize(pixels.data());
  }
  setPixelCounters(state, width, height);
}

// Compression of a 2048 x 2048 image with the calling thread and range(0) - 1 pool threads.
void DxtCompress(benchmark::State& state) {
  constexpr int side = 2048;
  static const std::vector<uint32_t> pixels = [] {
    std::vector<uint32_t> p(static_cast<std::size_t>(side) * side);
    uint32_t seed = 7;
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x)
        p[static_cast<std::size_t>(y) * side + x] =
            uint32_t((x + y) & 0xff) << 24 | (scenePixel(x, y, side, side, seed) & 0xffffffu);
    return p;
  }();
  const int cores = static_cast<int>(state.range(0));
  const int format = static_cast<int>(state.range(1));
  codecs::BackgroundThreadManager pool(cores);
  for (auto _ : state) {
    uint8_t* out = nullptr;
    uint32_t length = 0;
    if (!codecs::compressDxt(reinterpret_cast<const uint8_t*>(pixels.data()), side, side, side * 4, format, &out, &length,
                             cores > 1 ? &pool : nullptr))
      state.SkipWithError("compress failed");
    codecs::systemFree(out);
  }
  state.SetItemsProcessed(state.iterations() * side * side);
  state.counters["cores"] = cores;
  state.counters["pixels_per_core"] =
      benchmark::Counter(double(state.iterations()) * side * side / cores, benchmark::Counter::kIsRate);
}

void dxtArguments(benchmark::internal::Benchmark* b) {
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  for (int format : {1, 5})
    for (int n = 1; n <= cores; n *= 2)
      b->Args({n, format});
}

}  // namespace

BENCHMARK(PngDecode)->Apply(pngArguments)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PngLibpng)->Apply(pngArguments)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(JpegDecode)->Arg(0)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(JpegLibjpegTurbo)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DxtCompress)->Apply(dxtArguments)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
