#include "tools/movieinspect/MovieInspector.h"

#include "display/DecompressionOutput.h"
#include "display/MovieDecompressor.h"
#include "display/SwfReader.h"
#include "tools/movieinspect/ShapePrinter.h"
#include "tools/moviewriter/ClipEventNames.h"
#include "tools/moviewriter/FilterRecords.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace tools {

namespace {

class VectorOutput : public display::DecompressionOutput {
public:
    VectorOutput(std::vector<uint8_t>& out, size_t limit) : out_(out), limit_(limit) {}
    uint8_t* space(size_t& available) override
    {
        available = out_.size() - used_;
        return out_.data() + used_;
    }
    bool grow() override
    {
        if (out_.size() >= limit_)
            return false;
        out_.resize(std::min(limit_, out_.size() * 2 + 4096));
        return true;
    }
    void produced(size_t count) override { used_ += count; }
    size_t used() const { return used_; }

private:
    std::vector<uint8_t>& out_;
    size_t limit_;
    size_t used_ = 8;
};

const char* kindOfTag(int code)
{
    switch (code) {
    case 2: case 22: case 32: case 83: return "shape";
    case 6: case 20: case 21: case 35: case 36: case 90: return "bitmap";
    case 7: case 34: return "button";
    case 10: case 48: case 75: case 91: return "font";
    case 11: case 33: return "text";
    case 14: case 1022: return "sound";
    case 37: return "edittext";
    case 39: return "sprite";
    case 46: case 84: return "morphshape";
    case 60: return "video";
    case 87: return "binarydata";
    default: return nullptr;
    }
}

// Whether the whole tag header at `at` is present (short form 2 bytes, long form 6).
bool headerFits(const std::vector<uint8_t>& movie, int32_t at)
{
    const size_t left = movie.size() - size_t(at);
    return left >= 6 || (left >= 2 && (movie[size_t(at)] & 0x3F) != 0x3F);
}

void appendLine(std::string& report, const char* format, ...) __attribute__((format(printf, 2, 3)));

void appendLine(std::string& report, const char* format, ...)
{
    char line[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    report += line;
    report += '\n';
}

} // namespace

bool MovieInspector::expand(const std::vector<uint8_t>& movie, std::vector<uint8_t>& expanded, std::string& error)
{
    if (movie.size() < 8 || movie[1] != 'W' || movie[2] != 'S') {
        error = "not a movie";
        return false;
    }
    const uint32_t declared = uint32_t(movie[4]) | uint32_t(movie[5]) << 8 | uint32_t(movie[6]) << 16 | uint32_t(movie[7]) << 24;
    if (movie[0] == 'F') {
        expanded = movie;
        return true;
    }
    if (declared <= 8 || declared > 0x7FFFFFFF) {
        error = "bad declared length";
        return false;
    }
    const auto kind = movie[0] == 'C' ? display::MovieDecompressor::Zlib : display::MovieDecompressor::Lzma;
    if (movie[0] != 'C' && movie[0] != 'Z') {
        error = "unknown signature";
        return false;
    }
    display::MovieDecompressor decompressor(kind, declared - 8);
    expanded.assign(movie.begin(), movie.begin() + 8);
    expanded.resize(std::min<size_t>(declared, 1 << 16));
    VectorOutput output(expanded, declared);
    size_t consumed = 0;
    const bool ok = kind == display::MovieDecompressor::Zlib
        ? decompressor.inflateStep(movie.data() + 8, movie.size() - 8, output, consumed)
        : decompressor.lzmaStep(movie.data() + 8, movie.size() - 8, output);
    expanded.resize(output.used());
    expanded[0] = 'F';
    if (!ok) {
        error = "decompression failed";
        return false;
    }
    if (expanded.size() < declared) {
        error = "the compressed data ends " + std::to_string(declared - expanded.size()) + " bytes short of the declared length";
        return false;
    }
    return true;
}

bool MovieInspector::inspect(const std::vector<uint8_t>& movie, std::string& report)
{
    std::vector<uint8_t> expanded;
    std::string error;
    if (!expand(movie, expanded, error)) {
        report = "error: " + error + "\n";
        return false;
    }
    display::SwfReader reader;
    reader.init(expanded.data(), 8, int32_t(expanded.size()));
    const display::SRECT stage = reader.readRect();
    const uint16_t rate = reader.readU16();
    const uint16_t frames = reader.readU16();
    if (reader.error() || reader.position() > int32_t(expanded.size())) {
        report = "error: the header is cut short\n";
        return false;
    }
    appendLine(report, "header %c%c%c version %d length %u stage %d %d %d %d rate %.2f frames %u", movie[0], movie[1],
               movie[2], movie[3], unsigned(expanded.size()), stage.xmin, stage.xmax, stage.ymin, stage.ymax, rate / 256.0,
               frames);
    MovieInspector inspector(expanded, report, movie[3]);
    return inspector.tags(reader, int32_t(expanded.size()), "");
}

bool MovieInspector::tags(display::SwfReader& reader, int32_t limit, const std::string& indent)
{
    int frame = 0;
    for (;;) {
        int32_t length = 0;
        const int code = reader.readTagHeader(limit, &length);
        if (code == display::SwfReader::tagIncomplete && reader.position() == limit) {
            appendLine(report_, "%send of data without an End tag", indent.c_str());
            return true;
        }
        if (code == display::SwfReader::tagIncomplete) {
            appendLine(report_, "error: %s at %d",
                       headerFits(movie_, reader.tagStart()) ? "tag body runs past the end of the data" : "truncated tag header",
                       reader.tagStart());
            return false;
        }
        if (code < 0 || reader.error()) {
            appendLine(report_, "error: malformed tag header at %d", reader.position());
            return false;
        }
        const int32_t end = reader.end();
        appendLine(report_, "%stag %d %d", indent.c_str(), code, length);
        if (!tag(reader, code, frame, indent + "  ")) {
            appendLine(report_, "error: tag %d at %d does not decode", code, reader.tagStart());
            return false;
        }
        if (code == 1)
            ++frame;
        reader.setPosition(end);
        reader.setEnd(limit);
        if (code == 0)
            return true;
    }
}

void MovieInspector::line(const std::string& indent, const std::string& text)
{
    report_ += indent + text + "\n";
}

std::string MovieInspector::quoted(const char* text)
{
    std::string out = "\"";
    for (const char* c = text ? text : ""; *c; ++c) {
        if (*c == '"' || *c == '\\')
            out += '\\';
        out += *c == '\n' ? std::string("\\n") : std::string(1, *c);
    }
    return out + "\"";
}

bool MovieInspector::tag(display::SwfReader& reader, int code, int frame, const std::string& indent)
{
    const int32_t end = reader.end();
    // Bytes from the position to the tag's end, then those bytes.
    auto restHex = [&]() {
        const std::string count = std::to_string(end - reader.position());
        return count + " " + hexText(reader, end);
    };
    auto rest = [&]() { return std::to_string(end - reader.position()); };
    auto ok = [&]() { return !reader.error() && reader.position() <= end; };
    const char* kind = kindOfTag(code);
    uint16_t id = 0;
    if (kind) {
        if (end - reader.position() < 2)
            return false;
        id = reader.readU16();
        line(indent.substr(2), "character " + std::to_string(id) + " " + kind);
    }
    switch (code) {
    case 1:
        line(indent, "frame " + std::to_string(frame));
        return true;
    case 2: case 22: case 32: case 83: {
        const int version = code == 2 ? 1 : code == 22 ? 2 : code == 32 ? 3 : 4;
        line(indent, "version " + std::to_string(version) + " bounds " + rectText(reader.readRect()));
        if (version == 4) {
            line(indent, "edgebounds " + rectText(reader.readRect()));
            line(indent, "flags " + std::to_string(reader.readU8()));
        }
        // Records that do not decode are noted; the tags around them still print.
        ShapePrinter printer(report_, indent, version);
        if (!printer.shapeWithStyles(reader) || !ok()) {
            reader.clearError();
            line(indent, "malformed records");
        }
        return true;
    }
    case 4: case 26: case 70: case 94:
        return placement(reader, code, indent) && ok();
    case 5: {
        const uint16_t character = reader.readU16();
        line(indent, "remove1 " + std::to_string(character) + " " + std::to_string(reader.readU16()));
        return ok();
    }
    case 28:
        line(indent, "remove " + std::to_string(reader.readU16()));
        return ok();
    case 9:
        line(indent, "background " + ShapePrinter::colorText(reader.readColor(false), false));
        return ok();
    case 12:
        line(indent, "actions " + rest());
        return true;
    case 39: {
        const uint16_t spriteFrames = reader.readU16();
        line(indent, "frames " + std::to_string(spriteFrames));
        if (spriteNesting_ == kMaxSpriteNesting) {
            appendLine(report_, "error: sprites nested deeper than %d", kMaxSpriteNesting);
            return false;
        }
        display::SwfReader sprite;
        sprite.initFrom(reader, reader.position(), end);
        ++spriteNesting_;
        const bool read = tags(sprite, end, indent);
        --spriteNesting_;
        return read;
    }
    case 43: {
        const char* label = reader.readString();
        if (!label)
            return false;
        appendLine(report_, "%slabel %d %s%s", indent.c_str(), frame, label, reader.position() < end ? " anchor" : "");
        return true;
    }
    case 56: case 57: case 71: case 76: {
        if (code == 57 || code == 71) {
            const char* url = reader.readString();
            if (code == 71)
                reader.readU16();
            line(indent, std::string("url ") + quoted(url));
        }
        const int count = reader.readU16();
        static const char* const names[] = {"export", "import", "symbol"};
        const char* name = names[code == 56 ? 0 : code == 76 ? 2 : 1];
        for (int i = 0; i < count && ok(); ++i) {
            const uint16_t character = reader.readU16();
            const char* text = reader.readString();
            if (!text)
                return false;
            line(indent, std::string(name) + " " + std::to_string(character) + " " + quoted(text));
        }
        return ok();
    }
    case 59: {
        const uint16_t sprite = reader.readU16();
        line(indent, "initaction " + std::to_string(sprite) + " bytes " + rest());
        return ok();
    }
    case 65: {
        const uint16_t recursion = reader.readU16();
        line(indent, "scriptlimits " + std::to_string(recursion) + " " + std::to_string(reader.readU16()));
        return ok();
    }
    case 69: {
        const uint32_t flags = reader.readU32();
        appendLine(report_, "%sattributes 0x%x", indent.c_str(), flags);
        return ok();
    }
    case 72: case 82: {
        if (code == 82) {
            const uint32_t flags = reader.readU32();
            const char* name = reader.readString();
            if (!name)
                return false;
            line(indent, "flags " + std::to_string(flags) + " name " + quoted(name));
        }
        line(indent, "block " + restHex());
        return ok();
    }
    case 77:
        line(indent, "metadata " + quoted(reader.readString()));
        return ok();
    case 86:
        return scenes(reader, indent);
    case 87:
        reader.readU32();
        line(indent, "bytes " + restHex());
        return ok();
    case 48: case 75:
        return font(reader, indent);
    case 91: {
        const uint8_t flags = reader.readU8();
        const char* name = reader.readString();
        if (!name)
            return false;
        line(indent, "flags " + std::to_string(flags) + " name " + quoted(name) + " data " + rest());
        return true;
    }
    case 11: case 33:
        return staticText(reader, code, indent);
    case 37:
        return editText(reader, indent);
    case 7: case 34:
        return button(reader, code, indent);
    case 46: case 84: {
        const std::string start = rectText(reader.readRect());
        line(indent, "version " + std::to_string(code == 84 ? 2 : 1) + " startbounds " + start + " endbounds "
                         + rectText(reader.readRect()));
        if (code == 84) {
            const std::string startEdges = rectText(reader.readRect());
            line(indent, "startedgebounds " + startEdges + " endedgebounds " + rectText(reader.readRect()));
            line(indent, "flags " + std::to_string(reader.readU8()));
        }
        const uint32_t offset = reader.readU32();
        const int32_t endEdges = reader.position() + int32_t(offset);
        ShapePrinter printer(report_, indent, code == 84 ? 2 : 1);
        if (offset > uint32_t(end - reader.position()) || !printer.morphStylesAndStart(reader) || reader.position() != endEdges)
            return false;
        line(indent, "endedges");
        return printer.shape(reader) && ok();
    }
    case 23: {
        const uint16_t button = reader.readU16();
        line(indent, "buttoncxform " + std::to_string(button) + " " + cxformText(reader, false));
        return ok();
    }
    case 17: {
        std::string text = "buttonsound " + std::to_string(reader.readU16());
        for (int i = 0; i < 4 && ok(); ++i) {
            const uint16_t sound = reader.readU16();
            text += " " + (sound ? std::to_string(sound) + soundInfoText(reader) : std::string("-"));
        }
        line(indent, text);
        return ok();
    }
    case 14: {
        const uint8_t format = reader.readU8();
        const uint32_t samples = reader.readU32();
        line(indent, "format " + std::to_string(format >> 4) + " rate " + std::to_string(format >> 2 & 3) + " bits "
                         + std::to_string(format & 2 ? 16 : 8) + " channels " + std::to_string((format & 1) + 1) + " samples "
                         + std::to_string(samples) + " data " + rest());
        return ok();
    }
    case 18: case 45: {
        reader.readU8();
        const uint8_t format = reader.readU8();
        const uint16_t perBlock = reader.readU16();
        std::string text = "streamhead " + std::to_string(format >> 4) + " " + std::to_string(format >> 2 & 3) + " "
            + std::to_string(format & 2 ? 16 : 8) + " " + std::to_string((format & 1) + 1) + " " + std::to_string(perBlock);
        mp3Stream_ = format >> 4 == 2;
        if (mp3Stream_ && end - reader.position() >= 2)
            text += " latency " + std::to_string(int16_t(reader.readU16()));
        line(indent, text);
        return ok();
    }
    case 19:
        if (mp3Stream_ && end - reader.position() >= 4) {
            const uint16_t samples = reader.readU16();
            const int16_t seek = int16_t(reader.readU16());
            line(indent, "streamblock samples " + std::to_string(samples) + " seek " + std::to_string(seek) + " data "
                             + std::to_string(end - reader.position()));
            return true;
        }
        line(indent, "streamblock " + rest());
        return true;
    case 15: {
        const uint16_t sound = reader.readU16();
        line(indent, "startsound " + std::to_string(sound) + soundInfoText(reader));
        return ok();
    }
    case 8:
        line(indent, "jpegtables " + rest());
        return true;
    case 6: case 21:
        line(indent, "jpeg " + rest());
        return true;
    case 20: case 36: {
        const uint8_t format = reader.readU8();
        const uint16_t width = reader.readU16();
        const uint16_t height = reader.readU16();
        std::string text = "lossless " + std::string(code == 20 ? "1" : "2") + " format " + std::to_string(format) + " size "
            + std::to_string(width) + " " + std::to_string(height);
        if (format <= 3)
            text += " colors " + std::to_string(reader.readU8() + 1);
        line(indent, text + " zlib " + rest());
        return ok();
    }
    case 60: {
        const uint16_t frames = reader.readU16();
        const uint16_t width = reader.readU16();
        const uint16_t height = reader.readU16();
        const uint8_t flags = reader.readU8();
        const uint8_t codec = reader.readU8();
        line(indent, "videostream frames " + std::to_string(frames) + " size " + std::to_string(width) + " " + std::to_string(height)
                         + " codec " + std::to_string(codec) + (flags & 1 ? " smoothing" : "") + " deblock "
                         + std::to_string(flags >> 1 & 7));
        return ok();
    }
    case 61: {
        const uint16_t stream = reader.readU16();
        const uint16_t index = reader.readU16();
        line(indent, "videoframe " + std::to_string(stream) + " " + std::to_string(index) + " data " + rest());
        return ok();
    }
    case 35: case 90: {
        const uint32_t length = reader.readU32();
        const std::string deblock = code == 90 ? " deblock " + std::to_string(reader.readU16()) : "";
        if (length > uint32_t(end - reader.position()))
            return false;
        line(indent, "jpeg " + std::to_string(length) + deblock + " alpha " + std::to_string(end - reader.position() - int32_t(length)));
        return ok();
    }
    default:
        return true;
    }
}

bool MovieInspector::scenes(display::SwfReader& reader, const std::string& indent)
{
    const int32_t end = reader.end();
    for (const char* kind : {"scene", "label"}) {
        const uint32_t count = reader.readEncodedU32();
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t number = reader.readEncodedU32();
            const char* name = reader.readString();
            if (!name || reader.position() > end)
                return false;
            line(indent, std::string(kind) + " " + std::to_string(number) + " " + name);
        }
    }
    return !reader.error() && reader.position() <= end;
}

