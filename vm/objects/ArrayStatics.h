#pragma once

#include "vm/core/Atom.h"

#include <cstdint>

namespace vm {

class ArrayClass;
class ArrayObject;

// The class statics behind the thin Array methods. Each takes the receiver
// as an atom and works on any object through its element operations; an
// ArrayObject receiver first tries the dense shortcut.
class ArrayStatics {
public:
    static Atom concat(ArrayClass* c, Atom o, ArrayObject* args);
    static Atom pop(ArrayClass* c, Atom o);
    static Atom shift(ArrayClass* c, Atom o);
    static uint32_t unshift(ArrayClass* c, Atom o, ArrayObject* args);
    static Atom reverse(ArrayClass* c, Atom o);
    static Atom slice(ArrayClass* c, Atom o, double start, double end);
    static Atom splice(ArrayClass* c, Atom o, ArrayObject* args);
    static int32_t indexOf(ArrayClass* c, Atom o, Atom value, int32_t from);
    static int32_t lastIndexOf(ArrayClass* c, Atom o, Atom value, int32_t from);
    static bool every(ArrayClass* c, Atom o, Atom callback, Atom thisObject);
    static Atom filter(ArrayClass* c, Atom o, Atom callback, Atom thisObject);
    static void forEach(ArrayClass* c, Atom o, Atom callback, Atom thisObject);
    static Atom map(ArrayClass* c, Atom o, Atom callback, Atom thisObject);
    static bool some(ArrayClass* c, Atom o, Atom callback, Atom thisObject);
    static Atom sort(ArrayClass* c, Atom o, ArrayObject* args);
    static Atom sortOn(ArrayClass* c, Atom o, Atom names, Atom options);
};

} // namespace vm
