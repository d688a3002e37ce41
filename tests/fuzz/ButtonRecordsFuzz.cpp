// Button characters: arbitrary bytes as the body of a first- or second-form button tag, with an
// optional colour tag for the first form, in a movie of a chosen version. The records, their
// colour transforms, filter lists and blend bytes are read and the actions located; malformed
// records must end the walk inside the tag.

#include "display/ButtonRecords.h"
#include "tests/display/RecordingPlayer.h"

#include <cstddef>
#include <cstdint>
#include <vector>

using namespace displaytest;

namespace {

void appendTag(std::vector<uint8_t>& out, uint16_t code, const uint8_t* body, size_t length)
{
    const uint16_t header = uint16_t(code << 6 | 0x3F);
    out.push_back(uint8_t(header));
    out.push_back(uint8_t(header >> 8));
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(length >> (8 * i)));
    out.insert(out.end(), body, body + length);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3 || size > (1 << 16))
        return 0;
    const uint8_t mode = data[0];
    const bool second = mode & 1;
    // The colour tag takes a share of the input for the first form.
    const size_t colourLength = second ? 0 : (size - 2) * (data[1] & 0x0F) / 16;
    const size_t buttonLength = size - 2 - colourLength;

    std::vector<uint8_t> bytes = {'F', 'W', 'S', uint8_t(4 + (mode >> 1) % 12), 0, 0, 0, 0,
                                  0x00, 0x00, 0x18, 0x01, 0x00};
    appendTag(bytes, second ? 34 : 7, data + 2, buttonLength);
    if (colourLength >= 2) {
        // The colour tag names the button's id, the first two bytes of the button body.
        std::vector<uint8_t> colours = {buttonLength >= 2 ? data[2] : uint8_t(0), buttonLength >= 2 ? data[3] : uint8_t(0)};
        colours.insert(colours.end(), data + 2 + buttonLength, data + size);
        appendTag(bytes, 23, colours.data(), colours.size());
    }
    appendTag(bytes, 1, nullptr, 0);
    appendTag(bytes, 0, nullptr, 0);
    const uint32_t total = uint32_t(bytes.size());
    for (int i = 0; i < 4; ++i)
        bytes[4 + size_t(i)] = uint8_t(total >> (8 * i));

    RecordingPlayer player;
    ScriptPlayer movie(&player);
    deliver(movie, bytes);
    movie.streamDone(1, 10);

    for (int bucket = 0; bucket < display::CharacterDictionary::bucketCount; ++bucket) {
        for (SCharacter* character = movie.dictionary().bucket(bucket); character; character = character->next) {
            if (character->kind != SCharacter::Button)
                continue;
            std::vector<display::ButtonRecord> records;
            display::readButtonRecords(*character, records);
            display::buttonActionsPosition(*character);
        }
    }
    return 0;
}
