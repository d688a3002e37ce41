#include "fonts/layout/JustifierRules.h"

#include "fonts/layout/EastAsianJustifierRules.h"
#include "fonts/layout/SpaceJustifierRules.h"

#include "fonts/core/EngineAllocator.h"
#include "fonts/core/TextRotation.h"
#include "fonts/core/UnicodeProperties.h"
#include "fonts/layout/ElementArray.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

namespace fonts {

namespace {

// Range starts (bits 0-20), applies upright (21), applies sideways (22), class (23-30).
constexpr uint32_t kEastAsianClasses[] = {
    0x00600000, 0x00E00009, 0x0160000A, 0x0060000B, 0x0160000D, 0x0060000E,
    0x13600020, 0x12A00021, 0x12200030, 0x12A0003A, 0x01600085, 0x12A00086,
    0x136000A0, 0x12A000A1, 0x0BE000A2, 0x0B6000A3, 0x12A000A4, 0x006000AD,
    0x12A000AE, 0x0BE000B0, 0x12A000B1, 0x0F6003A2, 0x12A003A3, 0x0F601100,
    0x12A0115A, 0x0F60115F, 0x12A011A3, 0x0F6011A8, 0x12A011FA, 0x13601680,
    0x12A01681, 0x1360180E, 0x12A0180F, 0x13602000, 0x0060200B, 0x0F60200E,
    0x07E02010, 0x12A02011, 0x0AE02014, 0x12A02016, 0x03E02018, 0x05602019,
    0x12A0201A, 0x03E0201C, 0x0560201D, 0x12A0201E, 0x0AE02025, 0x12A02027,
    0x01602028, 0x0F60202A, 0x1360202F, 0x0BE02030, 0x12A02031, 0x0BE02032,
    0x12A02034, 0x0F602044, 0x12A02045, 0x0F602052, 0x12A02053, 0x1360205F,
    0x0F602060, 0x00602063, 0x0F602064, 0x12A02071, 0x0F602072, 0x12A0207D,
    0x0F602080, 0x12A0208D, 0x0F60208F, 0x12A02090, 0x0F602095, 0x12A02102,
    0x0BE02103, 0x0F602104, 0x12A02107, 0x0F602108, 0x12A0210A, 0x0F602114,
    0x12A02115, 0x0F602116, 0x12A02119, 0x0F60211E, 0x12A02124, 0x0F602125,
    0x12A02126, 0x0F602127, 0x12A02128, 0x0F602129, 0x12A0212A, 0x0F60212E,
    0x12A0212F, 0x0F602132, 0x12A02133, 0x0F60213A, 0x12A0213C, 0x0F602140,
    0x12A02145, 0x0F60214A, 0x0AE022EF, 0x0F6022F0, 0x12A02329, 0x0F60232B,
    0x12A023B4, 0x0F6023B7, 0x12A02768, 0x0F602776, 0x12A027C5, 0x0F6027C7,
    0x12A027E6, 0x0F6027EC, 0x12A02983, 0x0F602999, 0x12A029D8, 0x0F6029DC,
    0x12A029FC, 0x0F6029FE, 0x12A02C00, 0x0F602C2F, 0x12A02C30, 0x0F602C5F,
    0x12A02C80, 0x0F602CE5, 0x12A02CF9, 0x0F602CFD, 0x12A02CFE, 0x0F602D26,
    0x12A02D30, 0x0F602D66, 0x12A02D6F, 0x0F602D70, 0x12A02D80, 0x0F602D97,
    0x12A02DA0, 0x0F602DA7, 0x12A02DA8, 0x0F602DAF, 0x12A02DB0, 0x0F602DB7,
    0x12A02DB8, 0x0F602DBF, 0x12A02DC0, 0x0F602DC7, 0x12A02DC8, 0x0F602DCF,
    0x12A02DD0, 0x0F602DD7, 0x12A02DD8, 0x0F602DDF, 0x12A02E00, 0x0F602E18,
    0x12A02E1C, 0x0F602E1E, 0x0C603000, 0x05E03001, 0x06E03002, 0x0F603003,
    0x0CE03005, 0x0F603006, 0x03E03008, 0x05603009, 0x03E0300A, 0x0560300B,
    0x02E0300C, 0x0460300D, 0x02E0300E, 0x0460300F, 0x03E03010, 0x05603011,
    0x0F603012, 0x03E03014, 0x05603015, 0x03E03016, 0x05603017, 0x03E03018,
    0x05603019, 0x03E0301A, 0x0560301B, 0x08E0301C, 0x03E0301D, 0x0560301E,
    0x0F603020, 0x0CE0303B, 0x0F60303C, 0x0E603040, 0x0DE03041, 0x0E603042,
    0x0DE03043, 0x0E603044, 0x0DE03045, 0x0E603046, 0x0DE03047, 0x0E603048,
    0x0DE03049, 0x0E60304A, 0x0DE03063, 0x0E603064, 0x0DE03083, 0x0E603084,
    0x0DE03085, 0x0E603086, 0x0DE03087, 0x0E603088, 0x0DE0308E, 0x0E60308F,
    0x0DE03095, 0x0E603097, 0x0CE0309D, 0x0E60309F, 0x086030A0, 0x0DE030A1,
    0x0EE030A2, 0x0DE030A3, 0x0EE030A4, 0x0DE030A5, 0x0EE030A6, 0x0DE030A7,
    0x0EE030A8, 0x0DE030A9, 0x0EE030AA, 0x0DE030C3, 0x0EE030C4, 0x0DE030E3,
    0x0EE030E4, 0x0DE030E5, 0x0EE030E6, 0x0DE030E7, 0x0EE030E8, 0x0DE030EE,
    0x0EE030EF, 0x0DE030F5, 0x0EE030F7, 0x09E030FB, 0x0D6030FC, 0x0CE030FD,
    0x0EE030FF, 0x0F603100, 0x0DE031F0, 0x0F603200, 0x12A0A800, 0x0F60A802,
    0x12A0A803, 0x0F60A806, 0x12A0A807, 0x0F60A80B, 0x12A0A80C, 0x0F60A823,
    0x12A0FB00, 0x0F60FE10, 0x03C0FE17, 0x0540FE18, 0x0F60FE19, 0x12A0FE1A,
    0x0F60FE20, 0x0AC0FE30, 0x0F60FE32, 0x0340FE35, 0x04C0FE36, 0x03C0FE37,
    0x0540FE38, 0x03C0FE39, 0x0540FE3A, 0x03C0FE3B, 0x0540FE3C, 0x03C0FE3D,
    0x0540FE3E, 0x03C0FE3F, 0x0540FE40, 0x02C0FE41, 0x0440FE42, 0x02C0FE43,
    0x0440FE44, 0x0F60FE45, 0x03C0FE47, 0x0540FE48, 0x0F60FE49, 0x12A0FE53,
    0x0F60FE54, 0x12A0FE67, 0x0F60FE68, 0x12A0FE6C, 0x0060FEFF, 0x0F60FF00,
    0x0A60FF01, 0x0F60FF02, 0x0B60FF04, 0x0BE0FF05, 0x0F60FF06, 0x0360FF08,
    0x04E0FF09, 0x0F60FF0A, 0x0660FF0C, 0x0F60FF0D, 0x0760FF0E, 0x0F60FF0F,
    0x0FE0FF10, 0x0920FF1A, 0x0F60FF1C, 0x0A60FF1F, 0x0F60FF20, 0x03E0FF3B,
    0x0F60FF3C, 0x0560FF3D, 0x0F60FF3E, 0x03E0FF5B, 0x0F60FF5C, 0x0560FF5D,
    0x0DE0FF5E, 0x0360FF5F, 0x04E0FF60, 0x12A0FF61, 0x0EE0FF66, 0x0F60FFA0,
    0x0BE0FFE0, 0x0B60FFE1, 0x0F60FFE2, 0x0B60FFE5, 0x0F60FFE6, 0x12A0FFFD,
    0x0F60FFFE, 0x12A10000, 0x0F620000, 0x12A2FFFE, 0x0F630000, 0x12A3FFFE,};

// Exact codes: upright class in bits 21-22, sideways class in bits 25-26.
constexpr uint32_t kEastAsianPunctuation[] = {
    0x02202010, 0x00002018, 0x04402019, 0x0000201C, 0x0440201D, 0x04403001,
    0x04403002, 0x00003008, 0x04403009, 0x0000300A, 0x0440300B, 0x0000300C,
    0x0440300D, 0x0000300E, 0x0440300F, 0x00003010, 0x04403011, 0x00003014,
    0x04403015, 0x00003016, 0x04403017, 0x00003018, 0x04403019, 0x0000301A,
    0x0440301B, 0x0000301D, 0x0440301E, 0x0440301F, 0x022030FB, 0x0060FE17,
    0x0460FE18, 0x0060FE35, 0x0460FE36, 0x0060FE37, 0x0460FE38, 0x0060FE39,
    0x0460FE3A, 0x0060FE3B, 0x0460FE3C, 0x0060FE3D, 0x0460FE3E, 0x0060FE3F,
    0x0460FE40, 0x0060FE41, 0x0460FE42, 0x0060FE43, 0x0460FE44, 0x0060FE47,
    0x0460FE48, 0x0000FF08, 0x0440FF09, 0x0440FF0C, 0x0440FF0E, 0x0620FF1A,
    0x0620FF1B, 0x0000FF3B, 0x0440FF3D, 0x0000FF5B, 0x0440FF5D, 0x0000FF5F,
    0x0440FF60,};

constexpr uint8_t kPairRowOfClass[39] = {0, 0, 0, 0, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 12, 13, 8, 7,
                                         9, 10, 11, 12, 13, 14, 14, 14, 2, 2, 2, 15, 0, 0, 0, 0, 1, 1, 16};

constexpr uint8_t kPairTable[17][17] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
    {0x00, 0x00, 0x03, 0x07, 0x00, 0x00, 0x00, 0x04, 0x04, 0x30, 0x00, 0x30, 0x10, 0x00, 0x03, 0x03, 0x00},
    {0x00, 0x30, 0x10, 0x07, 0x10, 0x00, 0x00, 0x04, 0x04, 0x00, 0x10, 0x10, 0x10, 0x00, 0x10, 0x10, 0x00},
    {0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x04, 0x04, 0x00, 0x10, 0x10, 0x10, 0x00, 0x00, 0x10, 0x00},
    {0x00, 0x70, 0x70, 0x70, 0x00, 0x00, 0x00, 0x04, 0x04, 0x70, 0x70, 0x70, 0x70, 0x00, 0x70, 0x70, 0x00},
    {0x00, 0x60, 0x60, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x60, 0x60, 0x60, 0x60, 0x00, 0x60, 0x60, 0x00},
    {0x00, 0x50, 0x50, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x50, 0x50, 0x50, 0x50, 0x50, 0x50, 0x50, 0x00},
    {0x00, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x04, 0x04, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x00},
    {0x00, 0x40, 0x40, 0x40, 0x40, 0x00, 0x00, 0x04, 0x04, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x00},
    {0x00, 0x30, 0x10, 0x40, 0x00, 0x00, 0x00, 0x04, 0x04, 0x00, 0x10, 0x10, 0x10, 0x00, 0x00, 0x10, 0x00},
    {0x00, 0x00, 0x10, 0x07, 0x00, 0x00, 0x00, 0x04, 0x04, 0x00, 0x00, 0x10, 0x10, 0x00, 0x10, 0x10, 0x00},
    {0x00, 0x00, 0x10, 0x07, 0x00, 0x00, 0x00, 0x04, 0x04, 0x00, 0x10, 0x10, 0x10, 0x00, 0x10, 0x10, 0x00},
    {0x00, 0x30, 0x10, 0x07, 0x00, 0x00, 0x00, 0x04, 0x04, 0x00, 0x10, 0x10, 0x10, 0x00, 0x10, 0x10, 0x00},
    {0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x04, 0x04, 0x00, 0x10, 0x10, 0x10, 0x00, 0x00, 0x10, 0x00},
    {0x00, 0x30, 0x10, 0x07, 0x00, 0x00, 0x00, 0x04, 0x04, 0x00, 0x10, 0x10, 0x10, 0x00, 0x10, 0x10, 0x00},
    {0x00, 0x20, 0x10, 0x07, 0x00, 0x00, 0x00, 0x04, 0x04, 0x00, 0x10, 0x10, 0x10, 0x00, 0x10, 0x10, 0x00},
    {0x00, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20},
};

constexpr SpacingRecord kPairRecords[9] = {
    {0, 0, 0, 0, 0, 0},        {0, 0, 0, 2048, 0, 0}, {0, 0, 0, 1024, 0, 0},    {0, 256, 512, 1024, 0, 0},
    {1, 0, 512, 512, 1, 1},    {0, 0, 1024, 1024, 0, 0}, {2, 0, 1024, 1024, 2, 2}, {3, 0, 1024, 1024, 3, 3},
    {9, 0, 0, 0, 9, 9},
};

constexpr SpacingRecord kEastAsianBase{-1, 0, 0, 256, 2, 0};

bool sameLocale(const char* locale, const char* name)
{
    return locale && std::strncmp(locale, name, 2) == 0 && (locale[2] == 0 || locale[2] == '-' || locale[2] == '_');
}

bool isLineSeparatorCode(uint32_t c)
{
    return c == 0x0A || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029;
}

} // namespace

