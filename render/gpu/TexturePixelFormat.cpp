#include "render/gpu/TexturePixelFormat.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <cstddef>

namespace render {

TexturePixelFormatTable texturePixelFormatTable(bool sixteenBitTextures, bool bgraTextures)
{
    TexturePixelFormatTable table = {{
        {GL_RGBA, 0, 0, 11, 1, true},
        {GL_RGBA, 0, 0, 11, 2, true},
        {GL_RGBA, 0, 0, 11, 4, true},
        {GL_RGBA, 0, 0, 11, 8, true},
        {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 4, 16, false},
        {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 5, 16, false},
        {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 6, 16, false},
        {GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 8, 16, false},
        {GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 8, 16, false},
        {GL_RGB, GL_RGB, GL_UNSIGNED_BYTE, 9, 24, false},
        {GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, 10, 32, true},
        {GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, 11, 32, true},
        {GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, 12, 32, true},
        {GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, 13, 32, false},
        {GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE, 14, 8, false},
        {GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, 15, 32, false},
    }};
    if (sixteenBitTextures)
        for (int32_t index : {0, 1, 2, 3, 11, 12})
            table[size_t(index)].uploadEntry = 4;
    if (bgraTextures)
        for (TexturePixelFormat& entry : table)
            if (entry.type == GL_UNSIGNED_BYTE && entry.swap && entry.internalFormat == GL_RGBA && entry.format == GL_RGBA) {
                entry.internalFormat = entry.format = GL_BGRA_EXT;
                entry.swap = false;
            }
    for (TexturePixelFormat& entry : table)
        entry.swap = table[size_t(entry.uploadEntry)].swap;
    return table;
}

} // namespace render