bool MovieInspector::placement(display::SwfReader& reader, int code, const std::string& indent)
{
    const int32_t end = reader.end();
    std::string text;
    if (code == 4) {
        const uint16_t character = reader.readU16();
        const uint16_t depth = reader.readU16();
        text = "place1 " + std::to_string(character) + " " + std::to_string(depth) + " " + ShapePrinter::matrixText(reader);
        if (reader.position() < end)
            text += " " + cxformText(reader, false);
        line(indent, text);
        return true;
    }
    uint32_t flags = reader.readU8();
    if (code != 26)
        flags |= uint32_t(reader.readU8()) << 8;
    text = std::string(flags & 1 ? (flags & 2 ? "replace" : "modify") : "place") + " form "
        + std::to_string(code == 26 ? 2 : code == 70 ? 3 : 4) + " depth " + std::to_string(reader.readU16());
    if (flags & 0x800)
        text += std::string(" class ") + quoted(reader.readString());
    if (flags & 0x1000)
        text += " image";
    if (flags & 0x02)
        text += " character " + std::to_string(reader.readU16());
    if (flags & 0x04)
        text += " " + ShapePrinter::matrixText(reader);
    if (flags & 0x08)
        text += " " + cxformText(reader, true);
    if (flags & 0x10)
        text += " ratio " + std::to_string(reader.readU16());
    if (flags & 0x20)
        text += " name " + quoted(reader.readString());
    if (flags & 0x40)
        text += " clipdepth " + std::to_string(reader.readU16());
    if (flags & 0x100) {
        const int32_t length = filterListLength(reader, end);
        if (length < 0)
            return false;
        const int32_t listEnd = reader.position() + length;
        const size_t count = reader.readU8();
        size_t at = size_t(reader.position());
        std::string filters;
        for (size_t i = 0; i < count; ++i) {
            std::string filter;
            if (!FilterRecords::print(reader.data(), size_t(listEnd), at, filter))
                return false;
            filters += " filter " + filter;
        }
        text += count ? filters : " filters 00";
        while (reader.position() < listEnd)
            reader.readU8();
    }
    if (flags & 0x200)
        text += " blend " + std::to_string(reader.readU8());
    if (flags & 0x400)
        text += " cache " + std::to_string(reader.readU8());
    if (flags & 0x2000)
        text += " visible " + std::to_string(reader.readU8());
    if (flags & 0x4000) {
        text += " opaque " + ShapePrinter::colorText(reader.readColor(true), true);
    }
    if (flags & 0x80) {
        const bool wide = version_ >= 6;
        auto events = [&]() { return wide ? reader.readU32() : reader.readU16(); };
        reader.readU16();
        events();
        while (reader.position() < end && !reader.error()) {
            const uint32_t kinds = events();
            if (!kinds)
                break;
            const uint32_t size = reader.readU32();
            if (int64_t(size) > end - reader.position())
                return false;
            const std::string names = ClipEventNames::text(kinds);
            const int32_t actionsEnd = reader.position() + int32_t(size);
            if (names.empty()) {
                text += " clipaction " + std::to_string(kinds) + " " + hexText(reader, actionsEnd);
                continue;
            }
            text += " clipaction " + names;
            if ((kinds & ClipEventNames::keyPress) && size > 0)
                text += " key " + std::to_string(reader.readU8());
            text += " " + hexText(reader, actionsEnd);
        }
    }
    if (code == 94 && reader.position() < end)
        text += " metadata " + hexText(reader, end);
    line(indent, text);
    return true;
}

