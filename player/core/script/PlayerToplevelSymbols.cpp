#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerToplevel.h"
#include "player/core/script/SymbolClassTable.h"

#include "display/SCharacter.h"
#include "display/ScriptPlayer.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/Traits.h"

#include <memory>
#include <utility>
#include <vector>

namespace player {

// The movies whose links resolve this toplevel's classes, in the order they linked first.
struct PlayerToplevel::LinkedMovies {
    std::vector<std::pair<display::ScriptPlayer*, std::unique_ptr<SymbolClassTable>>> entries;
};

PlayerToplevel::~PlayerToplevel()
{
    delete linkedMovies_;
}

SymbolClassTable* PlayerToplevel::symbolClassTable(display::ScriptPlayer* movie, bool create)
{
    if (!linkedMovies_) {
        if (!create)
            return nullptr;
        linkedMovies_ = new LinkedMovies();
    }
    for (auto& [linked, table] : linkedMovies_->entries)
        if (linked == movie)
            return table.get();
    if (!create)
        return nullptr;
    linkedMovies_->entries.emplace_back(movie, std::make_unique<SymbolClassTable>());
    return linkedMovies_->entries.back().second.get();
}

void PlayerToplevel::linkSymbolClass(display::ScriptPlayer* movie, display::SCharacter* symbol,
                                     vm::ClassClosure* classObject)
{
    if (linkedClasses_.indexOf(classObject) < 0)
        linkedClasses_.add(classObject);
    symbolClassTable(movie, true)->linkClass(symbol, classObject);
}

void PlayerToplevel::removeMovie(display::ScriptPlayer* movie)
{
    if (!linkedMovies_)
        return;
    auto& entries = linkedMovies_->entries;
    std::erase_if(entries, [&](const auto& entry) { return entry.first == movie; });
}

display::SCharacter* PlayerToplevel::findSymbolForClass(vm::Traits* instanceTraits, int32_t kind)
{
    if (!linkedMovies_)
        return nullptr;
    for (auto& [movie, table] : linkedMovies_->entries) {
        for (vm::Traits* traits = instanceTraits; traits; traits = traits->base()) {
            display::SCharacter* symbol = table->symbolOf(traits);
            if (!symbol)
                continue;
            const int32_t symbolKind =
                symbol->kind == display::SCharacter::RuntimePlaceholder ? int32_t(display::SCharacter::Sprite) : symbol->kind;
            if (kind == -1 || symbolKind == kind)
                return symbol;
            playerCore()->player().setFatalError(true);
            playerCore()->throwInvalidContent(this, movie->resolvedUrl());
        }
    }
    return nullptr;
}

vm::ClassClosure* PlayerToplevel::findClassForSymbol(const display::SCharacter* symbol)
{
    if (!linkedMovies_)
        return nullptr;
    for (auto& entry : linkedMovies_->entries)
        if (vm::ClassClosure* found = entry.second->classOf(symbol))
            return found;
    return nullptr;
}

} // namespace player
