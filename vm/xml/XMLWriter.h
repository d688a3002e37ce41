#pragma once

#include <cstdint>

namespace vm {

class E4XNode;
class Namespace;
class String;
class TextWriter;
class VMCore;
struct XMLSettings;
template <class T> class RCList;

// The text form of E4X nodes: pretty layout, escaping, namespace prefixes and
// the placement of namespace declarations.
class XMLWriter {
public:
    XMLWriter(VMCore* core, const XMLSettings& settings, Namespace* publicNS)
        : core(core), settings(settings), publicNS(publicNS)
    {
    }

    // ancestorNamespaces: the namespaces declared by enclosing output. deep
    // false writes only an element's start tag.
    void write(TextWriter& writer, const E4XNode* node, RCList<Namespace>& ancestorNamespaces, int32_t indent,
               bool deep);
    String* toXMLString(const E4XNode* node);
    // The string conversion: values as they are, simple content joined, the
    // rest as toXMLString.
    String* toString(const E4XNode* node);

    Namespace* findNamespaceByURI(String* uri, const RCList<Namespace>& ancestorNamespaces);
    Namespace* generatePrefix(String* uri, const RCList<Namespace>& ancestorNamespaces);

private:
    void writeElement(TextWriter& writer, const E4XNode* node, RCList<Namespace>& ancestorNamespaces,
                      int32_t indent, bool deep);
    bool prettyLayout() const;

    VMCore* core;
    const XMLSettings& settings;
    Namespace* publicNS;
};

} // namespace vm
