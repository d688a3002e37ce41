#include "vm/xml/XMLObject.h"

#include "vm/abc/Multiname.h"
#include "vm/abc/Namespace.h"
#include "vm/abc/NamespaceSet.h"
#include "vm/core/RCList.h"
#include "vm/core/String.h"
#include "vm/core/TextWriter.h"
#include "vm/core/VMCore.h"
#include "vm/types/CoreTypes.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"
#include "vm/types/VTable.h"
#include "vm/xml/E4XNode.h"
#include "vm/xml/E4XNodeList.h"
#include "vm/xml/ElementE4XNode.h"
#include "vm/xml/QNameObject.h"
#include "vm/xml/ValueE4XNode.h"
#include "vm/xml/XMLClass.h"
#include "vm/xml/XMLListClass.h"
#include "vm/xml/XMLListObject.h"
#include "vm/xml/XMLNames.h"
#include "vm/xml/XMLWriter.h"

namespace vm {

namespace {

bool isTextOrAttribute(const E4XNode* node)
{
    return node->getKind() == E4XNode::kText || node->getKind() == E4XNode::kAttribute;
}

// Elements and attributes are tested with their names, other nodes as unnamed.
bool nodeMatches(const Multiname& name, const E4XNode* node, Namespace* publicNS)
{
    Multiname own;
    int32_t kind = node->getKind();
    if ((kind == E4XNode::kElement || kind == E4XNode::kAttribute) && node->getQName(own, publicNS))
        return name.matches(&own);
    return name.matches(nullptr);
}

// The namespace a created node is named in: the name's own, or fallback for
// a set that does not hold exactly one.
Namespace* namespaceForNew(const Multiname& name, Namespace* fallback)
{
    if (name.hasNamespaceSet())
        return name.namespaceCount() == 1 ? name.namespaceAt(0) : fallback;
    return name.singleNamespace() ? name.singleNamespace() : fallback;
}

} // namespace

XMLObject::XMLObject(VTable* vtable, VMObject* delegate, E4XNode* node) : VMObject(vtable, delegate)
{
    gc::GC::writeBarrier(collector(), this, &node_, node);
    gc::GC::writeBarrierRCNoContainer(&publicNS_, core()->currentPublicNamespace());
}

XMLObject::~XMLObject()
{
    gc::RCObject::clearSlot(&publicNS_);
    node_ = nullptr;
}

XMLObject* XMLObject::asXML(Atom atom)
{
    if (atomKind(atom) != kObjectTag || atomIsNull(atom))
        return nullptr;
    auto* object = static_cast<VMObject*>(atomPointer(atom));
    Traits* traits = object->traits();
    return traits && traits->builtinType() == kBuiltinXML ? static_cast<XMLObject*>(object) : nullptr;
}

int32_t XMLObject::getKind() const
{
    return node_->getKind();
}

uint32_t XMLObject::length() const
{
    return node_->length();
}

bool XMLObject::getQName(Multiname& out) const
{
    return node_->getQName(out, publicNS_);
}

XMLObject* XMLObject::wrap(E4XNode* node)
{
    return XMLClass::of(toplevel())->newXML(node);
}

XMLListObject* XMLObject::newList(Atom targetObject, const Multiname* targetProperty)
{
    return XMLListClass::of(toplevel())->newList(targetObject, targetProperty);
}

XMLObject* XMLObject::parentObject()
{
    return node_->parent() ? wrap(node_->parent()) : nullptr;
}

XMLObject* XMLObject::deepCopyObject()
{
    XMLSettings settings = XMLClass::of(toplevel())->settings();
    return wrap(node_->deepCopy(core(), publicNS_, settings));
}

void XMLObject::dispose()
{
    node_->dispose();
}

bool XMLObject::equals(Atom value)
{
    if (value == toAtom())
        return true;
    if (XMLListObject* list = XMLListObject::asList(value))
        return list->equals(toAtom());
    if (XMLObject* other = asXML(value)) {
        if (node_->hasSimpleContent() || other->node()->hasSimpleContent())
            return toString()->equals(other->toString());
        return node_->equals(core(), other->node());
    }
    if (atomKind(value) == kObjectTag && !atomIsNull(value))
        return false;
    // Null and undefined too: their strings are compared with the content.
    if (node_->hasSimpleContent())
        return toString()->equals(core()->atomToString(value));
    return core()->equals(toString()->toAtom(), value) == kTrueAtom;
}

int32_t XMLObject::looseEquals(VMCore*, Atom a, Atom b)
{
    if (XMLListObject* list = XMLListObject::asList(a))
        return list->equals(b);
    if (XMLListObject* list = XMLListObject::asList(b))
        return list->equals(a);
    if (XMLObject* xml = asXML(a))
        return xml->equals(b);
    if (XMLObject* xml = asXML(b))
        return xml->equals(a);
    QNameObject* left = QNameObject::asQName(a);
    QNameObject* right = QNameObject::asQName(b);
    if (!left || !right)
        return -1;
    Atom leftUri = left->uri();
    Atom rightUri = right->uri();
    auto uriText = [](Atom uri) { return static_cast<String*>(atomPointer(uri)); };
    bool sameUri = leftUri == rightUri ||
                   (!atomIsNull(leftUri) && !atomIsNull(rightUri) && uriText(leftUri)->equals(uriText(rightUri)));
    return sameUri && left->localNameText()->equals(right->localNameText());
}

// --- notifications ---

void XMLObject::notify(Toplevel* toplevel, E4XNode* changed, String* type, Atom value, Atom detail)
{
    if (!changed->hasNotificationInScope())
        return;
    XMLClass* xmlClass = XMLClass::of(toplevel);
    Atom target = xmlClass->newXML(changed)->toAtom();
    ScriptInitEnv* mainEnv = toplevel->mainScriptEnv();
    Atom receiver = mainEnv && mainEnv->global() ? mainEnv->global()->toAtom() : kNullObjectAtom;
    for (E4XNode* node = changed; node; node = node->parent()) {
        VMObject* function = node->getNotification();
        if (!function)
            continue;
        Atom argv[6] = {receiver, xmlClass->newXML(node)->toAtom(), type->toAtom(), target, value, detail};
        function->call(5, argv);
    }
}

void XMLObject::notifyChange(String* type, Atom value, Atom detail)
{
    notify(toplevel(), node_, type, value, detail);
}

void XMLObject::notifyChildChange(String* type, Atom value, E4XNode* detail)
{
    if (!asXML(value) && !XMLListObject::asList(value))
        return;
    if (!node_->hasNotificationInScope())
        return;
    notify(toplevel(), node_, type, value, detail ? wrap(detail)->toAtom() : kUndefinedAtom);
}

// --- the E4X operations ---

Atom XMLObject::getByName(const Multiname& name)
{
    uint32_t index;
    if (XMLNames::isIndexName(name, index))
        return index == 0 ? toAtom() : kUndefinedAtom;
    XMLListObject* list = newList(toAtom(), &name);
    if (name.isAttribute()) {
        for (uint32_t i = 0, n = node_->numAttributes(); i < n; ++i) {
            E4XNode* attribute = node_->getAttributeAt(i);
            if (nodeMatches(name, attribute, publicNS_))
                list->appendNode(attribute);
        }
        return list->toAtom();
    }
    for (uint32_t i = 0, n = node_->numChildren(); i < n; ++i) {
        E4XNode* child = node_->getChildAt(i);
        if (nodeMatches(name, child, publicNS_))
            list->appendNode(child);
    }
    return list->toAtom();
}

void XMLObject::setAttribute(const Multiname& name, Atom value)
{
    VMCore* vm = core();
    String* text;
    if (XMLListObject* list = XMLListObject::asList(value)) {
        text = vm->emptyString();
        for (uint32_t i = 0, n = list->length(); i < n; ++i) {
            if (i > 0)
                text = vm->concatStrings(text, vm->oneCharString(' '));
            text = vm->concatStrings(text, list->xmlAt(i)->toString());
        }
    } else {
        text = vm->atomToString(value);
    }

    E4XNode* target = nullptr;
    for (uint32_t i = 0; i < node_->numAttributes(); ++i) {
        E4XNode* attribute = node_->getAttributeAt(i);
        if (!nodeMatches(name, attribute, publicNS_))
            continue;
        if (!target) {
            target = attribute;
            continue;
        }
        Multiname own;
        attribute->getQName(own, publicNS_);
        deleteByName(own);
        --i;
    }
    if (!target) {
        if (!name.name)
            return;
        E4XNode* attribute = AttributeE4XNode::create(vm->collector(), node_, text);
        attribute->setQName(vm, name.name, namespaceForNew(name, publicNS_));
        node_->addAttribute(attribute);
        notifyChange(vm->constant(CoreString::AttributeAdded), name.name->toAtom(), text->toAtom());
        return;
    }
    String* former = target->getValue();
    target->setValue(text);
    Multiname own;
    target->getQName(own, publicNS_);
    notifyChange(vm->constant(CoreString::AttributeChanged), own.name->toAtom(),
                 former ? former->toAtom() : kUndefinedAtom);
}

int32_t XMLObject::keepFirstMatch(const Multiname& name)
{
    int32_t kept = -1;
    for (uint32_t i = node_->numChildren(); i > 0; --i) {
        E4XNode* child = node_->getChildAt(i - 1);
        if (!nodeMatches(name, child, publicNS_))
            continue;
        if (kept >= 0) {
            E4XNode* removed = node_->getChildAt(uint32_t(kept));
            node_->deleteChildAt(uint32_t(kept));
            if (removed->getKind() == E4XNode::kElement)
                notifyChildChange(core()->constant(CoreString::NodeRemoved), wrap(removed)->toAtom(), nullptr);
        }
        kept = int32_t(i - 1);
    }
    return kept;
}

void XMLObject::setByName(const Multiname& name, Atom value)
{
    VMCore* vm = core();
    Toplevel* top = toplevel();
    uint32_t index;
    if (XMLNames::isIndexName(name, index))
        top->throwTypeError(1087);
    if (node_->getKind() != E4XNode::kElement)
        return;

    Atom content;
    if (XMLListObject* list = XMLListObject::asList(value)) {
        if (list->length() == 1 && isTextOrAttribute(list->nodeAt(0)))
            content = vm->atomToString(value)->toAtom();
        else
            content = list->deepCopy()->toAtom();
    } else if (XMLObject* xml = asXML(value)) {
        content = isTextOrAttribute(xml->node()) ? vm->atomToString(value)->toAtom() : xml->deepCopyObject()->toAtom();
    } else {
        content = vm->atomToString(value)->toAtom();
    }

    if (name.isAttribute()) {
        setAttribute(name, content);
        return;
    }
    bool wildcard = XMLNames::isAnyName(name);
    if (!wildcard && !vm->isXMLName(name.name->toAtom()))
        return;
    bool textMode = atomKind(content) == kStringTag && !wildcard;

    int32_t found = keepFirstMatch(name);
    uint32_t i = found >= 0 ? uint32_t(found) : node_->length();
    if (found < 0 && textMode) {
        Namespace* ns = namespaceForNew(name, XMLNames::defaultNamespace(top));
        E4XNode* element = ElementE4XNode::create(vm->collector(), node_);
        element->setQName(vm, name.name, ns);
        node_->replace(top, i, wrap(element)->toAtom(), kUndefinedAtom);
        element->addInScopeNamespace(vm, ns, publicNS_);
    }
    if (!textMode) {
        E4XNode* replaced = node_->replace(top, i, content, kUndefinedAtom);
        String* type = vm->constant(replaced ? CoreString::NodeChanged : CoreString::NodeAdded);
        if (E4XNode* added = node_->getChildAt(i))
            notifyChildChange(type, wrap(added)->toAtom(), replaced);
        return;
    }

    E4XNode* element = node_->getChildAt(i);
    Atom pastValue = kUndefinedAtom;
    if (element->numChildren() > 0 && element->hasNotificationInScope()) {
        XMLObject* elementObject = wrap(element);
        pastValue = wrap(element->getChildAt(0))->toAtom();
        for (uint32_t c = 0, n = element->numChildren(); c < n; ++c) {
            E4XNode* child = element->getChildAt(c);
            if (child->getKind() == E4XNode::kElement)
                elementObject->notifyChildChange(vm->constant(CoreString::NodeRemoved), wrap(child)->toAtom(), nullptr);
        }
    }
    element->clearChildren();
    String* text = vm->atomToString(content);
    if (!text->isEmpty())
        element->replace(top, 0, content, pastValue);
}

bool XMLObject::deleteByName(const Multiname& name)
{
    VMCore* vm = core();
    uint32_t index;
    if (XMLNames::isIndexName(name, index))
        return true;
    if (name.isAttribute()) {
        E4XNodeList* attributes = node_->getAttributes();
        for (uint32_t i = 0; attributes && i < attributes->items.length();) {
            E4XNode* attribute = attributes->items.get(i);
            if (!nodeMatches(name, attribute, publicNS_)) {
                ++i;
                continue;
            }
            attribute->setParent(nullptr);
            attributes->items.removeAt(i);
            Multiname own;
            attribute->getQName(own, publicNS_);
            String* value = attribute->getValue();
            notifyChange(vm->constant(CoreString::AttributeRemoved), own.name->toAtom(),
                         value ? value->toAtom() : kUndefinedAtom);
            i = 0;
        }
        return true;
    }
    for (uint32_t i = 0; i < node_->numChildren();) {
        E4XNode* child = node_->getChildAt(i);
        if (!nodeMatches(name, child, publicNS_)) {
            ++i;
            continue;
        }
        node_->deleteChildAt(i);
        if (child->getKind() == E4XNode::kElement)
            notifyChildChange(vm->constant(CoreString::NodeRemoved), wrap(child)->toAtom(), nullptr);
    }
    return true;
}

bool XMLObject::hasByName(const Multiname& name)
{
    uint32_t index;
    if (XMLNames::isIndexName(name, index))
        return index == 0;
    if (name.isAttribute()) {
        for (uint32_t i = 0, n = node_->numAttributes(); i < n; ++i) {
            if (nodeMatches(name, node_->getAttributeAt(i), publicNS_))
                return true;
        }
        return false;
    }
    for (uint32_t i = 0, n = node_->numChildren(); i < n; ++i) {
        if (nodeMatches(name, node_->getChildAt(i), publicNS_))
            return true;
    }
    return false;
}

namespace {

void collectDescendants(const Multiname& name, E4XNode* node, Namespace* publicNS, XMLListObject* list)
{
    nativeStackCheck();
    if (name.isAttribute()) {
        for (uint32_t i = 0, n = node->numAttributes(); i < n; ++i) {
            if (nodeMatches(name, node->getAttributeAt(i), publicNS))
                list->appendNode(node->getAttributeAt(i));
        }
    }
    for (uint32_t i = 0, n = node->numChildren(); i < n; ++i) {
        E4XNode* child = node->getChildAt(i);
        if (!name.isAttribute() && nodeMatches(name, child, publicNS))
            list->appendNode(child);
        collectDescendants(name, child, publicNS, list);
    }
}

} // namespace

XMLListObject* XMLObject::descendants(const Multiname& name)
{
    XMLListObject* list = newList(kNullObjectAtom, nullptr);
    collectDescendants(name, node_, publicNS_, list);
    return list;
}

// --- the object protocol ---

uint64_t XMLObject::bytesUsed()
{
    return VMObject::bytesUsed() + node_->treeMemorySize();
}

Atom XMLObject::getDescendants(const Multiname* name)
{
    Multiname qualified;
    XMLNames::qualifyXMLName(toplevel(), *name, qualified);
    return descendants(qualified)->toAtom();
}

Atom XMLObject::callOnString(const Multiname* name, int32_t argc, Atom* argv)
{
    Toplevel* top = toplevel();
    Atom text = toString()->toAtom();
    argv[0] = text;
    VTable* vtable = top->vtableOfAtom(text);
    return top->callBoundProperty(text, name, argc, argv, vtable, top->lookupBinding(vtable->traits(), name));
}

Atom XMLObject::callProperty(const Multiname* name, int32_t argc, Atom* argv)
{
    Toplevel* top = toplevel();
    Atom function = delegate() ? delegate()->getMultinameProperty(name) : kUndefinedAtom;
    if (function == kUndefinedAtom) {
        function = getMultinameProperty(name);
        XMLListObject* list = XMLListObject::asList(function);
        if (list && list->length() == 0 && node_->hasSimpleContent())
            return callOnString(name, argc, argv);
    }
    argv[0] = toAtom();
    if (atomKind(function) != kObjectTag || atomIsNull(function))
        top->throwTypeError(1006, core()->internConstantString("value"));
    return static_cast<VMObject*>(atomPointer(function))->call(argc, argv);
}

Atom XMLObject::getAtomProperty(Atom name)
{
    Multiname converted;
    XMLNames::toXMLName(toplevel(), name, converted);
    return getByName(converted);
}

void XMLObject::setAtomProperty(Atom name, Atom value)
{
    Multiname converted;
    XMLNames::toXMLName(toplevel(), name, converted);
    setByName(converted, value);
}

bool XMLObject::deleteAtomProperty(Atom name)
{
    Multiname converted;
    XMLNames::toXMLName(toplevel(), name, converted);
    return deleteByName(converted);
}

bool XMLObject::hasAtomProperty(Atom name)
{
    Multiname converted;
    XMLNames::toXMLName(toplevel(), name, converted);
    return hasByName(converted);
}

Atom XMLObject::getMultinameProperty(const Multiname* name)
{
    Multiname qualified;
    XMLNames::qualifyXMLName(toplevel(), *name, qualified);
    return getByName(qualified);
}

void XMLObject::setMultinameProperty(const Multiname* name, Atom value)
{
    Multiname qualified;
    XMLNames::qualifyXMLName(toplevel(), *name, qualified);
    setByName(qualified, value);
}

bool XMLObject::deleteMultinameProperty(const Multiname* name)
{
    Multiname qualified;
    XMLNames::qualifyXMLName(toplevel(), *name, qualified);
    return deleteByName(qualified);
}

bool XMLObject::hasMultinameProperty(const Multiname* name)
{
    Multiname qualified;
    XMLNames::qualifyXMLName(toplevel(), *name, qualified);
    return hasByName(qualified);
}

Atom XMLObject::getUintProperty(uint32_t index)
{
    return index == 0 ? toAtom() : kUndefinedAtom;
}

void XMLObject::setUintProperty(uint32_t, Atom)
{
    toplevel()->throwTypeError(1087);
}

bool XMLObject::delUintProperty(uint32_t)
{
    return true;
}

bool XMLObject::hasUintProperty(uint32_t index)
{
    return index == 0;
}

String* XMLObject::toString()
{
    XMLSettings settings = XMLClass::of(toplevel())->settings();
    XMLWriter writer(core(), settings, publicNS_);
    return writer.toString(node_);
}

String* XMLObject::toXMLString()
{
    XMLSettings settings = XMLClass::of(toplevel())->settings();
    XMLWriter writer(core(), settings, publicNS_);
    return writer.toXMLString(node_);
}

void XMLObject::writeXML(TextWriter& writer, RCList<Namespace>& ancestorNamespaces, int32_t indent, bool deep)
{
    XMLSettings settings = XMLClass::of(toplevel())->settings();
    XMLWriter(core(), settings, publicNS_).write(writer, node_, ancestorNamespaces, indent, deep);
}

Atom XMLObject::nextName(int32_t index)
{
    return index == 1 ? core()->internInt(0)->toAtom() : kNullStringAtom;
}

Atom XMLObject::nextValue(int32_t index)
{
    return index == 1 ? toAtom() : kUndefinedAtom;
}

int32_t XMLObject::nextNameIndex(int32_t index)
{
    return index == 0 ? 1 : 0;
}

void XMLObject::writeDebugText(TextWriter& writer)
{
    VMObject::writeDebugText(writer);
    writer.writeChar(' ');
    if (String* kind = node_->nodeKindName(core()))
        writer.writeString(kind);
    writer.writeChar(' ');
    RCList<Namespace> ancestors(collector(), 128);
    writeXML(writer, ancestors, 0, false);
}

} // namespace vm
