#include "tools/moviewriter/MovieDescription.h"

#include "tools/moviewriter/DescriptionError.h"
#include "tools/moviewriter/TagBody.h"

#include <algorithm>

namespace tools {

namespace {

std::vector<uint32_t> codePoints(const std::string& text)
{
    std::vector<uint32_t> codes;
    for (size_t i = 0; i < text.size();) {
        const uint8_t lead = uint8_t(text[i]);
        const int length = lead < 0x80 ? 1 : lead >> 5 == 6 ? 2 : lead >> 4 == 14 ? 3 : lead >> 3 == 30 ? 4 : 0;
        if (!length || i + size_t(length) > text.size())
            throw DescriptionError("text is not UTF-8");
        uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length; ++k)
            code = code << 6 | (uint8_t(text[i + size_t(k)]) & 0x3F);
        codes.push_back(code);
        i += size_t(length);
    }
    return codes;
}

} // namespace

// text NAME [version 1|2] [bounds XMIN XMAX YMIN YMAX] [matrix A B C D TX TY], then "run" lines and "end".
bool MovieDescription::textCommand(const std::string& command, DescriptionLine& words)
{
    if (command == "edittext") {
        editText(words);
        return true;
    }
    if (command != "text")
        return false;
    text_ = std::make_unique<StaticText>();
    text_->id = defineSymbol(words.word("text"));
    while (!words.atEnd()) {
        const std::string option = words.word("text option");
        if (option == "version") {
            text_->version = int(words.integer("text version", 1, 2));
        } else if (option == "bounds") {
            text_->hasBounds = true;
            for (int32_t& value : text_->bounds)
                value = words.twips("bound");
        } else if (option == "matrix") {
            text_->matrix = words.matrix();
        } else {
            throw DescriptionError("unknown text option \"" + option + "\"");
        }
    }
    return true;
}

// run FONT HEIGHT [color COLOR] [x X] [y Y] "TEXT": glyphs of the font with its advances at that height.
void MovieDescription::textLine(const std::string& command, DescriptionLine& words)
{
    StaticText& text = *text_;
    if (command == "end") {
        words.finish();
        writeStaticText();
        return;
    }
    if (command != "run")
        throw DescriptionError("unknown text line \"" + command + "\"");
    StaticText::Run run;
    run.font = symbol(words.word("font"));
    const auto font = fonts_.find(run.font);
    if (font == fonts_.end())
        throw DescriptionError("\"" + std::to_string(run.font) + "\" is not a font with glyphs");
    run.height = int32_t(words.integer("text height", 0, 65535));
    while (words.peek() && (*words.peek() == "color" || *words.peek() == "x" || *words.peek() == "y")) {
        const std::string option = words.word("run option");
        if (option == "color")
            run.color = words.color("text colour"), run.hasColor = true;
        else if (option == "x")
            run.x = int32_t(words.integer("x", -32768, 32767)), run.hasX = true;
        else
            run.y = int32_t(words.integer("y", -32768, 32767)), run.hasY = true;
    }
    if (text.version == 1 && run.hasColor && run.color >> 24 != 0xFF)
        throw DescriptionError("colours with alpha need text version 2");
    for (uint32_t code : codePoints(words.word("text"))) {
        int index = 0;
        int32_t advance = 0;
        if (code > 0xFFFF || !font->second->findGlyph(uint16_t(code), index, advance))
            throw DescriptionError("the font has no glyph for code " + std::to_string(code));
        run.glyphs.emplace_back(index, int32_t((int64_t(advance) * run.height + font->second->emSquare() / 2) / font->second->emSquare()));
    }
    if (run.glyphs.size() > 255)
        throw DescriptionError("a run holds at most 255 glyphs");
    text.runs.push_back(std::move(run));
    words.finish();
}