void JustifierRules::destroy(JustifierRules* rules)
{
    if (!rules)
        return;
    EngineAllocator* allocator = rules->allocator;
    rules->~JustifierRules();
    allocator->free(allocator, rules);
}

int32_t JustifierRules::lineBreakClass(uint32_t) const
{
    return -1;
}

int32_t JustifierRules::punctuationClass(uint32_t, bool) const
{
    return -1;
}

void JustifierRules::chooseLeastAdjustment(const WidthAccumulator& fitting, const WidthAccumulator& overflowing,
                                           int32_t width, bool* useFitting, bool* allowHyphenation)
{
    int32_t fitClass, fitAmount, overClass, overAmount;
    fitting.measureFit(width, &fitClass, &fitAmount);
    overflowing.measureFit(width, &overClass, &overAmount);
    *useFitting = fitClass < overClass || (fitClass == overClass && overAmount >= fitAmount);
    *allowHyphenation = (*useFitting ? fitClass : overClass) != 0;
}

SpaceJustifierRules* SpaceJustifierRules::create(EngineAllocator* allocator, EngineError* error, const char* locale)
{
    void* block = allocator->allocate(allocator, sizeof(SpaceJustifierRules));
    if (!block) {
        setEngineError(error, ErrorKind::outOfMemory, EngineModule::layout, 70);
        return nullptr;
    }
    auto* rules = new (block) SpaceJustifierRules(allocator);
    rules->french = sameLocale(locale, "fr");
    if (sameLocale(locale, "th") || sameLocale(locale, "lo"))
        rules->letter.maximum = 2048;
    return rules;
}

