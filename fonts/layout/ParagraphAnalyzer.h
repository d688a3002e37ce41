#pragma once

#include <cstdint>

namespace fonts {

struct ElementArray;

// The analysis passes over a filled element array before shaping: bidi levels, grapheme
// clusters, words, scripts and automatic kerning; rotation and typographic case on request.
class ParagraphAnalyzer
{
public:
    static void analyze(ElementArray* array, uint32_t first, uint32_t end);

    static uint32_t nextParagraphEnd(const ElementArray* array, uint32_t from, uint32_t end);
    static uint32_t matchingEmbeddingEnd(const ElementArray* array, uint32_t start, uint32_t end);
    // 1 when the range holds nothing right-to-left, 0 when the bidi pass is needed.
    static int32_t needsBidi(const ElementArray* array, uint32_t first, uint32_t end);

    static void markGraphemeClusters(ElementArray* array, uint32_t first, uint32_t end);
    static void markWords(ElementArray* array, uint32_t first, uint32_t end);
    static void assignScripts(ElementArray* array, uint32_t first, uint32_t end);
    static void resolveAutoKerning(ElementArray* array, uint32_t first, uint32_t end);
    static uint32_t wordClassOf(void* array, int32_t index);

    static void resolveAutoRotation(ElementArray* array, uint32_t first, uint32_t end, uint32_t rotationForUpright,
                                    uint32_t rotationForOthers);
    // Transform 1 upper, 2 lower, 3 capitals to small capitals; returns the new end of the range.
    static uint32_t applyTypographicCase(ElementArray* array, uint32_t first, uint32_t end, uint32_t caseTransform);
};

} // namespace fonts
