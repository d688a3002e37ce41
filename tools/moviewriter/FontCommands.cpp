#include "tools/moviewriter/MovieDescription.h"

#include "tools/moviewriter/DescriptionError.h"
#include "tools/moviewriter/TagBody.h"

#include <cstdio>
#include <sys/wait.h>

namespace tools {

namespace {

std::string shellQuoted(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

} // namespace

// font NAME [version 2|3|4] [name "Family"] [bold] [italic] [small] [ansi] [shiftjis] [language N] [data FILE]
bool MovieDescription::fontCommand(const std::string& command, DescriptionLine& words)
{
    if (command != "font")
        return false;
    const uint16_t id = defineSymbol(words.word("font"));
    int version = 3;
    std::string name;
    uint8_t style = 0;
    int language = 0;
    std::vector<uint8_t> data;
    bool hasData = false;
    while (!words.atEnd()) {
        const std::string option = words.word("font option");
        if (option == "version")
            version = int(words.integer("font version", 2, 4));
        else if (option == "name")
            name = words.word("font name");
        else if (option == "bold")
            style |= FontBuilder::bold;
        else if (option == "italic")
            style |= FontBuilder::italic;
        else if (option == "small")
            style |= FontBuilder::smallText;
        else if (option == "ansi")
            style |= FontBuilder::ansi;
        else if (option == "shiftjis")
            style |= FontBuilder::shiftJis;
        else if (option == "language")
            language = int(words.integer("language", 0, 255));
        else if (option == "data")
            data = readAsset(words.word("font file")), hasData = true;
        else
            throw DescriptionError("unknown font option \"" + option + "\"");
    }
    if (name.size() > 255)
        throw DescriptionError("font name is longer than 255 bytes");
    if (version == 4) {
        // DefineFont4 carries the font file whole; it has no glyph block.
        TagBody body;
        body.u16(id).u8((hasData ? 0x04 : 0) | (style & 0x03)).string(name).bytes(data);
        definition(91, body);
        return true;
    }
    if (hasData)
        throw DescriptionError("font data belongs to font version 4; versions 2 and 3 take \"outlines\" or glyphs");
    font_ = std::make_unique<FontBuilder>(version, name);
    font_->setStyle(style);
    font_->setLanguage(uint8_t(language));
    fontId_ = id;
    return true;
}

void MovieDescription::fontLine(const std::string& command, DescriptionLine& words)
{
    FontBuilder& font = *font_;
    const int32_t em = font.emSquare();
    if (command == "end") {
        words.finish();
        if (!font.finish())
            throw DescriptionError("a glyph code repeats in the font");
        TagBody body;
        body.u16(fontId_).bytes(font.body().data());
        definition(font.version() == 3 ? 75 : 48, body);
        fonts_[fontId_] = std::move(font_);
        return;
    }
    if (command == "outlines") {
        const std::string path = words.word("font file");
        const std::string characters = words.word("characters");
        words.finish();
        readAsset(path);
        const std::string full = path[0] == '/' ? path : baseDirectory_ + "/" + path;
        const std::string run = std::string(MOVIEWRITER_PYTHON) + " " + shellQuoted(MOVIEWRITER_FONT_SCRIPT) + " "
            + shellQuoted(full) + " " + std::to_string(em) + " " + shellQuoted(characters) + " 2>/dev/null";
        std::FILE* pipe = popen(run.c_str(), "r");
        if (!pipe)
            throw DescriptionError("cannot run the font outline reader");
        std::string output;
        char chunk[4096];
        size_t count;
        while ((count = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
            output.append(chunk, count);
        const int status = pclose(pipe);
        if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            throw DescriptionError("python3 with fonttools cannot read the outlines of \"" + path + "\"");
        size_t start = 0;
        while (start < output.size()) {
            size_t end = output.find('\n', start);
            end = end == std::string::npos ? output.size() : end;
            DescriptionLine generated(output.substr(start, end - start));
            start = end + 1;
            if (!generated.empty())
                fontLine(generated.word("command"), generated);
        }
        return;
    }
    if (command == "glyph") {
        const uint16_t code = uint16_t(words.integer("glyph code", 0, 65535));
        if (!words.accept("advance"))
            throw DescriptionError("missing \"advance\"");
        font.addGlyph(code, int32_t(words.integer("advance", -32768, 32767)));
        if (words.accept("bounds")) {
            FontBuilder::Glyph& glyph = font.lastGlyph();
            glyph.hasBounds = true;
            for (int32_t& value : glyph.bounds)
                value = int32_t(words.integer("glyph bound", -em * 32, em * 32));
        }
    } else if (command == "layout") {
        const int32_t ascent = int32_t(words.integer("ascent", 0, 65535));
        const int32_t descent = int32_t(words.integer("descent", 0, 65535));
        font.setLayout(ascent, descent, int32_t(words.integer("leading", -32768, 32767)));
    } else if (command == "kerning") {
        const uint16_t first = uint16_t(words.integer("code", 0, 65535));
        const uint16_t second = uint16_t(words.integer("code", 0, 65535));
        font.addKerning(first, second, int32_t(words.integer("kerning adjustment", -32768, 32767)));
    } else if (command == "move" || command == "line" || command == "curve") {
        if (!font.hasGlyphs())
            throw DescriptionError("contour outside a glyph");
        int32_t values[4] = {};
        const int count = command == "curve" ? 4 : 2;
        for (int i = 0; i < count; ++i)
            values[i] = int32_t(words.integer("coordinate", -65535, 65535));
        ShapeBuilder& outline = *font.lastGlyph().outline;
        if (command == "move")
            outline.moveTo(values[0], values[1]);
        else if (command == "line")
            outline.lineBy(values[0], values[1]);
        else
            outline.curveBy(values[0], values[1], values[2], values[3]);
    } else {
        throw DescriptionError("unknown font line \"" + command + "\"");
    }
    words.finish();
}

} // namespace tools
