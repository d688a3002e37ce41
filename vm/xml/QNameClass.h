#pragma once

#include "vm/objects/ClassClosure.h"

namespace vm {

class Namespace;
class QNameObject;
struct Multiname;

// The class object of QName: QName(q) answers q itself; every other call
// and construction builds a new, non-attribute name.
class QNameClass : public ClassClosure {
public:
    static constexpr int32_t kClassId = 39;

    explicit QNameClass(VTable* classVTable);
    static ClassClosure* create(VTable* classVTable, ClassClosure* base);
    static QNameClass* of(Toplevel* toplevel);

    Atom call(int32_t argc, Atom* argv) override;
    Atom construct(int32_t argc, Atom* argv) override;

    QNameObject* newQName(String* localName, Namespace* ns, bool attribute);
    QNameObject* fromMultiname(const Multiname& name);
    // A QName value is copied; "*" is any name in any namespace; other names
    // (the empty one for undefined) take the default XML namespace.
    QNameObject* fromName(Atom nameValue, bool attribute);
    // The given namespace (null for any) with the local name of a value.
    QNameObject* fromNamespace(Namespace* ns, Atom nameValue, bool attribute);

private:
    // The interned local name of a value: a QName's own, "" for undefined, null for "*".
    String* localNameOf(Atom nameValue);
};

} // namespace vm
