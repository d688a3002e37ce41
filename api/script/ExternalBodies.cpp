// The package function zqcommand forwards to the class's native; the other members are natives.
// ExtensionContext checks its arguments and disposed state in script and leaves the rest to its
// natives.

#include "PlayerApiFixtureBlock.h"
#include "PlayerApiFixtureExternalBodies.h"

#include "api/natives/external/ExtensionContextClass.h"
#include "api/natives/external/ExtensionContextObject.h"
#include "api/natives/external/ExternalInterfaceClass.h"
#include "api/natives/external/ZQCommandClass.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/builtin/BuiltinScript.h"
#include "vm/abc/Multiname.h"
#include "vm/core/Exception.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/VMCore.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/AotOperations.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/DateClass.h"
#include "vm/objects/DateObject.h"
#include "vm/objects/FunctionObject.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/ScopeChain.h"
#include "vm/types/Toplevel.h"
#include "vm/xml/XMLClass.h"
#include "vm/xml/XMLListObject.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace api::playerApiFixtureExternal {

namespace {

constexpr int32_t kInvalidParameter = 2004;
constexpr int32_t kContextDisposed = 3501;

player::PlayerToplevel* toplevelOf(vm::MethodEnv* env)
{
    return static_cast<player::PlayerToplevel*>(env->toplevel());
}

ExtensionContextClass* extensionContextClass(vm::MethodEnv* env)
{
    return static_cast<ExtensionContextClass*>(toplevelOf(env)->playerClass(PlayerApiFixtureBlock::ClassId::ExtensionContext));
}

ExtensionContextObject* liveContext(vm::VMObject* self, vm::MethodEnv* env)
{
    auto* context = static_cast<ExtensionContextObject*>(self);
    if (context->_disposed())
        env->toplevel()->throwError(vm::kClassIllegalOperationError, kContextDisposed);
    return context;
}

// The class File where the program has it; looked up by name so that a program without it still
// answers the folder's path.
vm::ClassClosure* fileClass(player::PlayerToplevel* toplevel)
{
    vm::VMCore* core = toplevel->core();
    vm::TryFrame region(core);
    region.catchAction = vm::TryFrame::kCatchHere;
    try {
        const vm::Atom found =
            toplevel->resolveDefinition(toplevel->movieDomainEnv(), core->internStringLatin1("skellan.filesystem.File"));
        region.leave();
        auto* object = vm::atomKind(found) == vm::kObjectTag && !vm::atomIsNull(found)
                           ? static_cast<vm::VMObject*>(vm::atomPointer(found)) : nullptr;
        return object ? object->asClassClosure() : nullptr;
    } catch (const vm::ScriptUnwind&) {
        region.beginCatch();
        return nullptr;
    }
}

} // namespace

vm::Atom Bodies::ZQCommand_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::skellan_system_zqcommand(vm::VMObject*, vm::String* command, vm::String* args, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    auto* toplevel = static_cast<player::PlayerToplevel*>(env->toplevel());
    static_cast<ZQCommandClass*>(toplevel->playerClass(PlayerApiFixtureBlock::ClassId::ZQCommand))->_zqcommand(command, args);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ExternalInterface_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ExtensionContext_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    static_cast<ExtensionContextObject*>(self)->initialize(nullptr);
    return vm::kUndefinedAtom;
}

vm::VMObject* Bodies::ExtensionContext_static_createExtensionContext(vm::VMObject*, vm::String* extensionID,
                                                                     vm::String* contextType, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    if (!extensionID)
        env->toplevel()->throwArgumentError(kInvalidParameter);
    return extensionContextClass(env)->_createExtensionContext(extensionID, contextType);
}

vm::Atom Bodies::ExtensionContext_static_getExtensionDirectory(vm::VMObject*, vm::String* extensionID, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::String* path = extensionContextClass(env)->_getExtensionDirectory(extensionID);
    vm::ClassClosure* file = fileClass(toplevelOf(env));
    if (!file)
        return path->toAtom();
    vm::Atom argv[2] = {file->toAtom(), path->toAtom()};
    return file->construct(1, argv);
}

