// Decode of a 2048 x 1536 PNG and JPEG against ImageMagick's convert and libjpeg-turbo's djpeg (whole
// processes, started by the shell, writing to /dev/null), and DXT compression of a 2048 x 2048 image
// on 1 to n cores.
#include "codecs/CodecMemory.h"
#include "codecs/LocalJobPool.h"
#include "codecs/MemoryBitmap.h"
#include "codecs/MemoryReader.h"
#include "codecs/PlayerRules.h"
#include "codecs/dxt/DxtCompressor.h"
#include "codecs/jpeg/JpegDecoder.h"
#include "codecs/png/PngDecoder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kWidth = 2048;
constexpr int kHeight = 1536;

struct Images {
  std::string directory;
  std::vector<uint8_t> png;
  std::vector<uint8_t> jpeg;
  ~Images() {
    if (!directory.empty())
      std::filesystem::remove_all(directory);
  }
};

std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A photograph-like picture: smooth gradients, soft shapes and mild grain.
uint32_t scenePixel(int x, int y, uint32_t& seed) {
  seed = seed * 1664525u + 1013904223u;
  int grain = int(seed >> 28) - 8;
  int cx = x - kWidth / 2, cy = y - kHeight / 2;
  bool disc = cx * cx + cy * cy < 400 * 400;
  int r = (disc ? 230 : x * 200 / kWidth) + grain;
  int g = (disc ? 120 : y * 220 / kHeight) + grain;
  int b = ((x / 64 + y / 64) % 2 ? 180 : 60) + grain;
  auto clamp = [](int v) { return uint32_t(v < 0 ? 0 : v > 255 ? 255 : v); };
  return clamp(r) << 16 | clamp(g) << 8 | clamp(b);
}

const Images& images() {
  static const Images made = [] {
    Images i;
    char pattern[] = "/tmp/codecs-bench-XXXXXX";
    i.directory = mkdtemp(pattern);
    std::string ppm = i.directory + "/scene.ppm";
    {
      std::ofstream out(ppm, std::ios::binary);
      out << "P6\n" << kWidth << " " << kHeight << "\n255\n";
      uint32_t seed = 1;
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
          uint32_t p = scenePixel(x, y, seed);
          char rgb[3] = {char(p >> 16), char(p >> 8), char(p)};
          out.write(rgb, 3);
        }
    }
    std::string makePng = std::string(CODECS_CONVERT) + " " + ppm + " " + i.directory + "/scene.png";
    std::string makeJpeg = std::string(CODECS_CJPEG) + " -quality 85 -outfile " + i.directory + "/scene.jpg " + ppm;
    if (std::system(makePng.c_str()) != 0 || std::system(makeJpeg.c_str()) != 0)
      std::abort();
    i.png = readFile(i.directory + "/scene.png");
    i.jpeg = readFile(i.directory + "/scene.jpg");
    return i;
  }();
  return made;
}

void runTool(benchmark::State& state, const std::string& command) {
  for (auto _ : state)
    if (std::system(command.c_str()) != 0)
      state.SkipWithError("tool failed");
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void PngDecode(benchmark::State& state) {
  const Images& i = images();
  codecs::PlayerRules player(13);
  for (auto _ : state) {
    codecs::MemoryBitmap bitmap;
    codecs::PngDecoder decoder(i.png.data(), static_cast<int32_t>(i.png.size()), &bitmap, player);
    if (!decoder.readHeader() || !decoder.decode())
      state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(bitmap.row(0));
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void PngConvertToRaw(benchmark::State& state) {
  runTool(state, std::string(CODECS_CONVERT) + " " + images().directory + "/scene.png rgba:/dev/null");
}

void JpegDecode(benchmark::State& state) {
  const Images& i = images();
  for (auto _ : state) {
    codecs::MemoryReader reader(i.jpeg.data(), static_cast<int32_t>(i.jpeg.size()));
    codecs::JpegDecoder decoder;
    codecs::MemoryBitmap bitmap;
    if (!decoder.open(reader, nullptr) || !decoder.decode(bitmap, nullptr, static_cast<uint16_t>(state.range(0)), 1))
      state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(bitmap.row(0));
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void JpegDjpeg(benchmark::State& state) {
  runTool(state, std::string(CODECS_DJPEG) + " -outfile /dev/null " + images().directory + "/scene.jpg");
}

// Compression of a 2048 x 2048 image with the calling thread and range(0) - 1 pool threads.
void DxtCompress(benchmark::State& state) {
  constexpr int side = 2048;
  static const std::vector<uint32_t> pixels = [] {
    std::vector<uint32_t> p(static_cast<std::size_t>(side) * side);
    uint32_t seed = 7;
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x)
        p[static_cast<std::size_t>(y) * side + x] = uint32_t((x + y) & 0xff) << 24 | scenePixel(x, y % kHeight, seed);
    return p;
  }();
  const int cores = static_cast<int>(state.range(0));
  const int format = static_cast<int>(state.range(1));
  codecs::LocalJobPool pool(cores);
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

BENCHMARK(PngDecode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PngConvertToRaw)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(JpegDecode)->Arg(0)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(JpegDjpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DxtCompress)->Apply(dxtArguments)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
