// The ID3 reader on arbitrary bytes: the header, every text frame (inflated ones too) and the
// version 1 block, then the same bytes as a sound's stream in chunks whose sizes the first bytes
// pick, and the tag it gathered read again. Nothing may be read past the data, and every text
// must be terminated.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "legacy/Id3Reader.h"
#include "legacy/LegacyContext.h"
#include "legacy/ScriptObject.h"
#include "legacy/natives/LegacySound.h"

namespace {

void readFrames(const std::uint8_t* data, std::int32_t length)
{
    legacy::Id3Reader reader;
    if (reader.readHeader(data, length) <= 0)
        return;
    const char* identifier = nullptr;
    const char* text = nullptr;
    std::size_t total = 0;
    while (reader.nextTextFrame(identifier, text))
        total += std::strlen(identifier) + std::strlen(text);
    (void)total;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2 || size > (1 << 20))
        return 0;
    const std::uint8_t seed = data[0];
    // Copies of exactly the input's length, so that any read past them is caught.
    const std::vector<std::uint8_t> bytes(data + 1, data + size);
    const auto length = static_cast<std::int32_t>(bytes.size());
    readFrames(bytes.data(), length);
    legacy::Id3Version1 tag;
    tag.read(legacy::Id3Version1::find(bytes.data(), length));

    legacy::LegacyContext context(8);
    legacy::ScriptObject* sound = context.newObject();
    legacy::LegacySound::attachRecord(sound, new legacy::LegacySoundRecord);
    std::int32_t at = 0;
    for (int chunk = 0; at < length; ++chunk) {
        const std::int32_t step = 1 + ((seed >> (chunk % 8)) * 37 + chunk * 11) % 97;
        const std::int32_t taken = step < length - at ? step : length - at;
        std::unique_ptr<std::uint8_t[]> piece(new std::uint8_t[taken]);
        std::memcpy(piece.get(), bytes.data() + at, std::size_t(taken));
        legacy::LegacySound::scanId3(nullptr, sound, piece.get(), taken, legacy::LegacySound::kStreamChunk);
        at += taken;
    }
    legacy::LegacySound::scanId3(nullptr, sound, bytes.data(), length, legacy::LegacySound::kStreamEnd);
    const legacy::LegacySoundRecord* record = legacy::LegacySound::recordOf(sound);
    if (record && record->version2 && record->version2->full())
        readFrames(record->version2->bytes.get(), record->version2->filled);
    return 0;
}
