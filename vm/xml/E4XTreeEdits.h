#pragma once

namespace vm {

class E4XNode;
class Namespace;
class String;
class VMCore;

// What the tree edits announce; the XML object turns each call into its
// script notifications. Calls come only while a notification function is in
// scope of the changed node.
class E4XChangeListener {
public:
    virtual ~E4XChangeListener() = default;
    virtual void nodeRemoved(E4XNode* element, E4XNode* removed) = 0;
    virtual void textSet(E4XNode* text, String* value, String* former) = 0;
    virtual void namespaceRemoved(E4XNode* element, Namespace* ns) = 0;
};

// The whole-subtree edits of E4X (normalize, removeNamespace). Both test the
// native stack limit at every level (stack-overflow error on deep trees).
class E4XTreeEdits {
public:
    static void normalize(VMCore* core, E4XNode* node, E4XChangeListener* listener);
    static void removeNamespace(VMCore* core, E4XNode* node, Namespace* ns, Namespace* publicNS,
                                E4XChangeListener* listener);
};

} // namespace vm
