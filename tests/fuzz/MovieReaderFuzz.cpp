// Movie reader and tag walker: arbitrary bytes delivered as a movie stream in chunks, then
// the timelines played, sought and fed, and the record readers run over the raw bytes.

#include "tests/display/RecordingPlayer.h"

#include <cstddef>
#include <cstdint>
#include <vector>

using namespace displaytest;

namespace {

void readRecords(const uint8_t* data, size_t size)
{
    display::SwfReader reader;
    reader.init(data, 0, int32_t(size));
    reader.readRect();
    reader.readMatrixChecked();
    reader.readColorTransformChecked(true);
    reader.readEncodedU32();
    display::SoundInfo info;
    reader.readSoundInfo(&info);
    reader.readString();
    reader.checkOffsetTable(int(reader.readU8()), reader.readU8() & 1);
    reader.setPosition(0);
    for (int tags = 0; tags < 256; ++tags) {
        int32_t length = 0;
        if (reader.readTagHeader(int32_t(size), &length) < 0 || reader.error())
            break;
        reader.setPosition(reader.end());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3 || size > (1 << 20))
        return 0;
    const size_t chunk = 1 + data[0] % 97;
    const uint8_t mode = data[1];
    std::vector<uint8_t> movieBytes;
    if (mode & 1) {
        // A valid uncompressed prefix lets the input reach the header and the tags at once.
        const uint32_t length = uint32_t(size - 3 + 8);
        movieBytes = {'F', 'W', 'S', uint8_t(data[2] | 1), uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16),
                      uint8_t(length >> 24)};
    }
    movieBytes.insert(movieBytes.end(), data + 3, data + size);

    RecordingPlayer player;
    ScriptPlayer movie(&player);
    // A loaded movie always has its root object; what it places is the tree's to free.
    movie.setRootObject(player.tree.rootOf(nullptr));
    if (mode & 2)
        player.root = &movie;
    if (mode & 4)
        movie.setLoadFlags(ScriptPlayer::StreamedSound);
    if (mode & 8)
        movie.setLoadFlags(ScriptPlayer::EventSound);
    deliver(movie, movieBytes, chunk);
    movie.streamDone(1, 10);

    for (int step = 0; step < 8 && !player.fatal; ++step) {
        movie.advance(1, (mode & 16) != 0);
        movie.feedStreamSound();
    }
    movie.findLabel("label", 0, false);
    std::string label;
    movie.labelOfFrame(1, label);
    movie.gotoFrame(int32_t(mode >> 5));

    // Every defined sprite plays a few frames on a timeline of its own.
    for (int bucket = 0; bucket < display::CharacterDictionary::bucketCount && !player.fatal; ++bucket) {
        for (SCharacter* character = movie.dictionary().bucket(bucket); character; character = character->next) {
            if (character->kind != SCharacter::Sprite)
                continue;
            ScriptThread sprite(&player);
            sprite.bindSprite(&movie, character);
            SObject object;
            sprite.setRootObject(&object);
            sprite.seekFrame(3, false);
            sprite.gotoFrame(1);
            // What the frames placed under the local root goes with it.
            player.tree.destroyChildren(&object);
        }
    }
    readRecords(data, size);
    return 0;
}
