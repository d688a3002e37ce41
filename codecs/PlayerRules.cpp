#include "codecs/PlayerRules.h"

namespace codecs {

bool PlayerRules::isBitmapSizeAllowed(int32_t width, int32_t height) const {
  if (width < 0 || height < 0)
    return false;
  int64_t area = int64_t(width) * height;
  int32_t version = swfVersion();
  if (version >= 13 && width < 107374183 && height < 107374183 && area < 536870912)
    return true;
  if (version >= 10)
    return width < 8192 && height < 8192 && area < 16777216;
  return width <= 2880 && height <= 2880;
}

}  // namespace codecs
