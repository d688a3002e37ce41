#include "vm/xml/XMLClass.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/Toplevel.h"
#include "vm/xml/E4XNode.h"
#include "vm/xml/ValueE4XNode.h"
#include "vm/xml/XMLListObject.h"
#include "vm/xml/XMLNames.h"
#include "vm/xml/XMLObject.h"
#include "vm/xml/XMLTokenizer.h"
#include "vm/xml/XMLTreeBuilder.h"

namespace vm {

namespace {

bool isBlank(const String* text)
{
    for (int32_t i = 0; i < text->length(); ++i) {
        if (!XMLTokenizer::isWhitespace(text->charAt(i)))
            return false;
    }
    return true;
}

// The one node a text reduces to: its only node, or its one element beside
// nodes that carry nothing (comments, instructions, CDATA, blank text).
E4XNode* singleNode(Toplevel* toplevel, E4XNode* wrapper)
{
    uint32_t count = wrapper->numChildren();
    if (count == 0)
        return TextE4XNode::create(toplevel->core()->collector(), nullptr, toplevel->core()->emptyString());
    if (count == 1)
        return wrapper->getChildAt(0);
    E4XNode* element = nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        E4XNode* child = wrapper->getChildAt(i);
        int32_t kind = child->getKind();
        if (kind == E4XNode::kElement && !element) {
            element = child;
            continue;
        }
        bool skippable = kind == E4XNode::kComment || kind == E4XNode::kProcessingInstruction ||
                         kind == E4XNode::kCData || (kind == E4XNode::kText && isBlank(child->getValue()));
        if (!skippable)
            toplevel->throwTypeError(1088);
    }
    if (!element)
        toplevel->throwTypeError(1088);
    return element;
}

} // namespace

namespace {

// What generic instance creation gets: an empty text node, never an object without a node.
VMObject* createEmptyXML(ClassClosure* classObject)
{
    VMCore* core = classObject->core();
    return static_cast<XMLClass*>(classObject)->newXML(TextE4XNode::create(core->collector(), nullptr, core->emptyString()));
}

} // namespace

XMLClass::XMLClass(VTable* classVTable) : ClassClosure(classVTable, createEmptyXML)
{
    createDefaultPrototype();
    core()->objectEquality = XMLObject::looseEquals;
}

ClassClosure* XMLClass::create(VTable* classVTable, ClassClosure*)
{
    return vm::allocateClass<XMLClass>(classVTable);
}

XMLClass* XMLClass::of(Toplevel* toplevel)
{
    return static_cast<XMLClass*>(toplevel->getClass(kClassId));
}

XMLSettings XMLClass::settings() const
{
    XMLSettings settings;
    settings.ignoreComments = ignoreComments();
    settings.ignoreProcessingInstructions = ignoreProcessingInstructions();
    settings.ignoreWhitespace = ignoreWhitespace();
    settings.prettyPrinting = prettyPrinting();
    settings.prettyIndent = prettyIndent_;
    return settings;
}

XMLObject* XMLClass::newXML(E4XNode* node)
{
    VTable* vtable = instanceVTable();
    void* memory = allocateFinalizedLazily(core()->collector(), sizeof(XMLObject), vtable->traits());
    return ::new (memory) XMLObject(vtable, prototype(), node);
}

XMLObject* XMLClass::parse(String* text, Namespace* defaultNamespace)
{
    XMLSettings current = settings();
    Namespace* publicNS = core()->currentPublicNamespace();
    return newXML(XMLTreeBuilder::build(core(), text, defaultNamespace, publicNS, current));
}

Atom XMLClass::toXML(Atom value)
{
    Toplevel* top = toplevel();
    if (atomIsNull(value))
        top->throwTypeError(1009);
    if (value == kUndefinedAtom)
        top->throwTypeError(1010);
    if (XMLObject::asXML(value))
        return value;
    if (XMLListObject* list = XMLListObject::asList(value)) {
        if (list->length() != 1)
            top->throwTypeError(1088);
        return list->xmlAt(0)->toAtom();
    }
    String* text = core()->atomToString(value);
    XMLObject* wrapper = parse(text, XMLNames::defaultNamespace(top));
    E4XNode* node = singleNode(top, wrapper->node());
    node->setParent(nullptr);
    return newXML(node)->toAtom();
}

Atom XMLClass::call(int32_t argc, Atom* argv)
{
    if (argc == 0 || atomIsNullOrUndefined(argv[1]))
        return toXML(core()->emptyString()->toAtom());
    return toXML(argv[1]);
}

Atom XMLClass::construct(int32_t argc, Atom* argv)
{
    Atom result = call(argc, argv);
    if (argc > 0 && (XMLObject::asXML(argv[1]) || XMLListObject::asList(argv[1])))
        return XMLObject::asXML(result)->copy()->toAtom();
    return result;
}

} // namespace vm
