#pragma once

#include "vm/objects/VMObject.h"

namespace vm {

class Namespace;
struct Multiname;

// A script QName: a local name (null for any name), a namespace (null for
// any namespace) and an attribute mark.
class QNameObject : public VMObject {
public:
    QNameObject(VTable* vtable, VMObject* delegate, String* localName, Namespace* ns, bool attribute);
    ~QNameObject() override;

    static QNameObject* asQName(Atom atom);

    String* localName() const { return localName_; }
    Namespace* ns() const { return ns_; }
    bool isAttribute() const { return attribute_; }
    // The E4X name: qualified when a namespace was given.
    void getMultiname(Multiname& out) const;

    // --- natives ---
    // "*" for any name.
    String* localNameText();
    // Null for any namespace, else the URI.
    Atom uri();

    Atom nextName(int32_t index) override;
    Atom nextValue(int32_t index) override;
    int32_t nextNameIndex(int32_t index) override;

private:
    String* localName_ = nullptr;
    Namespace* ns_ = nullptr;
    bool attribute_ = false;
};

} // namespace vm
