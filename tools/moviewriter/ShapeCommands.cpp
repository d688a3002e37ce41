#include "tools/moviewriter/MovieDescription.h"

#include "tools/moviewriter/DescriptionError.h"
#include "tools/moviewriter/TagBody.h"

#include <cmath>

namespace tools {

namespace {

int capStyle(const std::string& name)
{
    if (name == "round")
        return 0;
    if (name == "none")
        return 1;
    if (name == "square")
        return 2;
    throw DescriptionError("cap \"" + name + "\" is not round, none or square");
}

} // namespace

// fill solid COLOR | fill linear|radial|focal F ... stops R:COLOR... | fill bitmap SYMBOL [clipped] [hard] [matrix ...]
ShapeBuilder::FillStyle MovieDescription::fillStyle(DescriptionLine& words, const ShapeBuilder& shape)
{
    ShapeBuilder::FillStyle fill;
    const std::string kind = words.word("fill kind");
    auto color = [&](uint32_t value) {
        if (!shape.hasAlpha() && value >> 24 != 0xFF)
            throw DescriptionError("colours with alpha need shape version 3 or 4");
        return value;
    };
    if (kind == "solid") {
        fill.color = color(words.color("fill colour"));
    } else if (kind == "linear" || kind == "radial" || kind == "focal") {
        fill.type = kind == "linear" ? 0x10 : kind == "radial" ? 0x12 : 0x13;
        if (fill.type == 0x13) {
            if (shape.version() < 4)
                throw DescriptionError("focal gradients need shape version 4");
            fill.gradient.focalPoint = int16_t(std::lround(words.number("focal point", -1, 1) * 256));
        }
        while (!words.accept("stops")) {
            const std::string option = words.word("gradient option or \"stops\"");
            if (option == "matrix") {
                fill.matrix = words.matrix();
            } else if (option == "spread") {
                const std::string spread = words.word("spread");
                fill.gradient.spread = spread == "pad" ? 0 : spread == "reflect" ? 1 : spread == "repeat" ? 2 : 3;
                if (fill.gradient.spread == 3)
                    throw DescriptionError("spread \"" + spread + "\" is not pad, reflect or repeat");
            } else if (option == "interpolation") {
                const std::string mode = words.word("interpolation");
                if (mode != "normal" && mode != "linear")
                    throw DescriptionError("interpolation \"" + mode + "\" is not normal or linear");
                fill.gradient.interpolation = mode == "linear" ? 1 : 0;
            } else {
                throw DescriptionError("unknown gradient option \"" + option + "\"");
            }
        }
        const size_t maxStops = shape.version() >= 4 ? 15 : 8;
        while (const std::string* next = words.peek()) {
            if (next->find(':') == std::string::npos)
                break;
            const std::string stop = words.word("stop");
            const size_t colon = stop.find(':');
            const uint32_t ratio = uint32_t(DescriptionLine::parseInteger(stop.substr(0, colon), "stop ratio", 0, 255));
            DescriptionLine colorWord(stop.substr(colon + 1));
            fill.gradient.stops.emplace_back(uint8_t(ratio), color(colorWord.color("stop colour")));
        }
        if (fill.gradient.stops.empty() || fill.gradient.stops.size() > maxStops)
            throw DescriptionError("a gradient holds 1 to " + std::to_string(maxStops) + " stops in this shape version");
    } else if (kind == "bitmap") {
        fill.type = 0x40;
        fill.bitmapId = symbol(words.word("bitmap"));
        for (;;) {
            if (words.accept("clipped"))
                fill.type |= 0x01;
            else if (words.accept("hard"))
                fill.type |= 0x02;
            else if (words.accept("matrix"))
                fill.matrix = words.matrix();
            else
                break;
        }
    } else {
        throw DescriptionError("fill \"" + kind + "\" is not solid, linear, radial, focal or bitmap");
    }
    return fill;
}

bool MovieDescription::shapeCommand(const std::string& command, DescriptionLine& words)
{
    if (command != "shape")
        return false;
    shapeId_ = defineSymbol(words.word("shape"));
    int version = 3;
    if (words.accept("version"))
        version = int(words.integer("shape version", 1, 4));
    shape_ = std::make_unique<ShapeBuilder>(version);
    return true;
}

void MovieDescription::shapeLine(const std::string& command, DescriptionLine& words)
{
    ShapeBuilder& shape = *shape_;
    if (command == "end") {
        words.finish();
        static constexpr int codes[] = {2, 22, 32, 83};
        const int code = codes[shape.version() - 1];
        TagBody body;
        body.u16(shapeId_).bytes(shape.body().data());
        shape_.reset();
        definition(code, body);
        return;
    }
    // Style counts are a byte in shape version 1 and 16 bits from version 2 on.
    const size_t maxStyles = shape.version() == 1 ? 254 : 65535;
    if ((command == "fill" && shape.styles().fills.size() >= maxStyles)
        || (command == "stroke" && shape.styles().lines.size() >= maxStyles))
        throw DescriptionError("a style set holds at most " + std::to_string(maxStyles) + " styles of a kind in this shape version");
    if (command == "fill") {
        shape.styles().fills.push_back(fillStyle(words, shape));
    } else if (command == "stroke") {
        ShapeBuilder::LineStyle line;
        line.width = uint16_t(words.integer("line width", 0, 65535));
        line.color = words.color("line colour");
        if (!shape.hasAlpha() && line.color >> 24 != 0xFF)
            throw DescriptionError("colours with alpha need shape version 3 or 4");
        int startCap = 0, endCap = 0, join = 0;
        while (!words.atEnd()) {
            const std::string option = words.word("line option");
            if (shape.version() < 4)
                throw DescriptionError("line option \"" + option + "\" needs shape version 4");
            if (option == "cap") {
                startCap = endCap = capStyle(words.word("cap"));
            } else if (option == "startcap") {
                startCap = capStyle(words.word("cap"));
            } else if (option == "endcap") {
                endCap = capStyle(words.word("cap"));
            } else if (option == "join") {
                const std::string kind = words.word("join");
                join = kind == "round" ? 0 : kind == "bevel" ? 1 : kind == "miter" ? 2 : -1;
                if (join < 0)
                    throw DescriptionError("join \"" + kind + "\" is not round, bevel or miter");
                if (join == 2)
                    line.miterLimit = uint16_t(std::lround(words.number("miter limit", 1, 255) * 256));
            } else if (option == "noscalex") {
                line.flags |= ShapeBuilder::lineNoHScale;
            } else if (option == "noscaley") {
                line.flags |= ShapeBuilder::lineNoVScale;
            } else if (option == "hinting") {
                line.flags |= 0x0001;
            } else if (option == "noclose") {
                line.flags |= 0x0400;
            } else if (option == "fill") {
                line.hasFill = true;
                line.fill = fillStyle(words, shape);
            } else {
                throw DescriptionError("unknown line option \"" + option + "\"");
            }
        }
        line.flags = uint16_t(line.flags | startCap << 6 | join << 4 | endCap << 8);
        shape.styles().lines.push_back(line);
    } else if (command == "newstyles") {
        if (shape.version() < 2)
            throw DescriptionError("new styles need shape version 2 or later");
        shape.newStyles();
    } else if (command == "use") {
        int fill0 = -1, fill1 = -1, line = -1;
        while (!words.atEnd()) {
            const std::string which = words.word("style");
            const size_t fills = shape.styles().fills.size();
            const size_t lines = shape.styles().lines.size();
            if (which == "fill0")
                fill0 = int(words.integer("fill style", 0, int64_t(fills)));
            else if (which == "fill1")
                fill1 = int(words.integer("fill style", 0, int64_t(fills)));
            else if (which == "line")
                line = int(words.integer("line style", 0, int64_t(lines)));
            else
                throw DescriptionError("\"" + which + "\" is not fill0, fill1 or line");
        }
        shape.useStyles(fill0, fill1, line);
    } else if (command == "move") {
        const int32_t x = words.twips("x");
        shape.moveTo(x, words.twips("y"));
    } else if (command == "line") {
        const int32_t dx = words.twips("dx");
        shape.lineBy(dx, words.twips("dy"));
    } else if (command == "curve") {
        int32_t values[4];
        for (int32_t& value : values)
            value = int32_t(words.integer("curve delta", -65535, 65535));
        shape.curveBy(values[0], values[1], values[2], values[3]);
    } else if (command == "bounds" || command == "edgebounds") {
        int32_t box[4];
        for (int32_t& value : box)
            value = words.twips("bound");
        if (command == "bounds")
            shape.setBounds(box[0], box[1], box[2], box[3]);
        else
            shape.setEdgeBounds(box[0], box[1], box[2], box[3]);
    } else if (command == "winding") {
        shape.setWindingRule(true);
    } else {
        throw DescriptionError("unknown shape line \"" + command + "\"");
    }
    words.finish();
}

} // namespace tools
