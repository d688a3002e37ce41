// The ID3 reader on arbitrary bytes: the header, every text frame (inflated ones too) and the
// version 1 block; nothing may be read past the data, and every text must be terminated.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "legacy/Id3Reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1 << 20))
        return 0;
    // A copy of exactly the input's length, so that any read past it is caught.
    const std::vector<std::uint8_t> bytes(data, data + size);
    legacy::Id3Reader reader;
    if (reader.readHeader(bytes.data(), static_cast<std::int32_t>(bytes.size())) > 0) {
        const char* identifier = nullptr;
        const char* text = nullptr;
        std::size_t total = 0;
        while (reader.nextTextFrame(identifier, text))
            total += std::strlen(identifier) + std::strlen(text);
        (void)total;
    }
    legacy::Id3Version1 tag;
    tag.read(legacy::Id3Version1::find(bytes.data(), static_cast<std::int64_t>(bytes.size())));
    return 0;
}
