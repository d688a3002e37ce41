// The first-generation XML tree: nodes keep explicit parent and sibling links (and, once asked for,
// an array mirror of their children); a document builds its tree from XMLParser's tokens and
// writes its tree back without any whitespace of its own.

#include "PlayerApiFixtureBlock.h"
#include "PlayerApiFixtureXmlDocumentBodies.h"

#include "api/natives/xml/XMLParserObject.h"
#include "api/natives/xml/XMLTagObject.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/builtin/BuiltinScript.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/VMObject.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"
#include "vm/types/TraitsBindings.h"
#include "vm/xml/XMLTokenizer.h"

#include <string>

namespace api::playerApiFixtureXmlDocument {

using ClassId = PlayerApiFixtureBlock::ClassId;

namespace {

constexpr uint32_t kElementNode = 1;
constexpr uint32_t kTextNode = 3;
constexpr int32_t kRecursion = 2103;
constexpr int32_t kNotAChild = 2102;

// The parse statuses beyond the tokenizer's own.
constexpr int32_t kOutOfMemory = -7;
constexpr int32_t kUnterminatedElement = -9;
constexpr int32_t kElementNeverBegun = -10;

int32_t parseErrorId(int32_t status)
{
    switch (status) {
    case vm::XMLTokenizer::kUnterminatedCData: return 1091;
    case vm::XMLTokenizer::kUnterminatedXmlDeclaration: return 1092;
    case vm::XMLTokenizer::kUnterminatedDoctype: return 1093;
    case vm::XMLTokenizer::kUnterminatedComment: return 1094;
    case vm::XMLTokenizer::kMalformedElement: return 1090;
    case kOutOfMemory: return 1000;
    case vm::XMLTokenizer::kUnterminatedAttribute: return 1095;
    case kUnterminatedElement: return 1096;
    case kElementNeverBegun: return 2070;
    default: return 2071;
    }
}

vm::VMObject* objectOf(vm::Atom value)
{
    return vm::atomKind(value) == vm::kObjectTag && !vm::atomIsNull(value) ? static_cast<vm::VMObject*>(vm::atomPointer(value)) : nullptr;
}

vm::String* stringOf(vm::Atom value)
{
    return vm::atomKind(value) == vm::kStringTag && !vm::atomIsNull(value) ? reinterpret_cast<vm::String*>(vm::atomPointer(value)) : nullptr;
}

// A node's fields as compiled script reads and writes them: the public links and names through
// their slots by name, the two private fields by their bindings.
class Node {
public:
    Node(vm::VMObject* self, vm::MethodEnv* env) : self_(self), env_(env), core_(env->core()) {}

    vm::VMObject* object() const { return self_; }
    vm::Atom get(const char* name) const { return env_->toplevel()->getPublicProperty(self_->toAtom(), core_->internConstantString(name)); }
    void set(const char* name, vm::Atom value) const
    {
        env_->toplevel()->setPublicProperty(self_->toAtom(), core_->internConstantString(name), value);
    }
    vm::VMObject* link(const char* name) const { return objectOf(get(name)); }
    void setLink(const char* name, vm::VMObject* node) const { set(name, node ? node->toAtom() : vm::kNullObjectAtom); }
    vm::String* text(const char* name) const { return stringOf(get(name)); }
    uint32_t nodeType() const { return uint32_t(core_->atomToNumber(get("nodeType"))); }

    vm::ArrayObject* childArray() const { return vm::ArrayObject::fromAtom(privateField("_childNodes")); }
    void setChildArray(vm::ArrayObject* array) const { setPrivateField("_childNodes", array ? array->toAtom() : vm::kNullObjectAtom); }
    vm::VMObject* attributeObject() const { return objectOf(privateField("_attributes")); }
    void setAttributeObject(vm::Atom value) const { setPrivateField("_attributes", value); }

private:
    uint32_t bindingOf(const char* name) const
    {
        return vm::TraitsBindings::idOf(self_->traits()->getBindings()->findByName(core_->internConstantString(name)));
    }
    vm::Atom privateField(const char* name) const { return self_->getSlotAtom(bindingOf(name)); }
    void setPrivateField(const char* name, vm::Atom value) const { self_->coerceAndSetSlot(bindingOf(name), value); }

