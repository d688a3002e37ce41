#include "vm/xml/XMLTreeBuilder.h"

#include "vm/abc/Multiname.h"
#include "vm/abc/Namespace.h"
#include "vm/core/CompatibilityFlags.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/xml/ElementE4XNode.h"
#include "vm/xml/ValueE4XNode.h"
#include "vm/xml/XMLSettings.h"
#include "vm/xml/XMLTagRecord.h"
#include "vm/xml/XMLTokenizer.h"

namespace vm {

namespace {

constexpr int32_t kInternedTextLimit = 32;

int32_t errorIdFor(int32_t result)
{
    switch (result) {
    case XMLTokenizer::kUnterminatedCData:
        return 1091;
    case XMLTokenizer::kUnterminatedXmlDeclaration:
        return 1092;
    case XMLTokenizer::kUnterminatedDoctype:
        return 1093;
    case XMLTokenizer::kUnterminatedComment:
        return 1094;
    case XMLTokenizer::kUnterminatedAttribute:
        return 1095;
    case XMLTokenizer::kUnterminatedProcessingInstruction:
        return 1097;
    default:
        return 1090;
    }
}

bool matchesAt(const String* text, int32_t position, const String* part)
{
    if (position + part->length() > text->length())
        return false;
    for (int32_t i = 0; i < part->length(); ++i) {
        if (text->charAt(position + i) != part->charAt(i))
            return false;
    }
    return true;
}

bool endTagMatches(VMCore* core, String* endText, ElementE4XNode* element, Namespace* publicNS, bool strict)
{
    Multiname name;
    element->getQName(name, publicNS);
    String* local = name.name ? name.name : core->emptyString();
    int32_t length = endText->length();
    if (length == local->length() + 1 && matchesAt(endText, 1, local))
        return true;
    Namespace* ns = name.singleNamespace();
    Atom prefix = ns ? ns->prefix() : kUndefinedAtom;
    if (atomKind(prefix) == kStringTag && !atomIsNull(prefix)) {
        auto* prefixText = static_cast<String*>(atomPointer(prefix));
        if (!prefixText->isEmpty() && length == prefixText->length() + local->length() + 2 &&
            matchesAt(endText, 1, prefixText) && endText->charAt(prefixText->length() + 1) == ':' &&
            matchesAt(endText, prefixText->length() + 2, local))
            return true;
    }
    bool namesEqual = endText->substring(1, length)->equals(local);
    Namespace* defaultNs = core->defaultXmlNamespace();
    if (!defaultNs)
        core->throwTypeError(1082);
    bool urisEqual = ns && ns->uri()->equals(defaultNs->uri());
    return strict ? namesEqual && urisEqual : namesEqual || !urisEqual;
}

} // namespace

E4XNode* XMLTreeBuilder::build(VMCore* core, String* text, Namespace* defaultNamespace, Namespace* publicNS,
                               const XMLSettings& settings)
{
    gc::GC* collector = core->collector();
    XMLTokenizer tokenizer(core, text);
    tokenizer.setIgnoreWhitespace(settings.ignoreWhitespace);
    tokenizer.setTrimText(true);

    E4XNode* root = nullptr;
    ElementE4XNode* wrapper = nullptr;
    ElementE4XNode* current = nullptr;
    if (defaultNamespace) {
        wrapper = ElementE4XNode::create(collector, nullptr);
        Namespace* made = Namespace::create(collector, core->emptyString()->toAtom(), defaultNamespace->uri(),
                                            Namespace::kPublic, defaultNamespace->apiVersion());
        // The intern table matches by URI alone; an entry with another prefix
        // would not declare the default namespace.
        Namespace* declared = core->internNamespace(made);
        if (declared->prefix() != made->prefix())
            declared = made;
        wrapper->addInScopeNamespace(core, declared, publicNS);
        wrapper->setQName(core, core->constant(CoreString::Parent), declared);
        root = wrapper;
        current = wrapper;
    }
    bool strict = core->currentCompatibility()->xmlStrictEndTags();

    auto place = [&](E4XNode* node) {
        if (!root)
            root = node;
        else if (current)
            current->appendChildNode(node);
    };

    XMLTagRecord tag(collector);
    int32_t result;
    while ((result = tokenizer.getNext(tag)) == XMLTokenizer::kRecord) {
        switch (tag.type) {
        case XMLTokenizer::kElementTag:
            if (tag.text->isEmpty() || tag.text->charAt(0) != '/') {
                ElementE4XNode* element = ElementE4XNode::create(collector, nullptr);
                place(element);
                if (!tag.empty)
                    current = element;
                element->setNamespacesAndAttributes(core, tag, publicNS);
                String* name = tag.text;
                Namespace* ns = element->resolvePrefix(core, name, false);
                element->setQName(core, name, ns ? ns : publicNS);
                break;
            }
            if (!current)
                core->throwTypeError(1088);
            if (endTagMatches(core, tag.text, current, publicNS, strict)) {
                if (wrapper && current == wrapper)
                    core->throwTypeError(1088);
                if (current != root)
                    current = static_cast<ElementE4XNode*>(current->parent());
            } else {
                if (current == root)
                    core->throwTypeError(1088);
                core->throwTypeError(1085, current->localName(), current->localName());
            }
            break;
        case XMLTokenizer::kTextTag: {
            String* value = tag.text;
            if (value->length() < kInternedTextLimit)
                value = core->internString(value);
            place(TextE4XNode::create(collector, nullptr, value));
            break;
        }
        case XMLTokenizer::kCDataTag:
            place(CDATAE4XNode::create(collector, nullptr, tag.text));
            break;
        case XMLTokenizer::kProcessingInstructionTag: {
            if (settings.ignoreProcessingInstructions)
                break;
            String* pi = tag.text;
            int32_t space = pi->indexOfCharCode(' ', 0, pi->length());
            String* target = pi;
            String* value = core->emptyString();
            if (space >= 0) {
                target = pi->substring(0, space);
                int32_t valueStart = space + 1;
                while (valueStart < pi->length() && XMLTokenizer::isWhitespace(pi->charAt(valueStart)))
                    ++valueStart;
                value = pi->substring(valueStart, pi->length());
            }
            PIE4XNode* node = PIE4XNode::create(collector, nullptr, value);
            node->setQName(core, target, publicNS);
            place(node);
            break;
        }
        case XMLTokenizer::kCommentTag:
            if (!settings.ignoreComments)
                place(CommentE4XNode::create(collector, nullptr, tag.text));
            break;
        default:
            break;
        }
    }
    if (result != XMLTokenizer::kEndOfInput)
        core->throwTypeError(errorIdFor(result));
    if (current && current != root)
        core->throwTypeError(1085, current->localName(), current->localName());
    return root;
}

} // namespace vm
