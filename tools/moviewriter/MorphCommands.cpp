#include "tools/moviewriter/MovieDescription.h"

#include "tools/moviewriter/DescriptionError.h"
#include "tools/moviewriter/TagBody.h"

#include <algorithm>
#include <cmath>

namespace tools {

// morph NAME [version 1|2], then style lines, "startedges", edge lines, "endedges", edge lines, "end".
bool MovieDescription::morphCommand(const std::string& command, DescriptionLine& words)
{
    if (command != "morph")
        return false;
    morph_ = std::make_unique<Morph>();
    morph_->id = defineSymbol(words.word("morph shape"));
    if (words.accept("version"))
        morph_->version = int(words.integer("morph version", 1, 2));
    return true;
}

// solid COLOR COLOR | linear|radial [startmatrix M] [endmatrix M] stops R:COLOR/R:COLOR...
// | focal START END [startmatrix M] [endmatrix M] stops ... (version 2; focal points -8 to 8)
// | bitmap SYMBOL [clipped] [hard] [startmatrix M] [endmatrix M]: one morph fill style, the rest of the line.
void MovieDescription::morphFill(DescriptionLine& words, TagBody& out)
{
    const std::string kind = words.word("fill kind");
    if (kind == "solid") {
        out.u8(0x00).color(words.color("start colour"), true).color(words.color("end colour"), true);
        return;
    }
    if (kind != "linear" && kind != "radial" && kind != "focal" && kind != "bitmap")
        throw DescriptionError("morph fill \"" + kind + "\" is not solid, linear, radial, focal or bitmap");
    if (kind == "focal" && morph_->version != 2)
        throw DescriptionError("focal gradients need morph version 2");
    uint8_t type = kind == "linear" ? 0x10 : kind == "radial" ? 0x12 : kind == "focal" ? 0x13 : 0x40;
    const uint16_t bitmap = kind == "bitmap" ? symbol(words.word("bitmap")) : 0;
    int32_t focal[2] = {0, 0};
    if (type == 0x13) {
        for (int32_t& point : focal)
            point = int32_t(std::lround(words.number("focal point", -128, 127.99609375) * 256));
    }
    Matrix start, end;
    for (;;) {
        if (words.accept("startmatrix"))
            start = words.matrix();
        else if (words.accept("endmatrix"))
            end = words.matrix();
        else if (type & 0x40 && words.accept("clipped"))
            type |= 0x01;
        else if (type & 0x40 && words.accept("hard"))
            type |= 0x02;
        else
            break;
    }
    out.u8(type);
    if (type & 0x40) {
        out.u16(bitmap).matrix(start).matrix(end);
        return;
    }
    if (!words.accept("stops"))
        throw DescriptionError("missing \"stops\"");
    std::vector<std::pair<std::string, std::string>> stops;
    while (!words.atEnd()) {
        const std::string stop = words.word("stop");
        const size_t slash = stop.find('/');
        if (slash == std::string::npos)
            throw DescriptionError("a morph stop is START/END, each RATIO:COLOR");
        stops.emplace_back(stop.substr(0, slash), stop.substr(slash + 1));
    }
    if (stops.empty() || stops.size() > 8)
        throw DescriptionError("a morph gradient holds 1 to 8 stops");
    out.matrix(start).matrix(end).u8(uint32_t(stops.size()));
    for (const auto& pair : stops) {
        for (const std::string& half : {pair.first, pair.second}) {
            const size_t colon = half.find(':');
            if (colon == std::string::npos)
                throw DescriptionError("a stop is RATIO:COLOR");
            DescriptionLine color(half.substr(colon + 1));
            out.u8(uint32_t(DescriptionLine::parseInteger(half.substr(0, colon), "stop ratio", 0, 255)))
                .color(color.color("stop colour"), true);
        }
    }
    if (type == 0x13)
        out.u16(uint32_t(focal[0]) & 0xFFFF).u16(uint32_t(focal[1]) & 0xFFFF);
}

// fill MORPHFILL | stroke WIDTH WIDTH [COLOR COLOR] [noscalex noscaley hinting noclose roundcap nocap squarecap
// bevel | miter LIMIT (version 2)] [fill MORPHFILL (version 2, last)]
void MovieDescription::morphLine(const std::string& command, DescriptionLine& words)
{
    Morph& morph = *morph_;
    if (command == "end") {
        words.finish();
        writeMorph();
        return;
    }
    if (command == "startedges" || command == "endedges") {
        morph.edges = command == "startedges" ? &morph.start : &morph.end;
    } else if (command == "fill") {
        ++morph.fillCount;
        morphFill(words, morph.fills);
    } else if (command == "stroke") {
        const uint32_t startWidth = uint32_t(words.integer("start width", 0, 65535));
        const uint32_t endWidth = uint32_t(words.integer("end width", 0, 65535));
        TagBody& out = morph.lines;
        ++morph.lineCount;
        morph.widestStart = std::max(morph.widestStart, int32_t(startWidth));
        morph.widestEnd = std::max(morph.widestEnd, int32_t(endWidth));
        out.u16(startWidth).u16(endWidth);
        const bool colored = morph.version == 1 || (words.peek() && words.peek()->rfind("#", 0) == 0);
        const uint32_t startColor = colored ? words.color("start colour") : 0;
        const uint32_t endColor = colored ? words.color("end colour") : 0;
        if (morph.version == 2) {
            uint16_t flags = 0;
            uint32_t miterLimit = 0;
            TagBody fill;
            while (!words.atEnd()) {
                const std::string option = words.word("line option");
                if (option == "miter") {
                    miterLimit = uint32_t(words.number("miter limit", 0, 255.0 + 255.0 / 256) * 256 + 0.5);
                    flags = uint16_t((flags & ~0x30) | 0x20);
                    continue;
                }
                if (option == "fill") {
                    if (colored)
                        throw DescriptionError("a morph line has colours or a fill, not both");
                    morphFill(words, fill);
                    flags |= 0x08;
                    break;
                }
                const uint16_t bit = option == "noscalex" ? 0x04 : option == "noscaley" ? 0x02 : option == "hinting" ? 0x01
                                   : option == "noclose" ? 0x400 : option == "roundcap" ? 0 : option == "nocap" ? 0x140
                                   : option == "squarecap" ? 0x280 : option == "bevel" ? 0x10 : 0xFFFF;
                if (bit == 0xFFFF)
                    throw DescriptionError("unknown morph line option \"" + option + "\"");
                flags |= bit;
            }
            if (!colored && !(flags & 0x08))
                throw DescriptionError("a morph line needs its colours or a fill");
            out.u8(flags).u8(uint32_t(flags) >> 8);
            if ((flags & 0x30) == 0x20)
                out.u16(miterLimit);
            morph.nonScaling |= (flags & 0x06) != 0;
            morph.scaling |= (flags & 0x06) == 0;
            if (flags & 0x08) {
                out.bytes(fill.data());
                words.finish();
                return;
            }
        }
        out.color(startColor, true).color(endColor, true);
    } else if (command == "use" || command == "move" || command == "line" || command == "curve") {
        if (!morph.edges)
            throw DescriptionError("edges come after \"startedges\" or \"endedges\"");
        if (command == "use") {
            if (morph.edges == &morph.end)
                throw DescriptionError("the end edges take no style changes");
            int values[3] = {-1, -1, -1};
            while (!words.atEnd()) {
                const std::string which = words.word("style");
                const int slot = which == "fill0" ? 0 : which == "fill1" ? 1 : which == "line" ? 2 : -1;
                if (slot < 0)
                    throw DescriptionError("\"" + which + "\" is not fill0, fill1 or line");
                values[slot] = int(words.integer("style", 0, slot == 2 ? morph.lineCount : morph.fillCount));
            }
            morph.edges->useStyles(values[0], values[1], values[2]);
        } else if (command == "move") {
            const int32_t x = words.twips("x");
            morph.edges->moveTo(x, words.twips("y"));
        } else if (command == "line") {
            const int32_t dx = words.twips("dx");
            morph.edges->lineBy(dx, words.twips("dy"));
        } else {
            int32_t values[4];
            for (int32_t& value : values)
                value = int32_t(words.integer("curve delta", -65535, 65535));
            morph.edges->curveBy(values[0], values[1], values[2], values[3]);
        }
    } else {
        throw DescriptionError("unknown morph line \"" + command + "\"");
    }
    words.finish();
}

void MovieDescription::writeMorph()
{
    std::unique_ptr<Morph> morph = std::move(morph_);
    int32_t startEdge[4], startShape[4], endEdge[4], endShape[4];
    morph->start.bounds(startEdge, startShape);
    morph->end.bounds(endEdge, endShape);
    // The shape bounds take in half the widest line of each state.
    for (int i = 0; i < 4; ++i) {
        startShape[i] = startEdge[i] + (i % 2 ? morph->widestStart / 2 : -(morph->widestStart / 2));
        endShape[i] = endEdge[i] + (i % 2 ? morph->widestEnd / 2 : -(morph->widestEnd / 2));
    }
    TagBody body;
    body.u16(morph->id).rect(startShape[0], startShape[1], startShape[2], startShape[3]);
    body.rect(endShape[0], endShape[1], endShape[2], endShape[3]);
    if (morph->version == 2) {
        body.rect(startEdge[0], startEdge[1], startEdge[2], startEdge[3]).rect(endEdge[0], endEdge[1], endEdge[2], endEdge[3]);
        body.u8((morph->nonScaling ? 0x02 : 0) | (morph->scaling ? 0x01 : 0));
    }
    TagBody styles;
    auto count = [&styles](int value) { value >= 255 ? styles.u8(0xFF).u16(uint32_t(value)) : styles.u8(uint32_t(value)); };
    count(morph->fillCount);
    styles.bytes(morph->fills.data());
    count(morph->lineCount);
    styles.bytes(morph->lines.data());
    const int fillBits = ShapeBuilder::indexBits(size_t(morph->fillCount));
    const int lineBits = ShapeBuilder::indexBits(size_t(morph->lineCount));
    styles.bits(uint32_t(fillBits), 4).bits(uint32_t(lineBits), 4);
    morph->start.writeRecords(styles, fillBits, lineBits);
    // The offset counts from after its own field to the end edges.
    body.u32(uint32_t(styles.size())).bytes(styles.data());
    body.u8(0);
    morph->end.writeRecords(body, 0, 0);
    definition(morph->version == 2 ? 84 : 46, body);
}

} // namespace tools
