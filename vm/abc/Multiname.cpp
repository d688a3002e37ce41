#include "vm/abc/Multiname.h"

#include "vm/abc/Namespace.h"
#include "vm/abc/NamespaceSet.h"
#include "vm/core/TextWriter.h"

namespace vm {

Namespace* Multiname::namespaceAt(uint32_t i) const
{
    if (!hasNamespaceSet())
        return static_cast<Namespace*>(ns);
    NamespaceSet* set = namespaceSet();
    return set && i < set->count() ? set->at(i) : nullptr;
}

uint32_t Multiname::namespaceCount() const
{
    if (!hasNamespaceSet())
        return 1;
    NamespaceSet* set = namespaceSet();
    return set ? set->count() : 0;
}

bool Multiname::matches(const Multiname* other) const
{
    if (other && isAttribute() != other->isAttribute())
        return false;
    if (isRuntimeName() || name) {
        if (!other || other->name != name)
            return false;
    } else if (!isQualified()) {
        return true;
    }
    if (!isRuntimeNamespace() && !hasNamespaceSet() && !ns)
        return true;
    if (!other)
        return false;
    Namespace* target = other->namespaceAt(0);
    if (!target)
        return false;
    for (uint32_t i = 0, n = namespaceCount(); i < n; ++i) {
        Namespace* candidate = namespaceAt(i);
        if (candidate && candidate->uri() == target->uri() && candidate->kind() == target->kind())
            return true;
    }
    return false;
}

namespace {

void writeNamePart(TextWriter& writer, const Multiname& name)
{
    if (name.isRuntimeName())
        writer.writeCString("[]");
    else if (name.name)
        writer.writeString(name.name);
    else
        writer.writeChar('*');
}

void writeMember(TextWriter& writer, const Namespace* ns)
{
    if (ns->isPublic())
        writer.writeCString("public");
    else
        ns->write(writer);
}

} // namespace

void Multiname::write(TextWriter& writer, WriteMode mode) const
{
    const char* at = isAttribute() ? "@" : "";
    if (!isRuntimeNamespace() && !hasNamespaceSet() && !ns) {
        writer.writeCString(at).writeCString("*::");
        writeNamePart(writer, *this);
        return;
    }
    if (isRuntimeNamespace()) {
        writer.writeCString(at).writeCString("[]::");
        writeNamePart(writer, *this);
        return;
    }
    if (!hasNamespaceSet() || (namespaceCount() == 1 && isQualified())) {
        Namespace* single = namespaceAt(0);
        if (single && !single->isPublic()) {
            single->write(writer);
            writer.writeCString("::");
        }
        writer.writeCString(at);
        writeNamePart(writer, *this);
        return;
    }
    uint32_t count = namespaceCount();
    if (mode == kNameOnlyForSets) {
        writeNamePart(writer, *this);
        return;
    }
    if (mode == kNamespacesOnly) {
        for (uint32_t i = 0; i < count; ++i) {
            if (i)
                writer.writeChar(',');
            writeMember(writer, namespaceAt(i));
        }
        return;
    }
    writer.writeCString(at).writeChar('{');
    for (uint32_t i = 0; i < count; ++i) {
        if (i)
            writer.writeChar(',');
        writeMember(writer, namespaceAt(i));
    }
    writer.writeCString("}::");
    writeNamePart(writer, *this);
}

void QualifiedName::write(TextWriter& writer, const Namespace* ns, const String* name)
{
    if (ns && ns->kind() == Namespace::kPublic && !ns->isPublic()) {
        ns->write(writer);
        writer.writeCString("::");
    }
    writer.writeString(name);
}

void QualifiedName::writeWithAt(TextWriter& writer, const Namespace* ns, const String* name, bool attribute,
                                bool publicOnly)
{
    if (attribute)
        writer.writeChar('@');
    if (ns && !ns->isPublic() && !(publicOnly && ns->kind() != Namespace::kPublic)) {
        ns->write(writer);
        writer.writeCString("::");
    }
    writer.writeString(name);
}

} // namespace vm