vm::Atom Bodies::ExtensionContext_call(vm::VMObject* self, vm::String* functionName, vm::Atom* restValues,
                                       int32_t restCount, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    return static_cast<ExtensionContextObject*>(self)->_call(functionName,
                                                             vm::aotCreateRestArray(env, restValues, restCount));
}

vm::Atom Bodies::ExtensionContext_get_quillScriptData(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    return liveContext(self, env)->getQuillScriptData();
}

vm::Atom Bodies::ExtensionContext_set_quillScriptData(vm::VMObject* self, vm::Atom value, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    liveContext(self, env)->setQuillScriptData(value);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::External_scriptInit(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::ClassClosure* object = vm::BuiltinScript::objectClass(env);
    for (uint32_t id : {PlayerApiFixtureBlock::ClassId::ZQCommand, PlayerApiFixtureBlock::ClassId::ExternalInterface})
        vm::BuiltinScript::defineClass(&frame, env, self, id, {object});
    vm::ClassClosure* dispatcher = toplevelOf(env)->playerClass(PlayerApiFixtureBlock::ClassId::EventDispatcher);
    vm::BuiltinScript::defineClass(&frame, env, self, PlayerApiFixtureBlock::ClassId::ExtensionContext, {object, dispatcher});
    return vm::kUndefinedAtom;
}

// --- ExternalInterface ---
//
// The script half of the bridge to a container's script: the JavaScript and XML text forms of
// values and the order of a call's steps. The natives only hand texts to the container.

namespace {

constexpr int32_t kNotAvailable = 2067;

// UTF-16 text built up piece by piece, made a script string once.
class Text {
public:
    Text& operator<<(const char* ascii)
    {
        for (; *ascii; ++ascii)
            units_.push_back(char16_t(uint8_t(*ascii)));
        return *this;
    }
    Text& operator<<(const vm::String* text)
    {
        if (!text)
            return *this << "null";
        const int32_t length = text->length();
        if (text->is8Bit()) {
            const uint8_t* chars = text->chars8();
            units_.insert(units_.end(), chars, chars + length);
        } else {
            units_.append(text->chars16(), size_t(length));
        }
        return *this;
    }
    // The text with the five characters of markup written as their entities.
    Text& escaped(const vm::String* text)
    {
        for (int32_t i = 0; text && i < text->length(); ++i) {
            const char16_t unit = char16_t(text->charAt(i));
            switch (unit) {
            case u'&': *this << "&amp;"; break;
            case u'<': *this << "&lt;"; break;
            case u'>': *this << "&gt;"; break;
            case u'"': *this << "&quot;"; break;
            case u'\'': *this << "&apos;"; break;
            default: units_.push_back(unit);
            }
        }
        return *this;
    }
    vm::String* make(vm::VMCore* core) const { return core->newStringUTF16(units_.data(), int32_t(units_.size())); }

private:
    std::u16string units_;
};

player::PlayerToplevel* playerOf(vm::MethodEnv* env)
{
    return static_cast<player::PlayerToplevel*>(env->toplevel());
}

ExternalInterfaceClass* externalClass(vm::MethodEnv* env)
{
    return static_cast<ExternalInterfaceClass*>(playerOf(env)->playerClass(PlayerApiFixtureBlock::ClassId::ExternalInterface));
}

bool marshallExceptions(vm::MethodEnv* env)
{
    vm::VMCore* core = env->core();
    return core->atomToBoolean(
        env->toplevel()->getPublicProperty(externalClass(env)->toAtom(), core->internConstantString("marshallExceptions")));
}

bool isTypeName(vm::MethodFrame* frame, vm::Atom value, const char* name)
{
    return vm::aotToString(frame, vm::aotTypeof(frame, value))->equalsLatin1(name);
}

bool isInstance(vm::MethodEnv* env, vm::Atom value, int32_t classId)
{
    return vm::atomKind(value) == vm::kObjectTag && !vm::atomIsNull(value) &&
           env->toplevel()->atomIsType(value, env->toplevel()->getClass(classId)->instanceTraits());
}

vm::VMObject* objectOf(vm::Atom value)
{
    return static_cast<vm::VMObject*>(vm::atomPointer(value));
}

double timeOf(vm::Atom date)
{
    return static_cast<vm::DateObject*>(objectOf(date))->getTime();
}

// value.method(argument...) as a script call: on XML values the E4X methods, not children.
vm::Atom callMethod(vm::MethodEnv* env, vm::Atom value, const char* method, std::initializer_list<vm::Atom> arguments = {})
{
    vm::Toplevel* toplevel = env->toplevel();
    if (vm::atomIsNull(value) || value == vm::kUndefinedAtom)
        toplevel->throwNullOrUndefined(value);
    vm::Multiname name;
    toplevel->publicName(env->core()->internConstantString(method), name);
    std::vector<vm::Atom> argv {value};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    if (vm::atomKind(value) != vm::kObjectTag)
        return toplevel->callValue(toplevel->getProperty(value, &name, toplevel->vtableOfAtom(value)), int32_t(arguments.size()),
                                   argv.data());
    return objectOf(value)->callProperty(&name, int32_t(arguments.size()), argv.data());
}

vm::Atom constant(vm::MethodEnv* env, const char* text)
{
    return env->core()->internConstantString(text)->toAtom();
}

// The items of an XML value or list, in order; another value is its own single item. The list
// stays on the stack while its items are read, so that a collection keeps them.
class Items {
public:
    explicit Items(vm::Atom value) : value_(value), list_(vm::XMLListObject::asList(value)) {}
    uint32_t count() const { return list_ ? list_->length() : 1; }
    vm::Atom at(uint32_t index) const { return list_ ? list_->getUintProperty(index) : value_; }

private:
    vm::Atom value_;
    vm::XMLListObject* list_;
};

// Sets object[id] as script would: a canonical index goes to the element.
void setMember(vm::MethodEnv* env, vm::VMObject* object, vm::String* id, vm::Atom value)
{
    env->toplevel()->setPublicProperty(object->toAtom(), id, value);
}

// The XML class's ignoreWhitespace setting for the length of one parse, set back however it ends.
class WhitespaceSetting {
public:
    WhitespaceSetting(vm::XMLClass* xml, bool ignore) : xml_(xml), saved_(xml->ignoreWhitespace()) { xml->setIgnoreWhitespace(ignore); }
    ~WhitespaceSetting() { xml_->setIgnoreWhitespace(saved_); }
    WhitespaceSetting(const WhitespaceSetting&) = delete;
    WhitespaceSetting& operator=(const WhitespaceSetting&) = delete;

private:
    vm::XMLClass* xml_;
    bool saved_;
};

// Whether text is names joined by dots, each a JavaScript identifier of ASCII letters, digits,
// "_" and "$": the only function names a call puts into the container's script.
bool isDottedIdentifier(const vm::String* text)
{
    if (!text || text->length() == 0)
        return false;
    bool atStart = true;
    for (int32_t i = 0; i < text->length(); ++i) {
        const uint32_t c = text->charAt(i);
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
        if (c == '.') {
            if (atStart)
                return false;
            atStart = true;
        } else if (letter || (!atStart && c >= '0' && c <= '9')) {
            atStart = false;
        } else {
            return false;
        }
    }
    return !atStart;
}

// Runs the closure on the arguments with a null receiver. An Error it throws becomes the result
// while exceptions are marshalled and is thrown on otherwise; other thrown values always pass.
vm::Atom applyClosure(vm::MethodEnv* env, vm::VMObject* closure, vm::Atom args)
{
    vm::VMCore* core = env->core();
    vm::TryFrame region(core);
    region.catchAction = vm::TryFrame::kCatchHere;
    try {
        if (!closure)
            env->toplevel()->throwTypeError(1009);
        std::vector<vm::Atom> argv {vm::kNullObjectAtom};
        vm::VMObject* list = objectOf(args);
        const uint32_t count = list->getLengthProperty();
        for (uint32_t i = 0; i < count; ++i)
            argv.push_back(list->getUintProperty(i));
        const vm::Atom result = closure->call(int32_t(count), argv.data());
        region.leave();
        return result;
    } catch (const vm::ScriptUnwind&) {
        region.beginCatch();
        vm::Exception* exception = core->currentException;
        if (exception->isUncatchable() || !isInstance(env, exception->value, vm::kClassError) || !marshallExceptions(env))
            core->throwException(exception);
        return exception->value;
    }
}

} // namespace

vm::Atom Bodies::ExternalInterface_static_call(vm::VMObject* self, vm::String* functionName, vm::Atom* restValues,
                                               int32_t restCount, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    ExternalInterfaceClass* external = externalClass(env);
    vm::VMCore* core = env->core();
    if (!external->get_available())
        env->toplevel()->throwError(vm::kClassError, kNotAvailable);
    if (!isDottedIdentifier(functionName))
        env->toplevel()->throwArgumentError(kInvalidParameter);
    external->_initJS();

    vm::String* id = external->get_activeX() ? external->get_objectID() : nullptr;
    const bool hasId = id && id->length() > 0;
    vm::String* quotedId = hasId ? external->_quotedStringFromString(id) : nullptr;
    const bool marshall = marshallExceptions(env);
    Text expression;
    expression << "try { ";
    if (hasId)
        expression << "document.getElementById(" << quotedId << ").SetReturnValue(";
    expression << "__skellan__toXML(" << functionName << "(";
    for (int32_t i = 0; i < restCount; ++i) {
        if (i > 0)
            expression << ",";
        expression << ExternalInterface_static__toJS(self, restValues[i], env);
    }
    expression << ")) ";
    if (hasId)
        expression << ")";
    expression << "; } catch (e) { ";
    const char* caught = marshall ? "\"<exception>\" + __skellan__escapeXML(e) + \"</exception>\"" : "\"<undefined/>\"";
    if (hasId)
        expression << "document.getElementById(" << quotedId << ").SetReturnValue(" << caught << ");";
    else
        expression << caught << ";";
    expression << " }";

    vm::String* result = external->_evalJS(expression.make(core));
    if (!result) {
        Text request;
        request << "<invoke name=\"" << functionName << "\" returntype=\"xml\">"
                << ExternalInterface_static__argumentsToXML(self, vm::aotCreateRestArray(env, restValues, restCount), env)
                << "</invoke>";
        result = external->_callOut(request.make(core));
    }
    if (!result)
        return vm::kNullObjectAtom;

    // Players of version 10 and later keep white space in results.
    vm::XMLClass* xml = vm::XMLClass::of(env->toplevel());
    vm::ClassClosure* capabilities = playerOf(env)->playerClass(PlayerApiFixtureBlock::ClassId::Capabilities);
    vm::String* version = core->atomToString(env->toplevel()->getPublicProperty(capabilities->toAtom(),
                                                                                core->internConstantString("version")));
    bool keepWhitespace = false;
    for (int32_t i = 0, token = 0, start = 0; i <= version->length(); ++i) {
        if (i < version->length() && version->charAt(i) != ' ' && version->charAt(i) != ',')
            continue;
        if (token++ == 1)
            keepWhitespace = vm::aotToNumber(&frame, version->substring(start, i)->toAtom()) > 9;
        start = i + 1;
    }
    vm::Atom value;
    {
        WhitespaceSetting setting(xml, keepWhitespace ? false : xml->ignoreWhitespace());
        value = xml->toXML(result->toAtom());
    }
    return ExternalInterface_static__toAS(self, value, env);
}

vm::Atom Bodies::ExternalInterface_static_addCallback(vm::VMObject*, vm::String* functionName, vm::VMObject* closure,
                                                      vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    ExternalInterfaceClass* external = externalClass(env);
    if (!external->get_available())
        env->toplevel()->throwError(vm::kClassError, kNotAvailable);
    external->_initJS();
    // The wrapper's scope holds this registration's closure, as an activation would.
    vm::Toplevel* toplevel = env->toplevel();
    vm::ArrayObject* registration = static_cast<vm::ArrayClass*>(toplevel->getClass(vm::kClassArray))->newArray();
    const vm::Atom closureAtom = closure ? closure->toAtom() : vm::kNullObjectAtom;
    registration->push(&closureAtom, 1);
    vm::Traits* scopeTypes[2] = {external->traits(), registration->traits()};
    const vm::Atom scopeValues[2] = {external->toAtom(), registration->toAtom()};
    vm::FunctionObject* wrapper =
        vm::aotNewFunction(env, MethodId::ExternalInterface_prototype_callbackWrapper, scopeTypes, 0, 2, scopeValues);
    external->_addCallback(functionName, wrapper, closure == nullptr);
    return vm::kUndefinedAtom;
}

vm::String* Bodies::ExternalInterface_prototype_callbackWrapper(vm::Atom, vm::String* request, vm::VMObject* args,
                                                               vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    auto* registration = static_cast<vm::ArrayObject*>(objectOf(env->scope()->scopeAt(env->scope()->size() - 1)));
    const vm::Atom closure = registration->getUintProperty(0);
    return ExternalInterface_static__callIn(externalClass(env), vm::atomIsNull(closure) ? nullptr : objectOf(closure), request,
                                            args, env);
}

vm::String* Bodies::ExternalInterface_static__callIn(vm::VMObject* self, vm::VMObject* closure, vm::String* request,
                                                     vm::VMObject* args, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    if (args)
        return ExternalInterface_static__toJS(self, applyClosure(env, closure, args->toAtom()), env);
    vm::XMLClass* xml = vm::XMLClass::of(env->toplevel());
    vm::Atom call;
    {
        WhitespaceSetting setting(xml, false);
        call = xml->toXML(request ? request->toAtom() : vm::kNullStringAtom);
    }
    vm::Atom arguments = callMethod(env, call, "elements", {constant(env, "arguments")});
    const vm::Atom result = applyClosure(env, closure, ExternalInterface_static__argumentsToAS(self, arguments, env)->toAtom());
    vm::String* returnType = vm::aotToString(&frame, callMethod(env, call, "attribute", {constant(env, "returntype")}));
    if (returnType->equalsLatin1("javascript"))
        return ExternalInterface_static__toJS(self, result, env);
    return ExternalInterface_static__toXML(self, result, env);
}

vm::String* Bodies::ExternalInterface_static__toXML(vm::VMObject* self, vm::Atom value, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::VMCore* core = env->core();
    vm::Toplevel* toplevel = env->toplevel();
    Text xml;
    if (isTypeName(&frame, value, "string")) {
        xml << "<string>";
        xml.escaped(core->atomToString(value)) << "</string>";
    } else if (value == vm::kUndefinedAtom) {
        xml << "<undefined/>";
    } else if (isTypeName(&frame, value, "number")) {
        xml << "<number>" << core->atomToString(value) << "</number>";
    } else if (vm::atomIsNull(value)) {
        xml << "<null/>";
    } else if (isTypeName(&frame, value, "boolean")) {
        xml << (core->atomToBoolean(value) ? "<true/>" : "<false/>");
    } else if (toplevel->objectHasOwnProperty(value, core->internConstantString("length"))) {
        const vm::Atom array = toplevel->coerce(value, toplevel->getClass(vm::kClassArray)->instanceTraits());
        return ExternalInterface_static__arrayToXML(self, objectOf(array), env);
    } else if (isInstance(env, value, vm::kClassDate)) {
        xml << "<date>" << core->doubleToString(timeOf(value)) << "</date>";
    } else if (isInstance(env, value, vm::kClassError) && marshallExceptions(env)) {
        xml << "<exception>";
        xml.escaped(core->atomToString(value)) << "</exception>";
    } else if (isTypeName(&frame, value, "object")) {
        return ExternalInterface_static__objectToXML(self, value, env);
    } else {
        xml << "<null/>";
    }
    return xml.make(core);
}

vm::String* Bodies::ExternalInterface_static__arrayToXML(vm::VMObject* self, vm::VMObject* obj, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::VMCore* core = env->core();
    if (!obj)
        env->toplevel()->throwNullOrUndefined(vm::kNullObjectAtom);
    Text xml;
    xml << "<array>";
    for (uint32_t i = 0; i < obj->getLengthProperty(); ++i)
        xml << "<property id=\"" << core->internUint(i) << "\">"
            << ExternalInterface_static__toXML(self, obj->getUintProperty(i), env) << "</property>";
    xml << "</array>";
    return xml.make(core);
}

vm::String* Bodies::ExternalInterface_static__objectToXML(vm::VMObject* self, vm::Atom obj, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::VMCore* core = env->core();
    if (vm::atomKind(obj) != vm::kObjectTag || vm::atomIsNull(obj))
        env->toplevel()->throwNullOrUndefined(obj);
    vm::VMObject* object = objectOf(obj);
    Text xml;
    xml << "<object>";
    for (int32_t index = object->nextNameIndex(0); index > 0; index = object->nextNameIndex(index)) {
        vm::String* name = core->atomToString(object->nextName(index));
        xml << "<property id=\"";
        xml.escaped(name) << "\">" << ExternalInterface_static__toXML(self, env->toplevel()->getPublicProperty(obj, name), env)
                          << "</property>";
    }
    xml << "</object>";
    return xml.make(core);
}

vm::String* Bodies::ExternalInterface_static__argumentsToXML(vm::VMObject* self, vm::VMObject* args, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    if (!args)
        env->toplevel()->throwNullOrUndefined(vm::kNullObjectAtom);
    Text xml;
    xml << "<arguments>";
    for (uint32_t i = 0; i < args->getLengthProperty(); ++i)
        xml << ExternalInterface_static__toXML(self, args->getUintProperty(i), env);
    xml << "</arguments>";
    return xml.make(env->core());
}

vm::String* Bodies::ExternalInterface_static__escapeXML(vm::VMObject*, vm::String* s, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    if (!s)
        env->toplevel()->throwNullOrUndefined(vm::kNullObjectAtom);
    Text xml;
    xml.escaped(s);
    return xml.make(env->core());
}

vm::Atom Bodies::ExternalInterface_static__toAS(vm::VMObject* self, vm::Atom x, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::VMCore* core = env->core();
    vm::String* name = core->atomToString(callMethod(env, x, "name"));
    auto children = [&] { return callMethod(env, x, "children"); };
    if (name->equalsLatin1("number"))
        return core->doubleToAtom(vm::aotToNumber(&frame, children()));
    if (name->equalsLatin1("string"))
        return core->atomToString(children())->toAtom();
    if (name->equalsLatin1("false"))
        return vm::kFalseAtom;
    if (name->equalsLatin1("true"))
        return vm::kTrueAtom;
    if (name->equalsLatin1("null"))
        return vm::kNullObjectAtom;
    if (name->equalsLatin1("date")) {
        auto* dates = static_cast<vm::DateClass*>(env->toplevel()->getClass(vm::kClassDate));
        return dates->newDate(vm::aotToNumber(&frame, children()))->toAtom();
    }
    if (name->equalsLatin1("object"))
        return ExternalInterface_static__objectToAS(self, x, env);
    if (name->equalsLatin1("array"))
        return ExternalInterface_static__arrayToAS(self, x, env);
    if (name->equalsLatin1("class"))
        return playerOf(env)->getDefinitionByName(core->atomToString(children()));
    if (name->equalsLatin1("exception") && marshallExceptions(env)) {
        vm::Atom argv[2] = {vm::kNullObjectAtom, core->atomToString(children())->toAtom()};
        core->throwAtom(env->toplevel()->getClass(vm::kClassError)->construct(1, argv));
    }
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ExternalInterface_static__arrayToAS(vm::VMObject* self, vm::Atom x, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::VMObject* array = static_cast<vm::ArrayClass*>(env->toplevel()->getClass(vm::kClassArray))->newArray();
    const Items children(callMethod(env, x, "children"));
    for (uint32_t i = 0; i < children.count(); ++i) {
        const vm::Atom child = children.at(i);
        vm::String* id = vm::aotToString(&frame, callMethod(env, child, "attribute", {constant(env, "id")}));
        setMember(env, array, id, ExternalInterface_static__toAS(self, callMethod(env, child, "children"), env));
    }
    return array->toAtom();
}

vm::Atom Bodies::ExternalInterface_static__objectToAS(vm::VMObject* self, vm::Atom x, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::VMObject* object = objectOf(vm::aotNewObject(&frame, 0, nullptr)->toAtom());
    const Items properties(callMethod(env, x, "elements", {constant(env, "property")}));
    for (uint32_t i = 0; i < properties.count(); ++i) {
        const vm::Atom child = properties.at(i);
        vm::String* id = vm::aotToString(&frame, callMethod(env, child, "attribute", {constant(env, "id")}));
        setMember(env, object, id, ExternalInterface_static__toAS(self, callMethod(env, child, "children"), env));
    }
    return object->toAtom();
}

vm::VMObject* Bodies::ExternalInterface_static__argumentsToAS(vm::VMObject* self, vm::Atom x, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::ArrayObject* values = static_cast<vm::ArrayClass*>(env->toplevel()->getClass(vm::kClassArray))->newArray();
    const Items children(callMethod(env, x, "children"));
    for (uint32_t i = 0; i < children.count(); ++i) {
        const vm::Atom value = ExternalInterface_static__toAS(self, children.at(i), env);
        values->push(&value, 1);
    }
    return values;
}

vm::String* Bodies::ExternalInterface_static__toJS(vm::VMObject* self, vm::Atom value, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::VMCore* core = env->core();
    ExternalInterfaceClass* external = externalClass(env);
    if (isInstance(env, value, vm::kClassError) && marshallExceptions(env)) {
        Text js;
        js << "throw " << external->_quotedStringFromError(objectOf(value));
        return js.make(core);
    }
    if (isTypeName(&frame, value, "string"))
        return external->_quotedStringFromString(core->atomToString(value));
    if (vm::atomIsNull(value) && value != vm::kUndefinedAtom)
        return core->internConstantString("null");
    if (isInstance(env, value, vm::kClassDate)) {
        Text js;
        js << "new Date (" << core->doubleToString(timeOf(value)) << ")";
        return js.make(core);
    }
    if (isTypeName(&frame, value, "object")) {
        if (isInstance(env, value, vm::kClassArray))
            return ExternalInterface_static__arrayToJS(self, objectOf(value), env);
        return ExternalInterface_static__objectToJS(self, value, env);
    }
    if (isTypeName(&frame, value, "xml"))
        return external->_quotedStringFromString(core->atomToString(value));
    return core->atomToString(value);
}

vm::String* Bodies::ExternalInterface_static__arrayToJS(vm::VMObject* self, vm::VMObject* value, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    if (!value)
        env->toplevel()->throwNullOrUndefined(vm::kNullObjectAtom);
    Text js;
    js << "[";
    for (uint32_t i = 0; i < value->getLengthProperty(); ++i) {
        if (i > 0)
            js << ",";
        js << ExternalInterface_static__toJS(self, value->getUintProperty(i), env);
    }
    js << "]";
    return js.make(env->core());
}

vm::String* Bodies::ExternalInterface_static__objectToJS(vm::VMObject* self, vm::Atom value, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    ExternalInterfaceClass* external = externalClass(env);
    vm::VMObject* names = external->_getPropNames(value);
    Text js;
    js << "({";
    for (uint32_t i = 0; i < names->getLengthProperty(); ++i) {
        vm::String* name = env->core()->atomToString(names->getUintProperty(i));
        if (i > 0)
            js << ",";
        js << external->_quotedStringFromString(name) << ":"
           << ExternalInterface_static__toJS(self, env->toplevel()->getPublicProperty(value, name), env);
    }
    js << "})";
    return js.make(env->core());
}

} // namespace api::playerApiFixtureExternal
