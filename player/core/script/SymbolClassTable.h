#pragma once

#include <unordered_map>

namespace display {
class SCharacter;
}

namespace vm {
class ClassClosure;
class Traits;
}

namespace player {

// One movie's links between script classes and its symbols: the first symbol linked to a class
// stays the class's, and the first class linked to a symbol stays the symbol's. The owning
// toplevel keeps the linked classes alive.
class SymbolClassTable {
public:
    void linkClass(display::SCharacter* symbol, vm::ClassClosure* classObject);
    void unlinkSymbol(display::SCharacter* symbol);

    display::SCharacter* symbolOf(const vm::Traits* instanceTraits) const;
    vm::ClassClosure* classOf(const display::SCharacter* symbol) const;

private:
    void linkSymbol(display::SCharacter* symbol, vm::ClassClosure* classObject);

    std::unordered_map<const vm::Traits*, display::SCharacter*> symbols_;
    std::unordered_map<const display::SCharacter*, vm::ClassClosure*> classes_;
};

} // namespace player
