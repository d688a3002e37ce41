#include "player/core/script/SymbolClassTable.h"

#include "display/SCharacter.h"
#include "vm/objects/ClassClosure.h"

namespace player {

void SymbolClassTable::linkClass(display::SCharacter* symbol, vm::ClassClosure* classObject)
{
    symbols_.emplace(classObject->instanceTraits(), symbol);
    linkSymbol(symbol, classObject);
}

void SymbolClassTable::linkSymbol(display::SCharacter* symbol, vm::ClassClosure* classObject)
{
    if (classes_.emplace(symbol, classObject).second)
        symbol->flags |= display::SCharacter::hasLinkedClass;
}

void SymbolClassTable::unlinkSymbol(display::SCharacter* symbol)
{
    const auto linked = classes_.find(symbol);
    if (linked == classes_.end())
        return;
    const auto back = symbols_.find(linked->second->instanceTraits());
    if (back != symbols_.end() && back->second == symbol)
        symbols_.erase(back);
    classes_.erase(linked);
    symbol->flags &= uint8_t(~display::SCharacter::hasLinkedClass);
}

display::SCharacter* SymbolClassTable::symbolOf(const vm::Traits* instanceTraits) const
{
    const auto found = symbols_.find(instanceTraits);
    return found == symbols_.end() ? nullptr : found->second;
}

vm::ClassClosure* SymbolClassTable::classOf(const display::SCharacter* symbol) const
{
    const auto found = classes_.find(symbol);
    return found == classes_.end() ? nullptr : found->second;
}

} // namespace player
