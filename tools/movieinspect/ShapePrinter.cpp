#include "tools/movieinspect/ShapePrinter.h"

#include "display/SwfReader.h"

#include <cstdio>

namespace tools {

namespace {

std::string fixedText(int32_t value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value / 65536.0);
    return text;
}

} // namespace

std::string ShapePrinter::colorText(uint32_t argb, bool alpha)
{
    char text[16];
    if (alpha)
        std::snprintf(text, sizeof text, "#%06x%02x", unsigned(argb & 0xFFFFFF), unsigned(argb >> 24));
    else
        std::snprintf(text, sizeof text, "#%06x", unsigned(argb & 0xFFFFFF));
    return text;
}

std::string ShapePrinter::matrixText(display::SwfReader& reader)
{
    const display::MATRIX m = reader.readMatrix();
    return "matrix " + fixedText(m.a) + " " + fixedText(m.b) + " " + fixedText(m.c) + " " + fixedText(m.d) + " "
        + std::to_string(m.tx) + " " + std::to_string(m.ty);
}

void ShapePrinter::fillStyle(display::SwfReader& reader, std::string& line)
{
    const uint8_t type = reader.readU8();
    if (type == 0x00) {
        line += "solid " + colorText(reader.readColor(alpha()), alpha());
    } else if (type & 0x10) {
        line += type == 0x10 ? "linear" : type == 0x12 ? "radial" : "focal";
        const std::string matrix = matrixText(reader);
        const uint8_t header = reader.readU8();
        std::string stops;
        for (int i = 0; i < (header & 15); ++i) {
            const uint8_t ratio = reader.readU8();
            stops += " " + std::to_string(ratio) + ":" + colorText(reader.readColor(alpha()), alpha());
        }
        if (type == 0x13) {
            char focal[32];
            std::snprintf(focal, sizeof focal, " %g", int16_t(reader.readU16()) / 256.0);
            line += focal;
        }
        static const char* const spreads[] = {"pad", "reflect", "repeat", "3"};
        line += " " + matrix + " spread " + spreads[header >> 6] + " interpolation "
            + ((header >> 4 & 3) ? "linear" : "normal") + " stops" + stops;
    } else {
        line += "bitmap " + std::to_string(reader.readU16());
        if (type & 0x01)
            line += " clipped";
        if (type & 0x02)
            line += " hard";
        line += " " + matrixText(reader);
    }
}

bool ShapePrinter::styleArrays(display::SwfReader& reader, int& fillBits, int& lineBits)
{
    auto count = [&]() {
        uint32_t value = reader.readU8();
        if (value == 0xFF && version_ >= 2)
            value = reader.readU16();
        return value;
    };
    const uint32_t fills = count();
    for (uint32_t i = 0; i < fills && !reader.error(); ++i) {
        std::string line = "fill ";
        fillStyle(reader, line);
        emit(line);
    }
    const uint32_t lines = count();
    for (uint32_t i = 0; i < lines && !reader.error(); ++i) {
        std::string line = "stroke " + std::to_string(reader.readU16());
        if (version_ < 4) {
            emit(line + " " + colorText(reader.readColor(alpha()), alpha()));
            continue;
        }
        const uint16_t flags = reader.readU16();
        char text[64];
        std::snprintf(text, sizeof text, " flags 0x%04x", flags);
        std::string rest = text;
        if ((flags & 0x30) == 0x20)
            rest += " miter " + std::to_string(reader.readU16());
        if (flags & 0x08) {
            rest += " fill ";
            fillStyle(reader, rest);
        } else {
            line += " " + colorText(reader.readColor(true), true);
        }
        emit(line + rest);
    }
    const uint8_t bits = reader.readU8();
    fillBits = bits >> 4;
    lineBits = bits & 15;
    return !reader.error() && reader.position() <= reader.end();
}

