// XML, XMLList and QName: the settings objects, valueOf, toJSON, namespace,
// the QName text, the class initializers and the prototype functions. The
// rest of the three classes is native (vm/xml).

#include "BuiltinBlock.h"
#include "BuiltinXmlBodies.h"

#include "vm/abc/Multiname.h"
#include "vm/builtin/BuiltinScript.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/FunctionObject.h"
#include "vm/types/CoreTypes.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"
#include "vm/types/TraitsBindings.h"
#include "vm/xml/QNameClass.h"
#include "vm/xml/QNameObject.h"
#include "vm/xml/XMLClass.h"
#include "vm/xml/XMLListClass.h"
#include "vm/xml/XMLListObject.h"
#include "vm/xml/XMLObject.h"

namespace vm::builtinXml {

namespace {

using MethodId = BuiltinXmlBodies::MethodId;

const char* const kSettingNames[] = {"ignoreComments", "ignoreProcessingInstructions", "ignoreWhitespace",
                                     "prettyPrinting"};

// The receiver of a prototype function as the class's own object (TypeError 1034 otherwise).
VMObject* coerceThis(Atom self, MethodEnv* env, BuiltinType type)
{
    Toplevel* toplevel = env->toplevel();
    Atom coerced = toplevel->coerce(self, env->core()->types->builtin(type));
    if (atomIsNull(coerced))
        toplevel->throwTypeError(1009);
    return static_cast<VMObject*>(atomPointer(coerced));
}

XMLObject* thisXML(Atom self, MethodEnv* env)
{
    return static_cast<XMLObject*>(coerceThis(self, env, kBuiltinXML));
}

XMLListObject* thisList(Atom self, MethodEnv* env)
{
    return static_cast<XMLListObject*>(coerceThis(self, env, kBuiltinXMLList));
}

bool isPrototypeOf(ClassClosure* owner, Atom self)
{
    return owner->prototype() && self == owner->prototype()->toAtom();
}

void storeFunction(MethodEnv* env, ClassClosure* owner, VMObject* target, const char* name, uint32_t methodId)
{
    Traits* scopeType = owner->traits();
    Atom scopeValue = owner->toAtom();
    FunctionObject* function = aotNewFunction(env, methodId, &scopeType, 0, 1, &scopeValue);
    Atom key = env->core()->internConstantString(name)->toAtom();
    target->setAtomProperty(key, function->toAtom());
    target->setAtomPropertyIsEnumerable(key, false);
}

// valueOf of Object's prototype, copied onto the class's own prototype.
void copyObjectValueOf(MethodEnv* env, ClassClosure* owner)
{
    Atom key = env->core()->internConstantString("valueOf")->toAtom();
    owner->prototype()->setAtomProperty(key, env->toplevel()->objectPrototype()->getAtomProperty(key));
    owner->prototype()->setAtomPropertyIsEnumerable(key, false);
}

// The untyped class constant length.
void storeLength(VMObject* classObject, int32_t value)
{
    String* name = classObject->core()->internConstantString("length");
    uint32_t slot = TraitsBindings::idOf(classObject->traits()->getBindings()->findByName(name));
    classObject->coerceAndSetSlot(slot, classObject->core()->intToAtom(value));
}

VMObject* settingsObject(MethodEnv* env, const bool flags[4], int32_t indent)
{
    Toplevel* toplevel = env->toplevel();
    VMCore* core = env->core();
    VMObject* object = toplevel->objectClass()->newInstance();
    for (int i = 0; i < 4; ++i)
        toplevel->setPublicProperty(object->toAtom(), core->internConstantString(kSettingNames[i]),
                                    flags[i] ? kTrueAtom : kFalseAtom);
    toplevel->setPublicProperty(object->toAtom(), core->internConstantString("prettyIndent"), core->intToAtom(indent));
    return object;
}

Atom callPublicToJSON(VMObject* self, String* k, MethodEnv* env)
{
    Multiname name;
    env->toplevel()->publicName(env->core()->internConstantString("toJSON"), name);
    Atom argv[] = {self->toAtom(), k ? k->toAtom() : kNullStringAtom};
    return self->callProperty(&name, 1, argv);
}

// The functions both classes store on their prototypes, in this order.
#define XML_PROTOTYPE_NAMES(X) X(hasOwnProperty) X(propertyIsEnumerable) X(toString) X(addNamespace) \
    X(appendChild) X(attribute) X(attributes) X(child) X(childIndex) X(children) X(comments) X(contains) X(copy) \
    X(descendants) X(elements) X(hasComplexContent) X(hasSimpleContent) X(inScopeNamespaces) X(insertChildAfter) \
    X(insertChildBefore) X(length) X(localName) X(name) X(namespace) X(namespaceDeclarations) X(nodeKind) \
    X(normalize) X(parent) X(processingInstructions) X(prependChild) X(removeNamespace) X(replace) \
    X(setChildren) X(setLocalName) X(setName) X(setNamespace) X(text) X(toXMLString) X(toJSON)

} // namespace

Atom Bodies::Xml_scriptInit(VMObject* self, MethodEnv* env)
{
    AotFrame frame(env);
    ClassClosure* object = BuiltinScript::objectClass(env);
    BuiltinScript::defineClass(&frame, env, self, BuiltinBlock::ClassId::XML, {object});
    BuiltinScript::defineClass(&frame, env, self, BuiltinBlock::ClassId::XMLList, {object});
    BuiltinScript::defineClass(&frame, env, self, BuiltinBlock::ClassId::QName, {object});
    return kUndefinedAtom;
}

// --- XML ---

Atom Bodies::XML_construct(VMObject*, Atom, MethodEnv*)
{
    return kUndefinedAtom;
}

int32_t Bodies::XML_QS3_length(VMObject*, MethodEnv*)
{
    return 1;
}

Atom Bodies::XML_QS3_namespace(VMObject* self, Atom* prefix, int32_t count, MethodEnv* env)
{
    AotFrame frame(env);
    auto* xml = static_cast<XMLObject*>(self);
    return count > 0 ? xml->namespaceOf(prefix[0], 1) : xml->namespaceOf(kNullObjectAtom, 0);
}

Atom Bodies::XML_QS3_toJSON(VMObject* self, String* k, MethodEnv* env)
{
    AotFrame frame(env);
    return callPublicToJSON(self, k, env);
}

VMObject* Bodies::XML_QS3_valueOf(VMObject* self, MethodEnv*)
{
    return self;
}

Atom Bodies::XML_staticInit(VMObject* self, MethodEnv* env)
{
    AotFrame frame(env);
    ClassClosure* owner = self->asClassClosure();
    storeLength(owner, 1);
    storeFunction(env, owner, owner, "settings", MethodId::XML_prototype_settings);
    storeFunction(env, owner, owner, "setSettings", MethodId::XML_prototype_setSettings);
    storeFunction(env, owner, owner, "defaultSettings", MethodId::XML_prototype_defaultSettings);
    copyObjectValueOf(env, owner);
#define STORE(name) BuiltinScript::setPrototypeFunction(env, owner, #name, MethodId::XML_prototype_##name);
    XML_PROTOTYPE_NAMES(STORE)
#undef STORE
    return kUndefinedAtom;
}

Atom Bodies::XML_static_QS3_settings(VMObject* self, MethodEnv* env)
{
    AotFrame frame(env);
    auto* xmlClass = static_cast<XMLClass*>(self);
    bool flags[4] = {xmlClass->ignoreComments(), xmlClass->ignoreProcessingInstructions(),
                     xmlClass->ignoreWhitespace(), xmlClass->prettyPrinting()};
    return settingsObject(env, flags, xmlClass->prettyIndent())->toAtom();
}

Atom Bodies::XML_static_QS3_defaultSettings(VMObject*, MethodEnv* env)
{
    AotFrame frame(env);
    bool flags[4] = {true, true, true, true};
    return settingsObject(env, flags, 2)->toAtom();
}

Atom Bodies::XML_static_QS3_setSettings(VMObject* self, Atom o, MethodEnv* env)
{
    AotFrame frame(env);
    auto* xmlClass = static_cast<XMLClass*>(self);
    const uint8_t bits[4] = {XMLClass::kIgnoreComments, XMLClass::kIgnoreProcessingInstructions,
                             XMLClass::kIgnoreWhitespace, XMLClass::kPrettyPrinting};
    if (atomIsNullOrUndefined(o)) {
        for (uint8_t bit : bits)
            xmlClass->setFlag(bit, true);
        xmlClass->setPrettyIndent(2);
        return kUndefinedAtom;
    }
    Toplevel* toplevel = env->toplevel();
    VMCore* core = env->core();
    for (int i = 0; i < 4; ++i) {
        String* key = core->internConstantString(kSettingNames[i]);
        if (toplevel->in(key->toAtom(), o) != kTrueAtom)
            continue;
        Atom value = toplevel->getPublicProperty(o, key);
        if (atomKind(value) == kBooleanTag)
            xmlClass->setFlag(bits[i], value == kTrueAtom);
    }
    String* indentKey = core->internConstantString("prettyIndent");
    if (toplevel->in(indentKey->toAtom(), o) == kTrueAtom) {
        Atom value = toplevel->getPublicProperty(o, indentKey);
        if (atomKind(value) == kIntegerTag || (atomKind(value) == kDoubleTag && !atomIsNull(value)))
            xmlClass->setPrettyIndent(core->atomToInt32(value));
    }
    return kUndefinedAtom;
}

Atom Bodies::XML_prototype_settings(Atom, MethodEnv* env)
{
    AotFrame frame(env);
    return XML_static_QS3_settings(XMLClass::of(env->toplevel()), env);
}

Atom Bodies::XML_prototype_setSettings(Atom, Atom o, MethodEnv* env)
{
    AotFrame frame(env);
    return XML_static_QS3_setSettings(XMLClass::of(env->toplevel()), o == kUndefinedAtom ? kNullObjectAtom : o, env);
}

Atom Bodies::XML_prototype_defaultSettings(Atom, MethodEnv* env)
{
    AotFrame frame(env);
    return XML_static_QS3_defaultSettings(XMLClass::of(env->toplevel()), env);
}

String* Bodies::XML_prototype_toString(Atom self, MethodEnv* env)
{
    AotFrame frame(env);
    if (isPrototypeOf(XMLClass::of(env->toplevel()), self))
        return env->core()->emptyString();
    return thisXML(self, env)->toString();
}

int32_t Bodies::XML_prototype_hasOwnProperty(Atom self, Atom P, MethodEnv* env)
{
    AotFrame frame(env);
    XMLClass* xmlClass = XMLClass::of(env->toplevel());
    if (isPrototypeOf(xmlClass, self))
        return xmlClass->prototype()->hasAtomProperty(P);
    return thisXML(self, env)->hasOwnProperty(P);
}

int32_t Bodies::XML_prototype_propertyIsEnumerable(Atom self, Atom P, MethodEnv* env)
{
    AotFrame frame(env);
    XMLClass* xmlClass = XMLClass::of(env->toplevel());
    if (isPrototypeOf(xmlClass, self))
        return xmlClass->prototype()->getAtomPropertyIsEnumerable(P);
    return thisXML(self, env)->propertyIsEnumerable(P);
}

Atom Bodies::XML_prototype_namespace(Atom self, Atom* rest, int32_t count, MethodEnv* env)
{
    AotFrame frame(env);
    return XML_QS3_namespace(thisXML(self, env), rest, count, env);
}

Atom Bodies::XML_prototype_toJSON(Atom, String*, MethodEnv* env)
{
    return env->core()->internConstantString("XML")->toAtom();
}

int32_t Bodies::XML_prototype_length(Atom self, MethodEnv* env)
{
    AotFrame frame(env);
    return XML_QS3_length(thisXML(self, env), env);
}

// --- XMLList ---

Atom Bodies::XMLList_construct(VMObject*, Atom, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::XMLList_QS3_namespace(VMObject* self, Atom* prefix, int32_t count, MethodEnv* env)
{
    AotFrame frame(env);
    auto* list = static_cast<XMLListObject*>(self);
    return count > 0 ? list->namespaceOf(prefix[0], 1) : list->namespaceOf(kNullObjectAtom, 0);
}

Atom Bodies::XMLList_QS3_toJSON(VMObject* self, String* k, MethodEnv* env)
{
    AotFrame frame(env);
    return callPublicToJSON(self, k, env);
}

VMObject* Bodies::XMLList_QS3_valueOf(VMObject* self, MethodEnv*)
{
    return self;
}

Atom Bodies::XMLList_staticInit(VMObject* self, MethodEnv* env)
{
    AotFrame frame(env);
    ClassClosure* owner = self->asClassClosure();
    storeLength(owner, 1);
    copyObjectValueOf(env, owner);
#define STORE(name) BuiltinScript::setPrototypeFunction(env, owner, #name, MethodId::XMLList_prototype_##name);
    XML_PROTOTYPE_NAMES(STORE)
#undef STORE
    return kUndefinedAtom;
}

String* Bodies::XMLList_prototype_toString(Atom self, MethodEnv* env)
{
    AotFrame frame(env);
    if (isPrototypeOf(XMLListClass::of(env->toplevel()), self))
        return env->core()->emptyString();
    return thisList(self, env)->toString();
}

int32_t Bodies::XMLList_prototype_hasOwnProperty(Atom self, Atom P, MethodEnv* env)
{
    AotFrame frame(env);
    XMLListClass* listClass = XMLListClass::of(env->toplevel());
    if (isPrototypeOf(listClass, self))
        return listClass->prototype()->hasAtomProperty(P);
    return thisList(self, env)->hasOwnProperty(P);
}

int32_t Bodies::XMLList_prototype_propertyIsEnumerable(Atom self, Atom P, MethodEnv* env)
{
    AotFrame frame(env);
    XMLListClass* listClass = XMLListClass::of(env->toplevel());
    if (isPrototypeOf(listClass, self))
        return listClass->prototype()->getAtomPropertyIsEnumerable(P);
    return thisList(self, env)->propertyIsEnumerable(P);
}

Atom Bodies::XMLList_prototype_namespace(Atom self, Atom* rest, int32_t count, MethodEnv* env)
{
    AotFrame frame(env);
    return XMLList_QS3_namespace(thisList(self, env), rest, count, env);
}

Atom Bodies::XMLList_prototype_toJSON(Atom, String*, MethodEnv* env)
{
    return env->core()->internConstantString("XMLList")->toAtom();
}

int32_t Bodies::XMLList_prototype_length(Atom self, MethodEnv* env)
{
    AotFrame frame(env);
    return thisList(self, env)->lengthNative();
}

// The prototype functions that coerce this and call the method of the same name.
#define FORWARD0(Class, Ret, name, receiver)                                                                    \
    Ret Bodies::Class##_prototype_##name(Atom self, MethodEnv* env)                                              \
    {                                                                                                          \
        AotFrame frame(env);                                                                                   \
        return receiver(self, env)->name();                                                                    \
    }
#define FORWARD1(Class, Ret, name, receiver)                                                                    \
    Ret Bodies::Class##_prototype_##name(Atom self, Atom a, MethodEnv* env)                                      \
    {                                                                                                          \
        AotFrame frame(env);                                                                                   \
        return receiver(self, env)->name(a);                                                                   \
    }
#define FORWARD2(Class, Ret, name, receiver)                                                                    \
    Ret Bodies::Class##_prototype_##name(Atom self, Atom a, Atom b, MethodEnv* env)                              \
    {                                                                                                          \
        AotFrame frame(env);                                                                                   \
        return receiver(self, env)->name(a, b);                                                                \
    }
#define FORWARD_VOID1(Class, name, receiver)                                                                    \
    Atom Bodies::Class##_prototype_##name(Atom self, Atom a, MethodEnv* env)                                     \
    {                                                                                                          \
        AotFrame frame(env);                                                                                   \
        receiver(self, env)->name(a);                                                                          \
        return kUndefinedAtom;                                                                                 \
    }
#define FORWARD_SHARED(Class, receiver)                                                                         \
    FORWARD1(Class, VMObject*, addNamespace, receiver)                                                          \
    FORWARD1(Class, VMObject*, appendChild, receiver)                                                           \
    FORWARD1(Class, VMObject*, attribute, receiver)                                                             \
    FORWARD0(Class, VMObject*, attributes, receiver)                                                            \
    FORWARD1(Class, VMObject*, child, receiver)                                                                 \
    FORWARD0(Class, int32_t, childIndex, receiver)                                                              \
    FORWARD0(Class, VMObject*, children, receiver)                                                              \
    FORWARD0(Class, VMObject*, comments, receiver)                                                              \
    FORWARD1(Class, int32_t, contains, receiver)                                                                \
    FORWARD0(Class, VMObject*, copy, receiver)                                                                  \
    VMObject* Bodies::Class##_prototype_descendants(Atom self, Atom name, MethodEnv* env)                        \
    {                                                                                                          \
        AotFrame frame(env);                                                                                   \
        return receiver(self, env)->descendantsOf(name);                                                       \
    }                                                                                                          \
    FORWARD1(Class, VMObject*, elements, receiver)                                                              \
    FORWARD0(Class, int32_t, hasComplexContent, receiver)                                                       \
    FORWARD0(Class, int32_t, hasSimpleContent, receiver)                                                        \
    FORWARD0(Class, VMObject*, inScopeNamespaces, receiver)                                                     \
    FORWARD2(Class, Atom, insertChildAfter, receiver)                                                           \
    FORWARD2(Class, Atom, insertChildBefore, receiver)                                                          \
    FORWARD0(Class, Atom, localName, receiver)                                                                  \
    FORWARD0(Class, Atom, name, receiver)                                                                       \
    FORWARD0(Class, VMObject*, namespaceDeclarations, receiver)                                                 \
    FORWARD0(Class, String*, nodeKind, receiver)                                                                \
    FORWARD0(Class, VMObject*, normalize, receiver)                                                             \
    FORWARD0(Class, Atom, parent, receiver)                                                                     \
    FORWARD1(Class, VMObject*, processingInstructions, receiver)                                                \
    FORWARD1(Class, VMObject*, prependChild, receiver)                                                          \
    FORWARD1(Class, VMObject*, removeNamespace, receiver)                                                       \
    FORWARD2(Class, VMObject*, replace, receiver)                                                               \
    FORWARD1(Class, VMObject*, setChildren, receiver)                                                           \
    FORWARD_VOID1(Class, setLocalName, receiver)                                                                \
    FORWARD_VOID1(Class, setName, receiver)                                                                     \
    FORWARD_VOID1(Class, setNamespace, receiver)                                                                \
    FORWARD0(Class, VMObject*, text, receiver)                                                                  \
    FORWARD0(Class, String*, toXMLString, receiver)

FORWARD_SHARED(XML, thisXML)
FORWARD_SHARED(XMLList, thisList)

#undef FORWARD_SHARED
#undef FORWARD_VOID1
#undef FORWARD2
#undef FORWARD1
#undef FORWARD0

// --- QName ---

Atom Bodies::QName_construct(VMObject*, Atom, Atom, MethodEnv*)
{
    return kUndefinedAtom;
}

VMObject* Bodies::QName_QS3_valueOf(VMObject* self, MethodEnv*)
{
    return self;
}

String* Bodies::QName_QS3_toString(VMObject* self, MethodEnv* env)
{
    AotFrame frame(env);
    VMCore* core = env->core();
    auto* qname = static_cast<QNameObject*>(self);
    String* local = qname->localNameText();
    Atom uriAtom = qname->uri();
    if (atomIsNull(uriAtom))
        return core->concatStrings(core->internConstantString("*::"), local);
    String* uri = static_cast<String*>(atomPointer(uriAtom));
    int32_t length = uri->length();
    if (length > 0 && uri->charAt(length - 1) >= 0xE000 && uri->charAt(length - 1) <= 0xF8FF)
        uri = uri->substr(0, length - 1);
    if (uri->isEmpty())
        return local;
    return core->concatStrings(core->concatStrings(uri, core->internConstantString("::")), local);
}

Atom Bodies::QName_staticInit(VMObject* self, MethodEnv* env)
{
    AotFrame frame(env);
    storeLength(self, 2);
    BuiltinScript::setPrototypeFunction(env, self->asClassClosure(), "toString", MethodId::QName_prototype_toString);
    return kUndefinedAtom;
}

String* Bodies::QName_prototype_toString(Atom self, MethodEnv* env)
{
    AotFrame frame(env);
    Toplevel* toplevel = env->toplevel();
    if (isPrototypeOf(QNameClass::of(toplevel), self))
        return env->core()->emptyString();
    QNameObject* qname = QNameObject::asQName(self);
    if (!qname)
        toplevel->throwTypeError(1004, env->core()->internConstantString("QName.prototype.toString"));
    return QName_QS3_toString(qname, env);
}

} // namespace vm::builtinXml
