#pragma once

#include "gc/HeldWords.h"
#include "vm/core/Atom.h"

namespace vm {

// Atoms a native builds or copies in its own memory (a call's arguments, values it walks while
// calling out), held as gc::HeldWords holds them.
using HeldAtoms = gc::HeldWords<Atom>;

} // namespace vm