bool MovieInspector::font(display::SwfReader& reader, const std::string& indent)
{
    const int32_t end = reader.end();
    const uint8_t flags = reader.readU8();
    const uint8_t language = reader.readU8();
    std::string name(reader.readU8(), '\0');
    if (reader.readBytes(name.data(), int32_t(name.size())) != int32_t(name.size()))
        return false;
    const uint16_t count = reader.readU16();
    line(indent, "flags " + std::to_string(flags) + " language " + std::to_string(language) + " name " + quoted(name.c_str())
                     + " glyphs " + std::to_string(count) + ((flags & 0x08) ? " wide offsets" : ""));
    const int32_t table = reader.position();
    const bool wideOffsets = flags & 0x08;
    if (!reader.checkOffsetTable(count + 1, wideOffsets))
        return false;
    std::vector<uint32_t> offsets;
    for (int i = 0; i <= count; ++i)
        offsets.push_back(wideOffsets ? reader.readU32() : reader.readU16());
    std::vector<uint16_t> codes;
    reader.setPosition(table + int32_t(offsets[count]));
    for (int i = 0; i < count; ++i)
        codes.push_back((flags & 0x04) ? reader.readU16() : reader.readU8());
    std::vector<int16_t> advances(count, 0);
    std::vector<display::SRECT> bounds(count);
    const int32_t layout = reader.position();
    if (flags & 0x80) {
        const uint16_t ascent = reader.readU16();
        const uint16_t descent = reader.readU16();
        const int16_t leading = int16_t(reader.readU16());
        line(indent, "layout " + std::to_string(ascent) + " " + std::to_string(descent) + " " + std::to_string(leading));
        for (int16_t& advance : advances)
            advance = int16_t(reader.readU16());
        for (display::SRECT& box : bounds)
            box = reader.readRect();
    }
    const int32_t kerning = reader.position();
    for (int i = 0; i < count && !reader.error(); ++i) {
        std::string text = "glyph " + std::to_string(codes[size_t(i)]) + " advance " + std::to_string(advances[size_t(i)]);
        if (flags & 0x80)
            text += " bounds " + rectText(bounds[size_t(i)]);
        line(indent, text);
        reader.setPosition(table + int32_t(offsets[size_t(i)]));
        reader.setEnd(table + int32_t(offsets[size_t(i) + 1]));
        ShapePrinter printer(report_, indent + "  ", 1);
        if (!printer.shape(reader))
            return false;
        reader.setEnd(end);
    }
    reader.setPosition(kerning);
    if ((flags & 0x80) && kerning > layout) {
        const uint16_t pairs = reader.readU16();
        for (int i = 0; i < pairs && ok(reader, end); ++i) {
            const uint32_t first = (flags & 0x04) ? reader.readU16() : reader.readU8();
            const uint32_t second = (flags & 0x04) ? reader.readU16() : reader.readU8();
            line(indent, "kerning " + std::to_string(first) + " " + std::to_string(second) + " "
                             + std::to_string(int16_t(reader.readU16())));
        }
    }
    return ok(reader, end);
}

