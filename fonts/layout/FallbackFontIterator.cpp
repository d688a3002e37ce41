#include "fonts/layout/FallbackFontIterator.h"

#include "fonts/core/EngineAllocator.h"
#include "fonts/core/LocaleInfo.h"
#include "fonts/core/UnicodeProperties.h"
#include "fonts/layout/FallbackFontRegistry.h"
#include "fonts/layout/FontRequestHost.h"

namespace fonts {

FallbackFontIterator* FallbackFontIterator::create(FallbackFontRegistry* registry, uint32_t script, uint32_t code,
                                                   const LocaleInfo* locale, int bold, int italic, EngineError* error)
{
    auto* iterator = allocateRecord<FallbackFontIterator>(registry->allocator);
    if (!iterator) {
        setEngineError(error, ErrorKind::outOfMemory, EngineModule::layout, 20);
        return nullptr;
    }
    iterator->allocator = registry->allocator;
    iterator->error = error;
    iterator->registry = registry;
    iterator->script = script;
    iterator->characterClass = fonts::characterClass(code);
    iterator->startLocale = locale ? locale : defaultLocaleInfo();
    iterator->nextLocale = iterator->startLocale;
    iterator->bold = bold;
    iterator->italic = italic;
    iterator->advance();
    return iterator;
}

void FallbackFontIterator::release(FallbackFontIterator* iterator)
{
    if (iterator)
        iterator->allocator->free(iterator->allocator, iterator);
}

bool FallbackFontIterator::matchList(const LocaleFallbackNode* list)
{
    while (!chainEnded) {
        const LocaleInfo* locale = nextLocale;
        const LocaleFallbackNode* node = FallbackFontRegistry::findNode(list, locale);
        nextLocale = LocaleInfo::parent(locale);
        chainEnded = nextLocale == nullptr;
        if (node) {
            current = node->fonts;
            return true;
        }
    }
    return false;
}

void FallbackFontIterator::advance()
{
    current = nullptr;
    if (script < kScriptStageOver) {
        if (matchList(registry->scriptLists[script]))
            return;
        script = kScriptStageOver;
        nextLocale = startLocale;
        chainEnded = false;
    }
    if (characterClass < FallbackFontRegistry::kClassListCount)
        matchList(registry->classLists[characterClass]);
}

FontFace* FallbackFontIterator::next()
{
    if (!current)
        return nullptr;
    const FallbackFontEntry* entry = current;
    current = current->next;
    if (!current)
        advance();
    if (!registry->host)
        return nullptr;
    return registry->host->requestFont(allocator, error, entry->font, bold, italic);
}

} // namespace fonts
