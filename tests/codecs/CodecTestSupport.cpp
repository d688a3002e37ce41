#include "CodecTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/wait.h>
#include <zlib.h>

namespace codecs::testing {

std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << "cannot read " << path;
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string fixturePath(const std::string& name) {
  return std::string(CODECS_FIXTURE_DIR) + "/" + name;
}

std::vector<FixtureEntry> fixtures(const std::string& kind) {
  std::ifstream in(fixturePath("manifest.tsv"));
  std::vector<FixtureEntry> entries;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    FixtureEntry e;
    fields >> e.kind >> e.image >> e.reference >> e.referenceFormat >> e.width >> e.height >> e.tolerance >> e.scale;
    if (e.kind == kind)
      entries.push_back(e);
  }
  EXPECT_FALSE(entries.empty()) << "no " << kind << " fixtures";
  return entries;
}

std::vector<uint32_t> referencePixels(const FixtureEntry& entry) {
  std::vector<uint8_t> bytes = readFile(fixturePath(entry.reference));
  std::vector<uint32_t> pixels;
  const std::size_t count = static_cast<std::size_t>(entry.width) * entry.height;
  if (entry.referenceFormat == "rgba") {
    EXPECT_EQ(bytes.size(), count * 4);
    for (std::size_t i = 0; i + 3 < bytes.size(); i += 4)
      pixels.push_back(uint32_t(bytes[i + 3]) << 24 | uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 |
                       bytes[i + 2]);
    return pixels;
  }
  // Binary PGM or PPM with maxval 255: the header is three tokens after the magic.
  std::size_t position = 0;
  int tokens = 0;
  while (tokens < 4 && position < bytes.size()) {
    while (position < bytes.size() && std::isspace(bytes[position]))
      ++position;
    while (position < bytes.size() && !std::isspace(bytes[position]))
      ++position;
    ++tokens;
  }
  ++position;
  const bool grey = bytes.size() > 1 && bytes[1] == '5';
  const std::size_t channels = grey ? 1 : 3;
  EXPECT_EQ(bytes.size() - position, count * channels);
  for (std::size_t i = position; i + channels - 1 < bytes.size(); i += channels) {
    uint32_t r = bytes[i], g = bytes[i + (grey ? 0 : 1)], b = bytes[i + (grey ? 0 : 2)];
    pixels.push_back(0xff000000u | r << 16 | g << 8 | b);
  }
  return pixels;
}

uint32_t premultiply(uint32_t argb) {
  uint32_t a = argb >> 24;
  if (a == 255)
    return argb;
  if (a == 0)
    return 0;
  return a << 24 | ((((argb >> 16) & 0xff) * a) >> 8) << 16 | ((((argb >> 8) & 0xff) * a) >> 8) << 8 |
         (((argb & 0xff) * a) >> 8);
}

int runCommand(const std::string& command, std::string* output) {
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe)
    return -1;
  std::string text;
  char buffer[4096];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
    text.append(buffer, n);
  int status = pclose(pipe);
  if (output)
    *output = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void appendBig32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(uint8_t(value >> shift));
}

void appendBig16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(uint8_t(value >> 8));
  out.push_back(uint8_t(value));
}

PngBuilder::PngBuilder() : bytes_{0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a} {}

PngBuilder& PngBuilder::header(uint32_t width, uint32_t height, uint8_t depth, uint8_t colorType, uint8_t interlace) {
  std::vector<uint8_t> data;
  appendBig32(data, width);
  appendBig32(data, height);
  data.insert(data.end(), {depth, colorType, 0, 0, interlace});
  return chunk("IHDR", data);
}

PngBuilder& PngBuilder::chunk(const char* type, const std::vector<uint8_t>& data, bool corruptCrc) {
  appendBig32(bytes_, static_cast<uint32_t>(data.size()));
  std::vector<uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  bytes_.insert(bytes_.end(), body.begin(), body.end());
  uint32_t crc = static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size())));
  appendBig32(bytes_, corruptCrc ? crc ^ 1 : crc);
  return *this;
}

PngBuilder& PngBuilder::imageData(const std::vector<uint8_t>& filteredRows, std::size_t chunkSize) {
  uLongf size = compressBound(static_cast<uLong>(filteredRows.size()));
  std::vector<uint8_t> compressed(size);
  compress2(compressed.data(), &size, filteredRows.data(), static_cast<uLong>(filteredRows.size()), 9);
  compressed.resize(size);
  for (std::size_t i = 0; i < compressed.size(); i += chunkSize) {
    std::size_t n = std::min(chunkSize, compressed.size() - i);
    chunk("IDAT", std::vector<uint8_t>(compressed.begin() + static_cast<std::ptrdiff_t>(i),
                                       compressed.begin() + static_cast<std::ptrdiff_t>(i + n)));
  }
  return *this;
}

PngBuilder& PngBuilder::end() {
  return chunk("IEND", {});
}

}  // namespace codecs::testing