bool MovieInspector::staticText(display::SwfReader& reader, int code, const std::string& indent)
{
    const int32_t end = reader.end();
    const std::string bounds = rectText(reader.readRect());
    line(indent, "bounds " + bounds + " " + ShapePrinter::matrixText(reader));
    const int glyphBits = reader.readU8();
    const int advanceBits = reader.readU8();
    while (ok(reader, end)) {
        const uint8_t flags = reader.readU8();
        if (!flags)
            return ok(reader, end);
        std::string text = "run";
        if (flags & 0x08)
            text += " font " + std::to_string(reader.readU16());
        if (flags & 0x04)
            text += " color " + ShapePrinter::colorText(reader.readColor(code == 33), code == 33);
        if (flags & 0x01)
            text += " x " + std::to_string(int16_t(reader.readU16()));
        if (flags & 0x02)
            text += " y " + std::to_string(int16_t(reader.readU16()));
        if (flags & 0x08)
            text += " height " + std::to_string(reader.readU16());
        const int glyphs = reader.readU8();
        text += " glyphs";
        reader.resetBits();
        for (int i = 0; i < glyphs; ++i) {
            const uint32_t index = reader.getBits(glyphBits);
            text += " " + std::to_string(index) + ":" + std::to_string(reader.getSBits(advanceBits));
        }
        reader.syncBits();
        line(indent, text);
    }
    return false;
}

