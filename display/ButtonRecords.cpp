#include "display/ButtonRecords.h"

#include "display/SCharacter.h"
#include "display/ScriptPlayer.h"
#include "display/SwfReader.h"

namespace display {

namespace {

constexpr uint8_t tagDefineButton2 = 34;
constexpr int32_t filtersFromVersion = 8;

bool openButtonData(const SCharacter& button, SwfReader& reader)
{
    ScriptPlayer* movie = button.movie;
    if (!movie || !button.data.present())
        return false;
    reader.initFrom(movie->reader(), button.data.position, button.data.position + button.data.length);
    return true;
}

} // namespace

bool readButtonRecords(const SCharacter& button, std::vector<ButtonRecord>& out)
{
    SwfReader reader;
    if (!openButtonData(button, reader))
        return false;
    const bool second = button.tagCode == tagDefineButton2;
    const int32_t version = button.movie->version();
    SwfReader colours;
    const bool separateColours = !second && button.buttonCxform.present() && button.buttonCxform.length > 0;
    if (separateColours)
        colours.initFrom(button.movie->reader(), button.buttonCxform.position, button.buttonCxform.position + button.buttonCxform.length);
    if (second)
        reader.readU16();
    while (!reader.error() && reader.bytesLeftInTag() > 0) {
        ButtonRecord record;
        record.flags = reader.readU8();
        if (record.flags == 0)
            break;
        record.characterId = reader.readU16();
        record.depth = reader.readU16();
        record.matrix = reader.readMatrix();
        if (second)
            record.colorTransform = reader.readColorTransform(true);
        else if (separateColours && colours.bytesLeftInTag() > 0)
            record.colorTransform = colours.readColorTransform(false);
        if (second && version >= filtersFromVersion) {
            if (record.flags & ButtonRecord::HasFilters) {
                record.filterData = reader.data();
                record.filterPosition = reader.position();
                skipFilterList(reader);
                record.filterLength = reader.position() - record.filterPosition;
            }
            if (record.flags & ButtonRecord::HasBlend)
                record.blendMode = reader.readU8();
        }
        if (reader.error() || reader.bytesLeftInTag() < 0)
            return false;
        out.push_back(record);
    }
    return !reader.error();
}

int32_t buttonActionsPosition(const SCharacter& button)
{
    SwfReader reader;
    if (!openButtonData(button, reader))
        return -1;
    if (button.tagCode == tagDefineButton2) {
        const uint16_t offset = reader.readU16();
        return offset == 0 || reader.error() ? -1 : button.data.position + offset;
    }
    // The first form's records come first; its one action block follows their end mark.
    while (!reader.error() && reader.bytesLeftInTag() > 0) {
        if (reader.readU8() == 0)
            return reader.error() ? -1 : reader.position();
        reader.readU16();
        reader.readU16();
        reader.readMatrix();
    }
    return -1;
}

} // namespace display