bool ShapePrinter::records(display::SwfReader& reader, int fillBits, int lineBits)
{
    // The bit reader runs up to 4 bytes ahead of the record it reads, so the tag's end is checked
    // once the end record has synchronised the position.
    reader.resetBits();
    while (!reader.error()) {
        if (reader.getBit()) {
            const bool straight = reader.getBit();
            const int bits = int(reader.getBits(4)) + 2;
            if (!straight) {
                const int32_t cx = reader.getSBits(bits), cy = reader.getSBits(bits);
                const int32_t ax = reader.getSBits(bits), ay = reader.getSBits(bits);
                emit("curve " + std::to_string(cx) + " " + std::to_string(cy) + " " + std::to_string(ax) + " " + std::to_string(ay)
                     + " bits " + std::to_string(bits));
                continue;
            }
            int32_t dx = 0, dy = 0;
            std::string kind;
            if (reader.getBit()) {
                dx = reader.getSBits(bits);
                dy = reader.getSBits(bits);
                kind = "general";
            } else if (reader.getBit()) {
                dy = reader.getSBits(bits);
                kind = "vertical";
            } else {
                dx = reader.getSBits(bits);
                kind = "horizontal";
            }
            emit("line " + std::to_string(dx) + " " + std::to_string(dy) + " " + kind + " bits " + std::to_string(bits));
            continue;
        }
        const uint32_t flags = reader.getBits(5);
        if (!flags) {
            reader.syncBits();
            return !reader.error() && reader.position() <= reader.end();
        }
        if (flags & 0x01) {
            const int bits = int(reader.getBits(5));
            const int32_t x = reader.getSBits(bits);
            emit("move " + std::to_string(x) + " " + std::to_string(reader.getSBits(bits)));
        }
        std::string use;
        if (flags & 0x02)
            use += " fill0 " + std::to_string(reader.getBits(fillBits));
        if (flags & 0x04)
            use += " fill1 " + std::to_string(reader.getBits(fillBits));
        if (flags & 0x08)
            use += " line " + std::to_string(reader.getBits(lineBits));
        if (!use.empty())
            emit("use" + use);
        if (flags & 0x10) {
            emit("newstyles");
            reader.syncBits();
            if (!styleArrays(reader, fillBits, lineBits))
                return false;
            reader.resetBits();
        }
    }
    return false;
}

void ShapePrinter::morphFillStyle(display::SwfReader& reader, std::string& line)
{
    const uint8_t type = reader.readU8();
    if (type & 0x10) {
        line += type == 0x10 ? "linear" : type == 0x12 ? "radial" : "focal";
        std::string text = " startmatrix " + matrixText(reader).substr(7);
        text += " endmatrix " + matrixText(reader).substr(7) + " stops";
        const int stops = reader.readU8() & 15;
        for (int k = 0; k < stops; ++k) {
            const uint8_t startRatio = reader.readU8();
            const std::string start = colorText(reader.readColor(true), true);
            const uint8_t endRatio = reader.readU8();
            text += " " + std::to_string(startRatio) + ":" + start + "/" + std::to_string(endRatio) + ":"
                + colorText(reader.readColor(true), true);
        }
        if (type == 0x13) {
            for (int k = 0; k < 2; ++k) {
                char focal[32];
                std::snprintf(focal, sizeof focal, " %g", int16_t(reader.readU16()) / 256.0);
                line += focal;
            }
        }
        line += text;
    } else if (type & 0x40) {
        line += "bitmap " + std::to_string(reader.readU16());
        if (type & 0x01)
            line += " clipped";
        if (type & 0x02)
            line += " hard";
        line += " startmatrix " + matrixText(reader).substr(7);
        line += " endmatrix " + matrixText(reader).substr(7);
    } else {
        line += "solid " + colorText(reader.readColor(true), true);
        line += " " + colorText(reader.readColor(true), true);
    }
}

bool ShapePrinter::morphStylesAndStart(display::SwfReader& reader)
{
    auto count = [&]() {
        uint32_t value = reader.readU8();
        return value == 0xFF ? uint32_t(reader.readU16()) : value;
    };
    const uint32_t fills = count();
    for (uint32_t i = 0; i < fills && !reader.error(); ++i) {
        std::string line = "fill ";
        morphFillStyle(reader, line);
        emit(line);
    }
    const uint32_t lines = count();
    for (uint32_t i = 0; i < lines && !reader.error(); ++i) {
        const uint16_t startWidth = reader.readU16();
        std::string line = "stroke " + std::to_string(startWidth) + " " + std::to_string(reader.readU16());
        uint16_t flags = 0;
        if (version_ == 2) {
            flags = reader.readU16();
            char text[32];
            std::snprintf(text, sizeof text, " flags 0x%04x", flags);
            line += text;
            if ((flags & 0x30) == 0x20)
                line += " miter " + std::to_string(reader.readU16());
        }
        if (flags & 0x08) {
            line += " fill ";
            morphFillStyle(reader, line);
            emit(line);
            continue;
        }
        line += " " + colorText(reader.readColor(true), true);
        emit(line + " " + colorText(reader.readColor(true), true));
    }
    const uint8_t bits = reader.readU8();
    emit("startedges");
    return records(reader, bits >> 4, bits & 15);
}

bool ShapePrinter::shape(display::SwfReader& reader)
{
    const uint8_t bits = reader.readU8();
    return records(reader, bits >> 4, bits & 15);
}

bool ShapePrinter::shapeWithStyles(display::SwfReader& reader)
{
    int fillBits = 0;
    int lineBits = 0;
    return styleArrays(reader, fillBits, lineBits) && records(reader, fillBits, lineBits);
}

} // namespace tools