bool MovieInspector::editText(display::SwfReader& reader, const std::string& indent)
{
    const int32_t end = reader.end();
    std::string text = "bounds " + rectText(reader.readRect());
    const uint8_t low = reader.readU8();
    const uint16_t flags = uint16_t(low | reader.readU8() << 8);
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%04x", flags);
    text += std::string(" flags ") + hex;
    if (flags & 0x01)
        text += " font " + std::to_string(reader.readU16());
    if (flags & 0x8000)
        text += " fontclass " + quoted(reader.readString());
    if (flags & 0x8001)
        text += " height " + std::to_string(reader.readU16());
    if (flags & 0x04)
        text += " color " + ShapePrinter::colorText(reader.readColor(true), true);
    if (flags & 0x02)
        text += " maxlength " + std::to_string(reader.readU16());
    if (flags & 0x2000) {
        text += " layout " + std::to_string(reader.readU8());
        for (int i = 0; i < 4; ++i)
            text += " " + std::to_string(i == 3 ? int16_t(reader.readU16()) : reader.readU16());
    }
    text += " variable " + quoted(reader.readString());
    if (flags & 0x80)
        text += " text " + quoted(reader.readString());
    line(indent, text);
    return ok(reader, end);
}

bool MovieInspector::button(display::SwfReader& reader, int code, const std::string& indent)
{
    const int32_t end = reader.end();
    int32_t actions = 0;
    if (code == 34) {
        const uint8_t menu = reader.readU8();
        const int32_t field = reader.position();
        const uint16_t offset = reader.readU16();
        actions = offset ? field + offset : 0;
        line(indent, "menu " + std::to_string(menu));
    }
    for (;;) {
        const uint8_t flags = reader.readU8();
        if (!flags || !ok(reader, end))
            break;
        const uint16_t character = reader.readU16();
        const uint16_t depth = reader.readU16();
        std::string text = "state " + std::to_string(flags & 0x0F) + " character " + std::to_string(character) + " depth "
            + std::to_string(depth) + " " + ShapePrinter::matrixText(reader);
        if (code == 34)
            text += " " + cxformText(reader, true);
        if (flags & 0x10) {
            // A filter list's length is known only to its decoder: the rest is not printed.
            line(indent, text + " filters");
            return true;
        }
        if (flags & 0x20)
            text += " blend " + std::to_string(reader.readU8());
        line(indent, text);
    }
    if (code == 7) {
        line(indent, "actions " + hexText(reader, end));
        return ok(reader, end);
    }
    if (actions) {
        reader.setPosition(actions);
        for (;;) {
            const int32_t start = reader.position();
            const uint16_t size = reader.readU16();
            const uint16_t conditions = reader.readU16();
            const int32_t stop = size ? start + size : end;
            if (stop > end || stop < reader.position())
                return false;
            line(indent, "action " + std::to_string(conditions) + " " + hexText(reader, stop));
            if (!size || !ok(reader, end))
                break;
        }
    }
    return ok(reader, end);
}

