#pragma once

// The paragraph the layout benchmarks break: 1,000 words drawn from a fixed list by a fixed seed,
// so the engine's own benchmark and the script boundary's lay out the same text.
#include <cstdint>
#include <string>

namespace bench {

inline const std::u16string& benchParagraph()
{
    static const std::u16string text = [] {
        static const char16_t* words[] = {u"the",     u"quick", u"brown",   u"fox",   u"jumps", u"over",
                                          u"lazy",    u"dog",   u"Waving",  u"AVATAR", u"office", u"typography",
                                          u"kerning", u"To",    u"justify", u"lines", u"of",    u"text"};
        std::u16string out;
        uint32_t seed = 12345;
        for (int k = 0; k < 1000; ++k) {
            seed = seed * 1103515245 + 12345;
            out += words[(seed >> 16) % (sizeof words / sizeof words[0])];
            out += u' ';
        }
        return out;
    }();
    return text;
}

} // namespace bench
