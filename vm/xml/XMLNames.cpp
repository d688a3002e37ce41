#include "vm/xml/XMLNames.h"

#include "vm/abc/Multiname.h"
#include "vm/abc/Namespace.h"
#include "vm/abc/NamespaceSet.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/types/Toplevel.h"
#include "vm/xml/QNameClass.h"
#include "vm/xml/QNameObject.h"

namespace vm {

namespace {

// "*" is any name, "@" marks an attribute; the local name is interned.
void splitName(VMCore* core, String* text, Multiname& out)
{
    if (text->length() > 0 && text->charAt(0) == '@') {
        out.flags |= Multiname::kAttribute;
        text = text->substring(1, text->length());
    }
    out.name = text->equalsLatin1("*") ? nullptr : core->internString(text);
}

} // namespace

void XMLNames::toXMLName(Toplevel* toplevel, Atom name, Multiname& out)
{
    VMCore* core = toplevel->core();
    if (atomIsNullOrUndefined(name))
        toplevel->throwTypeError(1010);
    out = Multiname();
    if (QNameObject* qname = QNameObject::asQName(name)) {
        qname->getMultiname(out);
        return;
    }
    String* text = atomKind(name) == kNamespaceTag ? static_cast<Namespace*>(atomPointer(name))->uri()
                                                   : core->atomToString(name);
    splitName(core, text, out);
    if (out.name) {
        out.ns = core->currentPublicNamespace();
        out.flags |= Multiname::kQualified;
    }
}

QNameObject* XMLNames::toAttributeName(Toplevel* toplevel, Atom name)
{
    if (atomIsNullOrUndefined(name))
        toplevel->throwTypeError(1010);
    QNameObject* qname = QNameObject::asQName(name);
    if (qname && qname->isAttribute())
        return qname;
    if (atomKind(name) == kNamespaceTag)
        name = static_cast<Namespace*>(atomPointer(name))->uri()->toAtom();
    else if (atomKind(name) == kObjectTag && !qname)
        name = toplevel->core()->atomToString(name)->toAtom();
    return QNameClass::of(toplevel)->fromName(name, true);
}

void XMLNames::qualifyXMLName(Toplevel* toplevel, const Multiname& name, Multiname& out)
{
    out = name;
    if (name.isRuntimeNamespace() || (name.isQualified() && !name.hasNamespaceSet()))
        return;
    VMCore* core = toplevel->core();
    if (name.name) {
        out.name = nullptr;
        splitName(core, name.name, out);
    }
    Namespace* defaultNS = defaultNamespace(toplevel);
    uint32_t count = name.namespaceCount();
    for (uint32_t i = 0; i < count; ++i) {
        Namespace* ns = name.namespaceAt(i);
        if (ns && ns->uri() == defaultNS->uri() && ns->kind() == defaultNS->kind()) {
            if (count == 1) {
                out.ns = ns;
                out.flags &= ~uint32_t(Multiname::kNamespaceSet);
            }
            return;
        }
    }
    NamespaceSet* set = NamespaceSet::create(core->collector(), count + 1);
    bool containsPublic = defaultNS->isPublic();
    for (uint32_t i = 0; i < count; ++i) {
        set->setAt(i, name.namespaceAt(i));
        containsPublic = containsPublic || (name.namespaceAt(i) && name.namespaceAt(i)->isPublic());
    }
    set->setAt(count, defaultNS);
    if (containsPublic)
        set->setContainsPublic();
    out.ns = set;
    out.flags = (out.flags | Multiname::kNamespaceSet) & ~uint32_t(Multiname::kQualified);
}

Namespace* XMLNames::defaultNamespace(Toplevel* toplevel)
{
    Namespace* ns = toplevel->core()->defaultXmlNamespace();
    if (!ns)
        toplevel->throwTypeError(1082);
    return ns;
}

bool XMLNames::isIndexName(const Multiname& name, uint32_t& index)
{
    return !name.isAttribute() && name.name && name.name->getArrayIndex(index);
}

bool XMLNames::isAnyName(const Multiname& name)
{
    return !name.name && !name.isRuntimeName();
}

} // namespace vm
