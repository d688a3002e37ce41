#include "fonts/core/NameTable.h"

namespace fonts {

namespace {

constexpr EngineModule kNameTableModule = EngineModule::names;

// Mac OS Roman 0x80-0xFF, with 0xBD as U+2126 and 0xF0 as U+E0F0.
constexpr uint16_t kMacRomanHigh[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5,
    0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4,
    0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6,
    0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265,
    0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x2126, 0x00E6, 0x00F8, 0x00BF,
    0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5,
    0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044,
    0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xE0F0, 0x00D2, 0x00DA, 0x00DB, 0x00D9,
    0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

uint32_t word(const uint8_t* p)
{
    return (uint32_t(p[0]) << 8) | p[1];
}

} // namespace

uint16_t macRomanToUnicode(uint8_t byte)
{
    return byte < 0x80 ? byte : kMacRomanHigh[byte - 0x80];
}

uint32_t decodeNameString(const uint8_t* bytes, uint32_t length, bool macintosh, uint16_t* units, uint32_t capacity)
{
    if (macintosh) {
        if (length <= capacity) {
            for (uint32_t i = 0; i < length; ++i)
                units[i] = macRomanToUnicode(bytes[i]);
        }
        return length;
    }
    const uint32_t count = length / 2;
    if (count <= capacity) {
        for (uint32_t i = 0; i < count; ++i)
            units[i] = static_cast<uint16_t>(word(bytes + 2 * i));
    }
    return count;
}

bool NameTable::readHeader(EngineError* error, uint32_t* count, uint32_t* storageOffset,
                           const uint8_t** cursor) const
{
    if (size < 6 || uint64_t{size} < 6 + 12 * uint64_t{word(bytes + 2)}) {
        setEngineError(error, ErrorKind::badFontData, kNameTableModule, 1);
        return false;
    }
    *count = word(bytes + 2);
    *storageOffset = word(bytes + 4);
    *cursor = bytes + 6;
    return true;
}

void NameTable::readWords(const uint8_t** cursor, uint16_t* words, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i, *cursor += 2)
        words[i] = static_cast<uint16_t>(word(*cursor));
}

const uint8_t* NameTable::find(EngineError* error, uint32_t platform, uint32_t encoding, uint32_t language,
                               uint32_t nameId, uint32_t* length) const
{
    uint32_t count = 0, storage = 0;
    const uint8_t* cursor = nullptr;
    if (!readHeader(error, &count, &storage, &cursor))
        return nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t record[6];
        readWords(&cursor, record, 6);
        if (record[0] != platform || record[1] != encoding || record[2] != language || record[3] != nameId)
            continue;
        const uint64_t start = uint64_t{storage} + record[5];
        if (start + record[4] > size) {
            setEngineError(error, ErrorKind::badFontData, kNameTableModule, 2);
            return nullptr;
        }
        *length = record[4];
        return bytes + start;
    }
    return nullptr;
}

int NameTable::forEachRecord(EngineError* error, uint32_t nameId, RecordVisitor visitor, void* context) const
{
    uint32_t count = 0, storage = 0;
    const uint8_t* cursor = nullptr;
    if (!readHeader(error, &count, &storage, &cursor))
        return 1;
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t record[6];
        readWords(&cursor, record, 6);
        if (nameId != kAnyNameId && record[3] != nameId)
            continue;
        const uint64_t start = uint64_t{storage} + record[5];
        if (start + record[4] > size) {
            setEngineError(error, ErrorKind::badFontData, kNameTableModule, 3);
            return 1;
        }
        if (!visitor(record[0], record[1], record[2], record[3], bytes + start, record[4], context))
            return 0;
    }
    return 1;
}

} // namespace fonts
