#include "tools/id3dump/Id3Dump.h"

#include "legacy/Id3Reader.h"

#include <algorithm>
#include <climits>

namespace id3dump {

namespace {

void line(std::string& out, const char* kind, const std::string& name, const std::string& text)
{
    out += kind;
    out += ' ';
    out += name;
    out += ' ';
    for (char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\\')
            out += "\\\\";
        else
            out += c;
    }
    out += '\n';
}

}  // namespace

std::string dumpId3(const std::uint8_t* data, std::int64_t length)
{
    std::string out;
    legacy::Id3Reader reader;
    const std::int32_t size = reader.readHeader(data, std::int32_t(std::min<std::int64_t>(length, INT32_MAX)));
    out += "header ";
    if (size > 0)
        out += std::to_string(reader.majorVersion()) + " ";
    out += std::to_string(size) + "\n";
    const char* identifier = nullptr;
    const char* text = nullptr;
    while (reader.nextTextFrame(identifier, text))
        line(out, "frame", identifier, text);
    legacy::Id3Version1 tag;
    if (tag.read(legacy::Id3Version1::find(data, length))) {
        line(out, "v1", "songname", tag.songName);
        line(out, "v1", "artist", tag.artist);
        line(out, "v1", "album", tag.album);
        line(out, "v1", "year", tag.year);
        line(out, "v1", "comment", tag.comment);
        if (tag.hasTrack)
            line(out, "v1", "track", std::to_string(tag.track));
        line(out, "v1", "genre", std::to_string(tag.genre));
    }
    return out;
}

}  // namespace id3dump
