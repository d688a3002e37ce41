#include "codecs/jxr/JxrContainer.h"

#include <cstddef>
#include <cstdint>

// Reads every directory and asks each image for its values, as the bitmap decoder would.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size > 0x7fffffff)
    return 0;
  codecs::JxrContainer* container = codecs::JxrContainer::create();
  if (!container)
    return 0;
  if (container->read(data, static_cast<int32_t>(size)) == 0) {
    int32_t count = container->imageCount();
    for (int32_t i = 0; i < count; ++i) {
      container->pixelFormat(i);
      container->width(i);
      container->height(i);
      container->imageOffset(i);
      container->imageByteCount(i);
      container->alphaOffset(i);
      container->alphaByteCount(i);
      container->imageBandPresence(i);
      container->alphaBandPresence(i);
    }
  }
  codecs::JxrContainer::destroy(container);
  return 0;
}
