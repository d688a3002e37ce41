#pragma once

#include "vm/core/Atom.h"

#include <cstdint>

namespace vm {

class Namespace;
class QNameObject;
class Toplevel;
struct Multiname;

// The name coercions of the XML classes: property name values and compiled
// code's multinames turned into E4X names.
class XMLNames {
public:
    // A QName, "@name", "*", a namespace's URI or any value's string form;
    // plain names are read in the current public namespace.
    static void toXMLName(Toplevel* toplevel, Atom name, Multiname& out);
    // A QName marked as attribute for the value.
    static QNameObject* toAttributeName(Toplevel* toplevel, Atom name);
    // A compiled-code multiname with the default XML namespace added.
    static void qualifyXMLName(Toplevel* toplevel, const Multiname& name, Multiname& out);
    // The default XML namespace of the running code (TypeError 1082 when none).
    static Namespace* defaultNamespace(Toplevel* toplevel);
    // A name that is neither an attribute nor any name and reads as a canonical array index.
    static bool isIndexName(const Multiname& name, uint32_t& index);
    // The wildcard local name, whatever its namespaces.
    static bool isAnyName(const Multiname& name);
};

} // namespace vm
