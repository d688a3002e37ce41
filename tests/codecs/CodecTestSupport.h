#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace codecs::testing {

std::vector<uint8_t> readFile(const std::string& path);
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes);
std::string fixturePath(const std::string& name);

struct FixtureEntry {
  std::string kind;
  std::string image;
  std::string reference;
  std::string referenceFormat;
  int width = 0;
  int height = 0;
  int tolerance = 0;
  int scale = 1;
};

std::vector<FixtureEntry> fixtures(const std::string& kind);
// The reference decoder's pixels as unpremultiplied ARGB words.
std::vector<uint32_t> referencePixels(const FixtureEntry& entry);

// Premultiplication as the decoders store pixels: (c x a) >> 8.
uint32_t premultiply(uint32_t argb);

// Runs a shell command; returns its exit status and fills the output with what it printed.
int runCommand(const std::string& command, std::string* output = nullptr);

void appendBig32(std::vector<uint8_t>& out, uint32_t value);
void appendBig16(std::vector<uint8_t>& out, uint16_t value);

// Assembles PNG files chunk by chunk for the cases the fixtures cannot show.
class PngBuilder {
 public:
  PngBuilder();
  PngBuilder& header(uint32_t width, uint32_t height, uint8_t depth, uint8_t colorType, uint8_t interlace = 0);
  PngBuilder& chunk(const char* type, const std::vector<uint8_t>& data, bool corruptCrc = false);
  // Compresses the filtered rows and splits them over IDAT chunks of the given size.
  PngBuilder& imageData(const std::vector<uint8_t>& filteredRows, std::size_t chunkSize = 1 << 20);
  PngBuilder& end();
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace codecs::testing
