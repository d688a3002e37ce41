// jxrtool info FILE: the container's directory and the codestream's headers of a JPEG XR file.
#include "codecs/jxr/JxrContainer.h"
#include "codecs/jxr/JxrImage.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

int usage() {
  std::fprintf(stderr, "usage: jxrtool info FILE\n");
  return 2;
}

struct ImageDeleter {
  void operator()(codecs::JxrImage* image) const { codecs::JxrImage::destroy(image); }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || std::string(argv[1]) != "info")
    return usage();
  std::ifstream in(argv[2], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "jxrtool: cannot read %s\n", argv[2]);
    return 1;
  }
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() > 0x7FFFFFFF) {
    std::fprintf(stderr, "jxrtool: %s is too large\n", argv[2]);
    return 1;
  }
  codecs::JxrContainer* container = codecs::JxrContainer::create();
  const int32_t status = container->read(bytes.data(), static_cast<int32_t>(bytes.size()));
  if (status != 0) {
    std::fprintf(stderr, "jxrtool: %s: not a readable JPEG XR container (%d)\n", argv[2], status);
    codecs::JxrContainer::destroy(container);
    return 1;
  }
  int result = 0;
  const int32_t count = container->imageCount();
  std::printf("images %d\n", count);
  for (int32_t i = 0; i < count; ++i) {
    const codecs::JxrPixelFormat format = container->pixelFormat(i);
    const uint32_t width = container->width(i), height = container->height(i);
    const uint32_t offset = container->imageOffset(i), length = container->imageByteCount(i);
    std::printf("image %d: pixel format %d, %u x %u, codestream at %u, %u bytes", i, format, width, height, offset,
                length);
    if (container->alphaOffset(i) != 0)
      std::printf(", alpha plane at %u, %u bytes", container->alphaOffset(i), container->alphaByteCount(i));
    std::printf("\n");
    if (container->error() != 0 || static_cast<uint64_t>(offset) + length > bytes.size()) {
      std::printf("  container error %d\n", container->error());
      result = 1;
      continue;
    }
    std::unique_ptr<codecs::JxrImage, ImageDeleter> image(codecs::JxrImage::createForDecoding());
    image->setContainerParameters(format, width, height, container->alphaOffset(i) != 0, 255, 255, false);
    const int32_t header = image->decode(bytes.data() + offset, static_cast<int32_t>(length), true);
    if (header != 0) {
      std::printf("  codestream header refused (%d)\n", header);
      result = 1;
      continue;
    }
    std::printf("  extended %u x %u, margins %u %u %u %u, tiles %u x %u, %s mode, overlap %u, output %u/%u%s\n",
                image->extendedWidth(), image->extendedHeight(), image->margin(0), image->margin(1),
                image->margin(2), image->margin(3), image->tileColumnCount(), image->tileRowCount(),
                image->frequencyMode() ? "frequency" : "spatial", image->overlapMode(), image->outputColorFormat(),
                image->outputBitDepth(), image->alphaPlaneFlag() ? ", alpha plane" : "");
  }
  codecs::JxrContainer::destroy(container);
  return result;
}
