// A progressive stream's reader on arbitrary bytes: the container test, the FLV header and every
// tag, then a seek inside the index and one past it, with the bytes arriving in pieces whose
// sizes the first byte picks. Nothing may be read past the data.

#include <cstddef>
#include <cstdint>

#include "tests/fuzz/net/QuietProgressiveStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzing::playInPieces(data, size);
    return 0;
}
