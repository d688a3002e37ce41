#include "tools/movieinspect/MovieInspector.h"

#include "display/DecompressionOutput.h"
#include "display/MovieDecompressor.h"
#include "display/SwfReader.h"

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
    const int32_t limit = int32_t(expanded.size());
    int frame = 0;
    for (;;) {
        int32_t length = 0;
        const int code = reader.readTagHeader(limit, &length);
        if (code == display::SwfReader::tagIncomplete && reader.position() == limit) {
            appendLine(report, "end of data without an End tag");
            return true;
        }
        if (code == display::SwfReader::tagIncomplete) {
            appendLine(report, "error: %s at %d",
                       headerFits(expanded, reader.tagStart()) ? "tag body runs past the end of the data" : "truncated tag header",
                       reader.tagStart());
            return false;
        }
        if (code < 0 || reader.error()) {
            appendLine(report, "error: malformed tag header at %d", reader.position());
            return false;
        }
        const int32_t end = reader.end();
        appendLine(report, "tag %d %d", code, length);
        if (const char* kind = kindOfTag(code); kind && length >= 2)
            appendLine(report, "character %u %s", unsigned(reader.readU16()), kind);
        if (code == 43) {
            if (const char* label = reader.readStringFast())
                appendLine(report, "label %d %s", frame, label);
        }
        if (code == 86) {
            const uint32_t scenes = reader.readEncodedU32();
            for (uint32_t i = 0; i < scenes && reader.position() < end; ++i) {
                const uint32_t offset = reader.readEncodedU32();
                const char* name = reader.readStringFast();
                appendLine(report, "scene %u %s", offset, name ? name : "");
            }
            const uint32_t labels = reader.readEncodedU32();
            for (uint32_t i = 0; i < labels && reader.position() < end; ++i) {
                const uint32_t labelFrame = reader.readEncodedU32();
                const char* name = reader.readStringFast();
                appendLine(report, "label %u %s", labelFrame, name ? name : "");
            }
        }
        if (code == 1)
            ++frame;
        reader.setPosition(end);
        if (code == 0)
            return true;
    }
}

} // namespace tools