void SpaceJustifierRules::setSpacing(uint32_t index, int32_t minimum, int32_t optimum, int32_t maximum)
{
    SpacingRecord* records[3] = {&fullSpace, &wordSpace, &halfSpace};
    if (index > 2)
        return;
    const int32_t priority = index == 1 ? 0 : 1;
    *records[index] = SpacingRecord{priority, minimum, optimum, maximum, priority, records[index]->unlimitedLevel};
}

void SpaceJustifierRules::assignClasses(ElementArray* array, uint32_t first, uint32_t end) const
{
    for (uint32_t i = first; i < end;) {
        const uint32_t clusterEnd = array->clusterEnd(i, end);
        const uint32_t c = array->code(i);
        uint32_t cls = 0;
        if (c == 0x09) {
            cls = 1;
        } else if (isLineSeparatorCode(c)) {
            cls = 2;
        } else if (clusterEnd - i > 1) {
            cls = 0;
        } else if (c == 0x20) {
            cls = 5;
            if (french) {
                const uint32_t before = i > first ? array->code(i - 1) : 0;
                const uint32_t after = clusterEnd < end ? array->code(clusterEnd) : 0;
                uint32_t fixed = 0;
                if (before == 0xAB || after == 0xBB || after == ':')
                    fixed = 6;
                else if (after == '!' || after == ';' || after == '?')
                    fixed = 7;
                if (fixed) {
                    cls = fixed;
                    if (array->breakOpportunity(clusterEnd) == 0)
                        array->setBreakOpportunity(clusterEnd, 1);
                }
            }
        } else if (isWhiteSpace(c)) {
            cls = 6;
        }
        for (uint32_t k = i; k < clusterEnd; ++k)
            array->setJustificationClass(k, cls);
        i = clusterEnd;
    }
}

