#pragma once

namespace vm {

class E4XNode;
class Namespace;
class String;
class VMCore;
struct XMLSettings;

// Builds an E4X tree from XML text, reporting malformed text as TypeErrors.
// With a default namespace the nodes hang below a wrapper element named
// "parent" that declares it; without one the first node read is the root.
class XMLTreeBuilder {
public:
    static E4XNode* build(VMCore* core, String* text, Namespace* defaultNamespace, Namespace* publicNS,
                          const XMLSettings& settings);
};

} // namespace vm