    vm::VMObject* self_;
    vm::MethodEnv* env_;
    vm::VMCore* core_;
};

vm::VMObject* newNode(vm::MethodEnv* env, uint32_t type, vm::String* value)
{
    vm::ClassClosure* type_ = static_cast<player::PlayerToplevel*>(env->toplevel())->playerClass(ClassId::XMLNode);
    vm::Atom argv[3] = {type_->toAtom(), env->core()->uintToAtom(type), value ? value->toAtom() : vm::kNullStringAtom};
    return static_cast<vm::VMObject*>(vm::atomPointer(type_->construct(2, argv)));
}

vm::VMObject* construct(vm::MethodEnv* env, uint32_t classId)
{
    vm::ClassClosure* type = static_cast<player::PlayerToplevel*>(env->toplevel())->playerClass(int32_t(classId));
    vm::Atom argv[1] = {type->toAtom()};
    return static_cast<vm::VMObject*>(vm::atomPointer(type->construct(0, argv)));
}

vm::VMObject* newObject(vm::MethodEnv* env)
{
    vm::ClassClosure* objects = env->toplevel()->objectClass();
    vm::Atom argv[1] = {objects->toAtom()};
    return static_cast<vm::VMObject*>(vm::atomPointer(objects->construct(0, argv)));
}

vm::String* latin1(vm::MethodEnv* env, const char* text)
{
    return env->core()->internConstantString(text);
}

vm::String* join(vm::MethodEnv* env, vm::String* a, vm::String* b)
{
    return env->core()->concatStrings(a, b);
}

// A child's own toString, so that a script subclass's override writes it.
vm::String* textOf(vm::VMObject* node, vm::MethodEnv* env)
{
    vm::Toplevel* toplevel = env->toplevel();
    vm::Atom argv[1] = {node->toAtom()};
    return env->core()->atomToString(toplevel->callValue(toplevel->getPublicProperty(node->toAtom(), latin1(env, "toString")), 0, argv));
}

// Both first-generation namespace lookups walk the attribute names that declare a namespace,
// then the parent's; `matches` answers for one declaration (name, value) and gives the result.
template <class Match>
vm::String* findDeclaration(vm::VMObject* start, vm::MethodEnv* env, Match matches)
{
    for (vm::VMObject* at = start; at; at = Node(at, env).link("parentNode")) {
        vm::VMObject* attributes = Node(at, env).attributeObject();
        if (!attributes)
            continue;
        for (int32_t index = attributes->nextNameIndex(0); index > 0; index = attributes->nextNameIndex(index)) {
            vm::String* name = env->core()->atomToString(attributes->nextName(index));
            if (name->length() < 5 || !name->substring(0, 5)->equalsLatin1("xmlns"))
                continue;
            const bool defaultNamespace = name->length() <= 5 || name->charAt(5) != ':';
            vm::String* declared = defaultNamespace ? latin1(env, "") : name->substring(6, name->length());
            if (vm::String* found = matches(declared, attributes->nextValue(index), defaultNamespace))
                return found;
        }
    }
    return nullptr;
}

// Makes two nodes neighbours in the parent's sibling list; a null one stands for an end of the list.
void joinSiblings(const Node& parent, vm::VMObject* previous, vm::VMObject* next, vm::MethodEnv* env)
{
    if (previous)
        Node(previous, env).setLink("nextSibling", next);
    else
        parent.setLink("firstChild", next);
    if (next)
        Node(next, env).setLink("previousSibling", previous);
    else
        parent.setLink("lastChild", previous);
}

// Puts the node into the parent's sibling list between two neighbours.
void linkBetween(const Node& parent, vm::VMObject* node, vm::VMObject* previous, vm::VMObject* next, vm::MethodEnv* env)
{
    joinSiblings(parent, previous, node, env);
    joinSiblings(parent, node, next, env);
    Node(node, env).setLink("parentNode", parent.object());
}

// Turns the document back into an empty element after a failed parse.
void clearDocument(const Node& document, vm::MethodEnv* env)
{
    document.set("nodeType", env->core()->uintToAtom(kElementNode));
    for (const char* link : {"nextSibling", "previousSibling", "parentNode", "firstChild", "lastChild"})
        document.setLink(link, nullptr);
    if (vm::ArrayObject* children = document.childArray())
        children->setLength(0);
    document.setAttributeObject(vm::kNullObjectAtom);
    document.set("nodeName", latin1(env, "")->toAtom());
    document.set("nodeValue", vm::kNullStringAtom);
}

} // namespace

vm::Atom Bodies::XMLNodeType_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::XMLNode_construct(vm::VMObject* self, uint32_t type, vm::String* value, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    Node node(self, env);
    node.setAttributeObject(vm::kNullObjectAtom);
    node.set("nodeType", env->core()->uintToAtom(type));
    node.set(type == kElementNode ? "nodeName" : "nodeValue", value ? value->toAtom() : vm::kNullStringAtom);
    return vm::kUndefinedAtom;
}

vm::VMObject* Bodies::XMLNode_get_childNodes(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    Node node(self, env);
    if (vm::ArrayObject* children = node.childArray())
        return children;
    auto* arrays = static_cast<vm::ArrayClass*>(env->toplevel()->getClass(vm::kClassArray));
    vm::ArrayObject* children = arrays->newArray();
    for (vm::VMObject* child = node.link("firstChild"); child; child = Node(child, env).link("nextSibling")) {
        const vm::Atom item = child->toAtom();
        children->push(&item, 1);
    }
    node.setChildArray(children);
    return children;
}

vm::Atom Bodies::XMLNode_get_attributes(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    Node node(self, env);
    if (vm::VMObject* attributes = node.attributeObject())
        return attributes->toAtom();
    vm::VMObject* attributes = newObject(env);
    node.setAttributeObject(attributes->toAtom());
    return attributes->toAtom();
}

vm::Atom Bodies::XMLNode_set_attributes(vm::VMObject* self, vm::Atom value, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    Node(self, env).setAttributeObject(value);
    return vm::kUndefinedAtom;
}

int32_t Bodies::XMLNode_hasChildNodes(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    return Node(self, env).link("firstChild") != nullptr;
}

vm::VMObject* Bodies::XMLNode_cloneNode(vm::VMObject* self, int32_t deep, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    Node node(self, env);
    const uint32_t type = node.nodeType();
    vm::VMObject* clone = newNode(env, type, node.text(type == kElementNode ? "nodeName" : "nodeValue"));
    if (vm::VMObject* attributes = node.attributeObject()) {
        vm::VMObject* copy = newObject(env);
        for (int32_t index = attributes->nextNameIndex(0); index > 0; index = attributes->nextNameIndex(index))
            env->toplevel()->setPublicProperty(copy->toAtom(), env->core()->atomToString(attributes->nextName(index)),
                                               attributes->nextValue(index));
        Node(clone, env).setAttributeObject(copy->toAtom());
    }
    if (deep) {
        for (vm::VMObject* child = node.link("firstChild"); child; child = Node(child, env).link("nextSibling"))
            XMLNode_appendChild(clone, XMLNode_cloneNode(child, 1, env), env);
    }
    return clone;
}

vm::Atom Bodies::XMLNode_removeNode(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    Node node(self, env);
    vm::VMObject* parent = node.link("parentNode");
    if (!parent)
        return vm::kUndefinedAtom;
    Node parentNode(parent, env);
    joinSiblings(parentNode, node.link("previousSibling"), node.link("nextSibling"), env);
    if (vm::ArrayObject* children = parentNode.childArray()) {
        for (uint32_t i = 0; i < children->getLength(); ++i) {
            if (children->getUintProperty(i) == self->toAtom()) {
                children->removeAt(int32_t(i));
                break;
            }
        }
    }
    for (const char* link : {"parentNode", "previousSibling", "nextSibling"})
        node.setLink(link, nullptr);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::XMLNode_insertBefore(vm::VMObject* self, vm::VMObject* node, vm::VMObject* before, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    if (!before)
        return XMLNode_appendChild(self, node, env);
    vm::Toplevel* toplevel = env->toplevel();
    Node parent(self, env);
    Node beforeNode(before, env);
    if (beforeNode.link("parentNode") != self)
        toplevel->throwError(vm::kClassError, kNotAChild);
    if (!node)
        toplevel->throwTypeError(1009);
    Node inserted(node, env);
    if (inserted.link("parentNode") == self)
        toplevel->throwError(vm::kClassError, kNotAChild);
    // The child array is searched before any link changes, so a refusal leaves the tree whole.
    vm::ArrayObject* children = parent.childArray();
    int32_t arrayIndex = -1;
    if (children) {
        for (uint32_t i = 0; i < children->getLength() && arrayIndex < 0; ++i) {
            if (children->getUintProperty(i) == before->toAtom())
                arrayIndex = int32_t(i);
        }
        if (arrayIndex < 0)
            toplevel->throwError(vm::kClassError, kNotAChild);
    }
    XMLNode_removeNode(node, env);
    linkBetween(parent, node, beforeNode.link("previousSibling"), before, env);
    if (children)
        children->insertAt(arrayIndex, node->toAtom());
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::XMLNode_appendChild(vm::VMObject* self, vm::VMObject* node, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    for (vm::VMObject* ancestor = self; ancestor; ancestor = Node(ancestor, env).link("parentNode")) {
        if (ancestor == node)
            env->toplevel()->throwError(vm::kClassError, kRecursion);
    }
    if (!node)
        env->toplevel()->throwTypeError(1009);
    Node child(node, env);
    if (child.link("parentNode") == self)
        return vm::kUndefinedAtom;
    XMLNode_removeNode(node, env);
    Node parent(self, env);
    linkBetween(parent, node, parent.link("lastChild"), nullptr, env);
    if (vm::ArrayObject* children = parent.childArray()) {
        const vm::Atom item = node->toAtom();
        children->push(&item, 1);
    }
    return vm::kUndefinedAtom;
}

vm::String* Bodies::XMLNode_toString(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    Node node(self, env);
    if (node.nodeType() != kElementNode)
        return XMLNode_static_escapeXML(nullptr, node.text("nodeValue"), env);
    vm::VMCore* core = env->core();
    vm::String* name = node.text("nodeName");
    vm::String* out = latin1(env, "");
    if (name)
        out = join(env, latin1(env, "<"), name);
    if (vm::VMObject* attributes = node.attributeObject()) {
        for (int32_t index = attributes->nextNameIndex(0); index > 0; index = attributes->nextNameIndex(index)) {
            out = join(env, join(env, out, latin1(env, " ")), core->atomToString(attributes->nextName(index)));
            vm::String* value = XMLNode_static_escapeXML(nullptr, core->atomToString(attributes->nextValue(index)), env);
            out = join(env, join(env, join(env, out, latin1(env, "=\"")), value), latin1(env, "\""));
        }
    }
    vm::VMObject* first = node.link("firstChild");
    if (name)
        out = join(env, out, latin1(env, first ? ">" : " />"));
    if (!first)
        return out;
    for (vm::VMObject* child = first; child; child = Node(child, env).link("nextSibling"))
        out = join(env, out, textOf(child, env));
    if (name)
        out = join(env, join(env, join(env, out, latin1(env, "</")), name), latin1(env, ">"));
    return out;
}

vm::String* Bodies::XMLNode_getNamespaceForPrefix(vm::VMObject* self, vm::String* prefix, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    return findDeclaration(self, env, [&](vm::String* declared, vm::Atom value, bool defaultNamespace) -> vm::String* {
        if (!prefix && defaultNamespace)
            env->toplevel()->throwTypeError(1009);
        const bool matches = defaultNamespace ? prefix->length() == 0 : prefix && declared->equals(prefix);
        return matches ? env->core()->atomToString(value) : nullptr;
    });
}

vm::String* Bodies::XMLNode_getPrefixForNamespace(vm::VMObject* self, vm::String* ns, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    const vm::Atom uri = ns ? ns->toAtom() : vm::kNullStringAtom;
    return findDeclaration(self, env, [&](vm::String* declared, vm::Atom value, bool) -> vm::String* {
        return env->core()->equals(value, uri) == vm::kTrueAtom ? declared : nullptr;
    });
}

vm::String* Bodies::XMLNode_get_localName(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::String* name = Node(self, env).text("nodeName");
    if (!name)
        return nullptr;
    const int32_t colon = name->indexOfCharCode(':', 0, name->length());
    return colon < 0 ? name : name->substring(colon + 1, name->length());
}

vm::String* Bodies::XMLNode_get_prefix(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::String* name = Node(self, env).text("nodeName");
    if (!name)
        return nullptr;
    const int32_t colon = name->indexOfCharCode(':', 0, name->length());
    return colon < 0 ? latin1(env, "") : name->substring(0, colon);
}

vm::String* Bodies::XMLNode_get_namespaceURI(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    if (!Node(self, env).text("nodeName"))
        return nullptr;
    return XMLNode_getNamespaceForPrefix(self, XMLNode_get_prefix(self, env), env);
}

vm::String* Bodies::XMLNode_static_escapeXML(vm::VMObject*, vm::String* value, vm::MethodEnv* env)
{
    if (!value || value->length() == 0)
        return latin1(env, "");
    std::u16string escaped;
    escaped.reserve(size_t(value->length()));
    for (int32_t i = 0; i < value->length(); ++i) {
        const uint32_t unit = value->charAt(i);
        switch (unit) {
        case '&': escaped += u"&amp;"; break;
        case '<': escaped += u"&lt;"; break;
        case '>': escaped += u"&gt;"; break;
        case '"': escaped += u"&quot;"; break;
        case '\'': escaped += u"&apos;"; break;
        default: escaped += char16_t(unit); break;
        }
    }
    return env->core()->newStringUTF16(escaped.data(), int32_t(escaped.size()));
}

vm::Atom Bodies::XMLTag_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::XMLParser_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::XMLDocument_construct(vm::VMObject* self, vm::String* source, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    Node document(self, env);
    document.set("xmlDecl", vm::kNullObjectAtom);
    document.set("docTypeDecl", vm::kNullObjectAtom);
    document.set("idMap", newObject(env)->toAtom());
    XMLNode_construct(self, kElementNode, latin1(env, ""), env);
    document.set("nodeName", vm::kNullStringAtom);
    if (source)
        XMLDocument_parseXML(self, source, env);
    return vm::kUndefinedAtom;
}

vm::VMObject* Bodies::XMLDocument_createElement(vm::VMObject*, vm::String* name, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    return newNode(env, kElementNode, name);
}

vm::VMObject* Bodies::XMLDocument_createTextNode(vm::VMObject*, vm::String* text, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    return newNode(env, kTextNode, text);
}

vm::Atom Bodies::XMLDocument_parseXML(vm::VMObject* self, vm::String* source, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::Toplevel* toplevel = env->toplevel();
    vm::VMCore* core = env->core();
    Node document(self, env);
    // The old children leave the document for good: none keeps a link into it.
    for (vm::VMObject* child = document.link("firstChild"); child;) {
        Node old(child, env);
        vm::VMObject* next = old.link("nextSibling");
        for (const char* link : {"parentNode", "previousSibling", "nextSibling"})
            old.setLink(link, nullptr);
        child = next;
    }
    document.setLink("firstChild", nullptr);
    document.setLink("lastChild", nullptr);
    if (vm::ArrayObject* children = document.childArray())
        children->setLength(0);
    document.setAttributeObject(vm::kNullObjectAtom);
    document.set("xmlDecl", vm::kNullObjectAtom);
    document.set("docTypeDecl", vm::kNullObjectAtom);

    player::PlayerToplevel* playerToplevel = static_cast<player::PlayerToplevel*>(toplevel);
    auto* parser = static_cast<XMLParserObject*>(construct(env, ClassId::XMLParser));
    auto* tag = static_cast<XMLTagObject*>(construct(env, ClassId::XMLTag));
    parser->startParse(source, core->atomToBoolean(document.get("ignoreWhite")));
    vm::VMObject* current = self;
    int32_t saved = vm::XMLTokenizer::kRecord;
    int32_t status = parser->getNext(tag);
    for (; status == vm::XMLTokenizer::kRecord; status = parser->getNext(tag)) {
        vm::String* value = tag->get_value();
        switch (tag->get_type()) {
        case vm::XMLTokenizer::kElementTag: {
            vm::VMObject* node = newNode(env, kElementNode, value);
            if (vm::VMObject* attributes = objectOf(tag->get_attrs())) {
                vm::String* id = latin1(env, "id");
                if (attributes->hasAtomProperty(id->toAtom()))
                    toplevel->setPublicProperty(document.get("idMap"),
                                                core->atomToString(toplevel->getPublicProperty(attributes->toAtom(), id)), node->toAtom());
                Node(node, env).setAttributeObject(attributes->toAtom());
            }
            if (value && value->length() > 0 && value->charAt(0) == '/') {
                vm::String* name = Node(current, env).text("nodeName");
                if (name && value->substring(1, value->length())->equals(name))
                    current = Node(current, env).link("parentNode");
                else
                    saved = kElementNeverBegun;
                break;
            }
            XMLNode_appendChild(current, node, env);
            if (!tag->get_empty())
                current = node;
            break;
        }
        case vm::XMLTokenizer::kTextTag:
        case vm::XMLTokenizer::kCDataTag:
            XMLNode_appendChild(current, newNode(env, kTextNode, value), env);
            break;
        case vm::XMLTokenizer::kDoctypeTag:
            document.set("docTypeDecl", value->toAtom());
            break;
        case vm::XMLTokenizer::kXmlDeclarationTag: {
            const vm::Atom before = document.get("xmlDecl");
            vm::String* declarations = vm::atomIsNullOrUndefined(before) ? latin1(env, "") : core->atomToString(before);
            vm::String* declaration = join(env, join(env, latin1(env, "<?"), value), latin1(env, "?>"));
            document.set("xmlDecl", join(env, declarations, declaration)->toAtom());
            break;
        }
        default:
            break;
        }
    }
    const bool reachedEnd = status == vm::XMLTokenizer::kEndOfInput;
    if (reachedEnd)
        status = saved;
    if (current != self && reachedEnd)
        status = kUnterminatedElement;
    if (status == vm::XMLTokenizer::kRecord)
        return vm::kUndefinedAtom;
    clearDocument(document, env);
    playerToplevel->throwError(vm::kClassError, parseErrorId(status));
}

vm::String* Bodies::XMLDocument_toString(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::VMCore* core = env->core();
    Node document(self, env);
    vm::String* out = latin1(env, "");
    for (const char* declaration : {"xmlDecl", "docTypeDecl"}) {
        const vm::Atom value = document.get(declaration);
        if (!vm::atomIsNull(value))
            out = join(env, out, core->atomToString(value));
    }
    vm::VMObject* first = document.link("firstChild");
    if (!first)
        return join(env, out, latin1(env, "<>"));
    for (vm::VMObject* child = first; child; child = Node(child, env).link("nextSibling"))
        out = join(env, out, textOf(child, env));
    return out;
}

vm::Atom Bodies::XmlDocument_scriptInit(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::ClassClosure* object = vm::BuiltinScript::objectClass(env);
    vm::BuiltinScript::defineClass(&frame, env, self, ClassId::XMLNodeType, {object});
    vm::ClassClosure* node = vm::BuiltinScript::defineClass(&frame, env, self, ClassId::XMLNode, {object});
    vm::BuiltinScript::defineClass(&frame, env, self, ClassId::XMLTag, {object});
    vm::BuiltinScript::defineClass(&frame, env, self, ClassId::XMLParser, {object});
    vm::BuiltinScript::defineClass(&frame, env, self, ClassId::XMLDocument, {object, node});
    return vm::kUndefinedAtom;
}

} // namespace api::playerApiFixtureXmlDocument