bool SpaceJustifierRules::isTrailingSpace(uint32_t cls) const
{
    return cls == 2 || cls == 5 || ((cls == 6 || cls == 7) && fixedSpacesTrail);
}

const SpacingRecord* SpaceJustifierRules::classSpacing(uint32_t cls) const
{
    switch (cls) {
    case 5: return &wordSpace;
    case 6: return &fullSpace;
    case 7: return &halfSpace;
    default: return nullptr;
    }
}

const SpacingRecord* SpaceJustifierRules::pairSpacing(uint32_t own, uint32_t neighbour, uint32_t) const
{
    if (own == 1 || own == 6 || neighbour == 1 || neighbour == 2)
        return nullptr;
    return &letter;
}

bool SpaceJustifierRules::wantsSpacingPass(const WidthAccumulator& acc) const
{
    return acc.unlimitedLevel() == INT32_MAX || acc.unlimitedLevel() >= letter.unlimitedLevel;
}

bool SpaceJustifierRules::allowsTracking(uint32_t own, uint32_t neighbour, uint32_t) const
{
    return own != 1 && own != 6 && neighbour != 1 && neighbour != 2;
}

void SpaceJustifierRules::chooseBreak(const WidthAccumulator& fitting, uint32_t, const WidthAccumulator& overflowing,
                                      uint32_t, int32_t width, const ElementArray*, bool* useFitting,
                                      bool* allowHyphenation) const
{
    chooseLeastAdjustment(fitting, overflowing, width, useFitting, allowHyphenation);
}

