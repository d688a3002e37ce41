#pragma once

namespace display {

class BitmapServices;
class SCharacter;

// Gives a bitmap character just defined its pixel holder: the tag's header is read now (size, format,
// alpha) and sets the character's bounds; the pixels are decoded when first drawn.
void attachBitmapCore(SCharacter& bitmap, BitmapServices& services);

} // namespace display