void MovieDescription::writeStaticText()
{
    std::unique_ptr<StaticText> text = std::move(text_);
    int glyphBits = 0;
    int advanceBits = 0;
    int32_t x = 0, y = 0, box[4] = {0, 0, 0, 0};
    bool first = true;
    for (const StaticText::Run& run : text->runs) {
        x = run.hasX ? run.x : x;
        y = run.hasY ? run.y : y;
        for (const auto& [index, advance] : run.glyphs) {
            glyphBits = std::max(glyphBits, ShapeBuilder::indexBits(size_t(index)));
            advanceBits = std::max(advanceBits, TagBody::signedBitCount(advance));
        }
        int32_t width = 0;
        for (const auto& glyph : run.glyphs)
            width += glyph.second;
        const int32_t runBox[4] = {x, x + width, y - run.height, y + run.height / 4};
        for (int i = 0; i < 4; ++i)
            box[i] = first ? runBox[i] : (i % 2 ? std::max(box[i], runBox[i]) : std::min(box[i], runBox[i]));
        first = false;
        x += width;
    }
    const int32_t* bounds = text->hasBounds ? text->bounds : box;
    TagBody body;
    body.u16(text->id).rect(bounds[0], bounds[1], bounds[2], bounds[3]).matrix(text->matrix);
    body.u8(uint32_t(glyphBits)).u8(uint32_t(advanceBits));
    for (const StaticText::Run& run : text->runs) {
        body.u8(0x80 | 0x08 | (run.hasColor ? 0x04 : 0) | (run.hasY ? 0x02 : 0) | (run.hasX ? 0x01 : 0));
        body.u16(run.font);
        if (run.hasColor)
            body.color(run.color, text->version == 2);
        if (run.hasX)
            body.u16(uint32_t(run.x));
        if (run.hasY)
            body.u16(uint32_t(run.y));
        body.u16(uint32_t(run.height)).u8(uint32_t(run.glyphs.size()));
        for (const auto& [index, advance] : run.glyphs)
            body.bits(uint32_t(index), glyphBits).signedBits(advance, advanceBits);
        body.flushBits();
    }
    body.u8(0);
    definition(text->version == 2 ? 33 : 11, body);
}

// edittext NAME bounds XMIN XMAX YMIN YMAX [font FONT|fontclass NAME] [height H] [color COLOR] [maxlength N]
//   [layout ALIGN LEFT RIGHT INDENT LEADING] [wordwrap] [multiline] [password] [readonly] [autosize]
//   [noselect] [border] [wasstatic] [html] [outlines] [variable NAME] [text TEXT]
void MovieDescription::editText(DescriptionLine& words)
{
    static constexpr struct {
        const char* name;
        uint16_t flag;
    } switches[] = {{"wordwrap", 0x40},   {"multiline", 0x20}, {"password", 0x10}, {"readonly", 0x08},
                    {"autosize", 0x4000}, {"noselect", 0x1000}, {"border", 0x0800}, {"wasstatic", 0x0400},
                    {"html", 0x0200},     {"outlines", 0x0100}};
    const uint16_t id = defineSymbol(words.word("edit text"));
    if (!words.accept("bounds"))
        throw DescriptionError("missing \"bounds\"");
    int32_t bounds[4];
    for (int32_t& value : bounds)
        value = words.twips("bound");
    uint16_t flags = 0;
    uint16_t font = 0, height = 0, maxLength = 0;
    std::string fontClass, variable, initial;
    uint32_t color = 0;
    int32_t layout[5] = {};
    while (!words.atEnd()) {
        const std::string option = words.word("edit text option");
        bool known = false;
        for (const auto& entry : switches) {
            if (option == entry.name)
                flags |= entry.flag, known = true;
        }
        if (known)
            continue;
        if (option == "font") {
            font = symbol(words.word("font"));
            flags |= 0x01;
        } else if (option == "fontclass") {
            fontClass = words.word("font class");
            flags |= 0x8000;
        } else if (option == "height") {
            height = uint16_t(words.integer("font height", 0, 65535));
        } else if (option == "color") {
            color = words.color("text colour");
            flags |= 0x04;
        } else if (option == "maxlength") {
            maxLength = uint16_t(words.integer("maximum length", 0, 65535));
            flags |= 0x02;
        } else if (option == "layout") {
            layout[0] = int32_t(words.integer("align", 0, 255));
            layout[1] = int32_t(words.integer("left margin", 0, 65535));
            layout[2] = int32_t(words.integer("right margin", 0, 65535));
            layout[3] = int32_t(words.integer("indent", 0, 65535));
            layout[4] = int32_t(words.integer("leading", -32768, 32767));
            flags |= 0x2000;
        } else if (option == "variable") {
            variable = words.word("variable name");
        } else if (option == "text") {
            initial = words.word("initial text");
            flags |= 0x80;
        } else {
            throw DescriptionError("unknown edit text option \"" + option + "\"");
        }
    }
    if ((flags & 0x01) && (flags & 0x8000))
        throw DescriptionError("an edit text names a font or a font class, not both");
    TagBody body;
    body.u16(id).rect(bounds[0], bounds[1], bounds[2], bounds[3]).u8(flags).u8(flags >> 8);
    if (flags & 0x01)
        body.u16(font);
    if (flags & 0x8000)
        body.string(fontClass);
    if (flags & 0x8001)
        body.u16(height);
    if (flags & 0x04)
        body.color(color, true);
    if (flags & 0x02)
        body.u16(maxLength);
    if (flags & 0x2000) {
        body.u8(uint32_t(layout[0]));
        for (int i = 1; i < 5; ++i)
            body.u16(uint32_t(layout[i]));
    }
    body.string(variable);
    if (flags & 0x80)
        body.string(initial);
    definition(37, body);
}

} // namespace tools