EastAsianJustifierRules* EastAsianJustifierRules::create(EngineAllocator* allocator, EngineError* error, const char*)
{
    void* block = allocator->allocate(allocator, sizeof(EastAsianJustifierRules));
    if (!block) {
        setEngineError(error, ErrorKind::outOfMemory, EngineModule::layout, 71);
        return nullptr;
    }
    auto* rules = new (block) EastAsianJustifierRules(allocator);
    rules->ruleSet = queryEngineFeature(allocator, 1);
    return rules;
}

uint32_t EastAsianJustifierRules::characterClass(uint32_t code, bool sideways)
{
    const uint32_t* end = kEastAsianClasses + sizeof kEastAsianClasses / sizeof kEastAsianClasses[0];
    const uint32_t* entry = std::upper_bound(kEastAsianClasses, end, code,
                                             [](uint32_t c, uint32_t word) { return c < (word & 0x1FFFFF); });
    const uint32_t word = entry[-1];
    const bool applies = (word >> (sideways ? 22 : 21)) & 1;
    return applies ? (word >> 23) & 0xFF : 30;
}

int32_t EastAsianJustifierRules::punctuationClass(uint32_t code, bool sideways) const
{
    const uint32_t word = findPackedKey(kEastAsianPunctuation, sizeof kEastAsianPunctuation / 4, 0x1FFFFF, code,
                                        0x6600000);
    return int32_t((word >> (sideways ? 25 : 21)) & 3);
}

void EastAsianJustifierRules::assignClasses(ElementArray* array, uint32_t first, uint32_t end) const
{
    for (uint32_t i = first; i < end;) {
        const uint32_t clusterEnd = array->clusterEnd(i, end);
        const uint32_t c = array->code(i);
        const bool sideways = isSidewaysRotation(array->rotation(i));
        uint32_t cls = c == 0x2013 ? (sideways ? 30 : 37) : characterClass(c, sideways);
        if (cls == 38 && clusterEnd - i > 1)
            cls = 37;
        for (uint32_t k = i; k < clusterEnd; ++k)
            array->setJustificationClass(k, cls);
        i = clusterEnd;
    }
}

bool EastAsianJustifierRules::isTrailingSpace(uint32_t cls) const
{
    return cls == 2 || cls == 38 || (cls == 24 && deferIdeographicSpace);
}

const SpacingRecord* EastAsianJustifierRules::pairSpacing(uint32_t own, uint32_t neighbour, uint32_t side) const
{
    if (own > 38 || neighbour > 38)
        return nullptr;
    const uint32_t rowOwn = kPairRowOfClass[own], rowNeighbour = kPairRowOfClass[neighbour];
    const uint32_t n = side == 1 ? kPairTable[rowNeighbour][rowOwn] & 0xF : kPairTable[rowOwn][rowNeighbour] >> 4;
    return n ? &kPairRecords[n] : nullptr;
}

const SpacingRecord* EastAsianJustifierRules::baseRecord() const
{
    return &kEastAsianBase;
}

bool EastAsianJustifierRules::allowsTracking(uint32_t own, uint32_t neighbour, uint32_t) const
{
    return own != 1 && neighbour != 1 && neighbour != 2;
}

void EastAsianJustifierRules::chooseBreak(const WidthAccumulator& fitting, uint32_t fittingEnd,
                                          const WidthAccumulator& overflowing, uint32_t overflowingEnd, int32_t width,
                                          const ElementArray* array, bool* useFitting, bool* allowHyphenation) const
{
    if (style == prioritizeLeastAdjustment) {
        chooseLeastAdjustment(fitting, overflowing, width, useFitting, allowHyphenation);
        *allowHyphenation = false;
        return;
    }
    *useFitting = true;
    *allowHyphenation = false;
    if (style != pushInKinsoku || fittingEnd >= array->count || overflowingEnd == 0)
        return;
    const uint32_t l = array->justificationClass(fittingEnd);
    const uint32_t m = array->justificationClass(overflowingEnd - 1);
    const bool prohibited = (l >= 5 && l <= 7) || (m >= 5 && m <= 21) || (m >= 25 && m <= 27);
    if (prohibited && overflowing.fits(width))
        *useFitting = false;
}

} // namespace fonts