std::string MovieInspector::soundInfoText(display::SwfReader& reader)
{
    const uint8_t flags = reader.readU8();
    std::string text = flags & 0x20 ? " stop" : "";
    if (flags & 0x10)
        text += " nomultiple";
    if (flags & 0x01)
        text += " in " + std::to_string(reader.readU32());
    if (flags & 0x02)
        text += " out " + std::to_string(reader.readU32());
    if (flags & 0x04)
        text += " loops " + std::to_string(reader.readU16());
    if (flags & 0x08) {
        const int points = reader.readU8();
        for (int i = 0; i < points; ++i)
            text += " envelope " + hexText(reader, reader.position() + 8);
    }
    return text;
}

bool MovieInspector::ok(const display::SwfReader& reader, int32_t end)
{
    return !reader.error() && reader.position() <= end;
}

int32_t MovieInspector::filterListLength(const display::SwfReader& reader, int32_t end)
{
    // Bytes after each filter's id byte; gradient filters and convolutions add their tables.
    static constexpr int32_t fixedSizes[8] = {23, 9, 15, 27, 19, 15, 80, 19};
    const uint8_t* data = reader.data();
    int32_t at = reader.position();
    if (at >= end)
        return -1;
    const int count = data[at++];
    for (int i = 0; i < count; ++i) {
        if (at >= end)
            return -1;
        const int id = data[at++];
        if (id > 7)
            return -1;
        int32_t size = fixedSizes[id];
        if ((id == 4 || id == 7) && at < end)
            size += 1 + 5 * data[at];
        if (id == 5 && at + 1 < end)
            size += 4 * data[at] * data[at + 1];
        at += size;
    }
    return at <= end ? at - reader.position() : -1;
}

std::string MovieInspector::rectText(const display::SRECT& rect)
{
    return std::to_string(rect.xmin) + " " + std::to_string(rect.xmax) + " " + std::to_string(rect.ymin) + " "
        + std::to_string(rect.ymax);
}

std::string MovieInspector::cxformText(display::SwfReader& reader, bool alpha)
{
    const display::ColorTransform cx = reader.readColorTransform(alpha);
    // Stored alpha first; printed red, green, blue, alpha.
    std::string text = "cxform";
    for (const int16_t* values : {cx.multiplier, cx.offset}) {
        for (int slot : {1, 2, 3, 0})
            text += " " + std::to_string(values[slot]);
    }
    return text;
}

std::string MovieInspector::hexText(display::SwfReader& reader, int32_t end)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    while (reader.position() < end && !reader.error()) {
        const uint8_t byte = reader.readU8();
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

} // namespace tools
