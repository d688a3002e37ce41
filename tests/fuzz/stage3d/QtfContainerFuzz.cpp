// A texture container through the reader for every target, with and without strict checks: the
// header, the level records and the upload buffer. Byte 0 picks the content version; the rest is
// the container.
#include "stage3d/qtf/QtfReader.h"

#include <cstdint>
#include <cstdlib>
#include <initializer_list>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace stage3d::qtf;
    if (size < 1)
        return 0;
    const int32_t content = 9 + data[0] % 48;
    for (bool strict : {true, false}) {
        QtfReader reader(data + 1, size - 1, content, strict, 0);
        for (int32_t target = 0; target <= int32_t(QtfTarget::DecodeEtc1); ++target) {
            if (!reader.decode(QtfTarget(target)))
                continue;
            // Every level of every face lies inside the buffer.
            for (int32_t face = 0; face < reader.faceCount(); ++face)
                for (int32_t level = 0; level < reader.levelCount(); ++level) {
                    const uint8_t* at = reader.levelData(level, face);
                    if (!at || at < reader.buffer() + kQtfHeaderSize || at > reader.buffer() + reader.bufferSize())
                        std::abort();
                }
        }
    }
    return 0;
}
