// A progressive stream on arbitrary boxes taken for an MP4 file: the header parse, the sample
// table turned into messages with the metadata, XMP and timed-text bodies around them, and the
// seeks with their re-sent configurations. Nothing may be read past the data.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/fuzz/net/QuietProgressiveStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 9)
        return 0;
    // Whatever the input, the container test takes it for MP4.
    std::vector<uint8_t> file(data, data + size);
    if (std::memcmp(&file[5], "ftyp", 4) != 0 && std::memcmp(&file[5], "moov", 4) != 0)
        std::memcpy(&file[5], "ftyp", 4);
    fuzzing::playInPieces(file.data(), file.size());
    return 0;
}
