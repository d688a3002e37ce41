// The compiled members of the classic text classes: the TextField members built on its natives
// (appending, the selected text, the rich-text format written and read), the TextFormat constructor, the class initializers of the string-constant classes and the
// definition of the text package's classes.

#include "PlayerApiFixtureBlock.h"
#include "PlayerApiFixtureTextBodies.h"

#include "api/natives/text/StageTextClass.h"
#include "api/natives/text/StaticTextClass.h"
#include "api/natives/text/StyleSheetObject.h"
#include "api/natives/text/TextFieldObject.h"
#include "api/natives/text/TextFormatObject.h"
#include "api/script/BaseConstructor.h"
#include "api/script/ScriptPropertyAccess.h"
#include "api/script/StageKeys.h"
#include "api/natives/net/ScriptCalls.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/abc/Multiname.h"
#include "vm/builtin/BuiltinScript.h"
#include "vm/core/Exception.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/VMCore.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"
#include "vm/xml/XMLClass.h"
#include "vm/xml/XMLListObject.h"
#include "vm/xml/XMLObject.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace api::playerApiFixtureText {

using ClassId = PlayerApiFixtureBlock::ClassId;

vm::Atom Bodies::TextField_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    runBaseConstructor(self, env);
    static_cast<TextFieldObject*>(self)->showOnNode();
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::TextField_appendText(vm::VMObject* self, vm::String* newText, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    auto* field = static_cast<TextFieldObject*>(self);
    const int32_t end = field->length();
    field->replaceText(end, end, newText);
    return vm::kUndefinedAtom;
}

vm::String* Bodies::TextField_get_selectedText(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    auto* field = static_cast<TextFieldObject*>(self);
    vm::String* text = field->text();
    return env->core()->internSubstring(text, field->selectionBeginIndex(), field->selectionEndIndex());
}

namespace {

// The TextFormat properties the rich-text format carries, in the order its attributes are written.
constexpr const char* richTextFields[] = {"font", "size", "color", "bold", "italic", "underline", "url", "target", "align",
                                          "leftMargin", "rightMargin", "indent", "leading", "blockIndent", "kerning",
                                          "letterSpacing", "display"};

vm::String* richTextString(vm::MethodEnv* env, const char* text)
{
    return env->core()->internConstantString(text);
}

// A run's text between parentheses, escaped as XML element text, inside a textformat element.
vm::String* textformatElement(vm::MethodEnv* env, vm::String* text)
{
    std::u16string element = u"<textformat>(";
    for (int32_t i = 0; i < text->length(); ++i) {
        const char16_t unit = char16_t(text->charAt(i));
        if (unit == u'&')
            element += u"&amp;";
        else if (unit == u'<')
            element += u"&lt;";
        else if (unit == u'>')
            element += u"&gt;";
        else
            element += unit;
    }
    element += u")</textformat>";
    return env->core()->newStringUTF16(element.data(), int32_t(element.size()));
}

vm::VMObject* objectOrNullError(vm::MethodEnv* env, vm::Atom value)
{
    vm::VMObject* object = ScriptCalls::objectOf(value);
    if (!object)
        env->toplevel()->throwTypeError(1009);
    return object;
}

} // namespace

// One textformat element per run of the range, its attributes the run's set properties.
vm::String* Bodies::TextField_getXMLText(vm::VMObject* self, int32_t beginIndex, int32_t endIndex, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    auto* field = static_cast<TextFieldObject*>(self);
    vm::Toplevel* toplevel = env->toplevel();
    vm::VMObject* runs = field->getTextRuns(beginIndex, endIndex);
    vm::String* raw = field->getRawText();
    vm::XMLClass* xml = vm::XMLClass::of(toplevel);
    vm::XMLObject* root = vm::XMLObject::asXML(xml->toXML(richTextString(env, "<skellanrichtext version=\"1\"/>")->toAtom()));
    vm::Traits* runType = static_cast<player::PlayerToplevel*>(toplevel)->playerClass(ClassId::TextRun)->instanceTraits();
    // Runs are read from the array itself on each turn: a copy of its values outside the heap
    // would let the array and its runs be reclaimed while the elements are built.
    for (uint32_t i = 0, count = runs->getLengthProperty(); i < count; ++i) {
        vm::VMObject* run = objectOrNullError(env, toplevel->coerce(runs->getUintProperty(i), runType));
        if (!raw)
            toplevel->throwTypeError(1009);
        const int32_t begin = int32_t(env->core()->atomToNumber(toplevel->getPublicProperty(run->toAtom(), richTextString(env, "beginIndex"))));
        const int32_t end = int32_t(env->core()->atomToNumber(toplevel->getPublicProperty(run->toAtom(), richTextString(env, "endIndex"))));
        const int32_t from = std::clamp(begin, 0, raw->length());
        vm::String* text = env->core()->internSubstring(raw, from, std::clamp(end, from, raw->length()));
        vm::XMLObject* element = vm::XMLObject::asXML(xml->toXML(textformatElement(env, text)->toAtom()));
        vm::VMObject* format = objectOrNullError(env, toplevel->getPublicProperty(run->toAtom(), richTextString(env, "textFormat")));
        for (const char* name : richTextFields) {
            const vm::Atom property = toplevel->getPublicProperty(format->toAtom(), richTextString(env, name));
            if (!vm::atomIsNullOrUndefined(property)) {
                const std::string attribute = std::string("@") + name;
                element->setAtomProperty(env->core()->internStringLatin1(attribute.c_str())->toAtom(), property);
            }
        }
        root->appendChild(element->toAtom());
    }
    return root->toXMLString();
}

vm::String* Bodies::TextField_copyRichText(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    auto* field = static_cast<TextFieldObject*>(self);
    return Bodies::TextField_getXMLText(self, field->selectionBeginIndex(), field->selectionEndIndex(), env);
}

// The first element replaces the range, every later one follows the text of the one before; each
// takes a format of its attributes. Pasting keeps within maxChars and moves the caret along.
vm::Atom Bodies::TextField_insertXMLText(vm::VMObject* self, int32_t beginIndex, int32_t endIndex, vm::String* richText,
                                         int32_t pasting, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    auto* field = static_cast<TextFieldObject*>(self);
    vm::Toplevel* toplevel = env->toplevel();
    vm::VMCore* core = env->core();
    vm::XMLObject* root = vm::XMLObject::asXML(vm::XMLClass::of(toplevel)->toXML(ScriptCalls::stringOrNull(richText)));
    if (!root)
        toplevel->throwTypeError(1009);
    vm::String* version = root->attribute(richTextString(env, "version")->toAtom())->toString();
    if (!(version->length() == 1 && version->charAt(0) == '1'))
        toplevel->throwError(vm::kClassError, 2138);
    int32_t low = std::min(beginIndex, endIndex);
    int32_t high = std::max(beginIndex, endIndex);
    vm::XMLListObject* elements = root->descendantsOf(richTextString(env, "textformat")->toAtom());
    if (elements->length() == 0) {
        field->replaceText(low, high, core->emptyString());
        return vm::kUndefinedAtom;
    }
    vm::ClassClosure* formatClass = static_cast<player::PlayerToplevel*>(toplevel)->playerClass(ClassId::TextFormat);
    for (uint32_t i = 0; i < elements->length(); ++i) {
        vm::XMLObject* element = vm::XMLObject::asXML(elements->getUintProperty(i));
        if (!element)
            toplevel->throwTypeError(1009);
        vm::Atom noArguments[1] = {formatClass->toAtom()};
        const vm::Atom format = formatClass->construct(0, noArguments);
        vm::XMLListObject* attributes = element->attributes();
        for (uint32_t a = 0; a < attributes->length(); ++a) {
            vm::XMLObject* attribute = vm::XMLObject::asXML(attributes->getUintProperty(a));
            vm::String* name = core->atomToString(attribute->localName());
            vm::String* value = attribute->toString();
            vm::Atom property = value->toAtom();
            for (const char* flag : {"bold", "italic", "underline", "kerning"}) {
                if (name->equalsLatin1(flag))
                    property = value->equalsLatin1("true") ? vm::kTrueAtom : vm::kFalseAtom;
            }
            toplevel->setPublicProperty(format, name, property);
        }
        vm::String* children = element->children()->toString();
        vm::String* text = children->length() >= 2 ? core->internSubstring(children, 1, children->length() - 1)
                                                   : core->emptyString();
        if (pasting && field->maxChars() > 0) {
            const double room = double(high - low) + double(field->maxChars() - field->length());
            const int32_t fits = int32_t(std::clamp(room, -2147483648.0, 2147483647.0));
            if (fits < text->length()) {
                if (fits < 1)
                    return vm::kUndefinedAtom;
                text = core->internSubstring(text, 0, fits);
            }
        }
        field->replaceText(low, high, text);
        field->setTextFormat(ScriptCalls::objectOf(format), low, low + text->length());
        low += text->length();
        if (pasting)
            field->setSelection(low, low);
        high = low;
    }
    return vm::kUndefinedAtom;
}

// Any failure of the insertion answers false; the text inserted before it stays.
int32_t Bodies::TextField_pasteRichText(vm::VMObject* self, vm::String* richText, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::Toplevel* toplevel = env->toplevel();
    if (!richText)
        toplevel->throwTypeError(2007, richTextString(env, "richText"));
    auto* field = static_cast<TextFieldObject*>(self);
    vm::TryFrame region(env->core());
    region.catchAction = vm::TryFrame::kCatchHere;
    try {
        Bodies::TextField_insertXMLText(self, field->selectionBeginIndex(), field->selectionEndIndex(), richText, 1, env);
        region.leave();
        return 1;
    } catch (const vm::ScriptUnwind&) {
        region.beginCatch();
    }
    return 0;
}

namespace {

vm::VMObject* newPlainObject(vm::Toplevel* toplevel)
{
    vm::Atom receiver = toplevel->objectClass()->toAtom();
    return static_cast<vm::VMObject*>(vm::atomPointer(toplevel->objectClass()->construct(0, &receiver)));
}

vm::Atom cssTable(vm::VMObject* sheet)
{
    return ScriptCalls::slot(sheet, "_css");
}

// Calls the receiver's public method through its class, so that a subclass's override answers.
vm::Atom callPublicMethod(vm::MethodEnv* env, vm::Atom receiver, const char* method, std::initializer_list<vm::Atom> arguments)
{
    vm::Toplevel* toplevel = env->toplevel();
    vm::Multiname name;
    toplevel->publicName(env->core()->internConstantString(method), name);
    vm::VTable* vtable = toplevel->vtableOfAtom(receiver);
    vm::Atom argv[4] = {receiver};
    int32_t argc = 0;
    for (vm::Atom argument : arguments)
        argv[++argc] = argument;
    return toplevel->callBoundProperty(receiver, &name, argc, argv, vtable, toplevel->lookupBinding(vtable->traits(), &name));
}

template <typename Visit>
void forEachProperty(vm::Atom value, Visit&& visit)
{
    vm::VMObject* object = ScriptCalls::objectOf(value);
    if (!object)
        return;
    for (int32_t index = object->nextNameIndex(0); index > 0; index = object->nextNameIndex(index))
        visit(object->nextName(index), object->nextValue(index));
}

} // namespace

vm::Atom Bodies::StyleSheet_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    ScriptCalls::setSlot(self, "_css", newPlainObject(env->toplevel())->toAtom());
    runBaseConstructor(self, env);
    static_cast<StyleSheetObject*>(self)->setStyles(newPlainObject(env->toplevel())->toAtom());
    return vm::kUndefinedAtom;
}

// A one-level copy of the enumerable properties of an object (of null too); null for anything else.
vm::Atom Bodies::StyleSheet__copy(vm::VMObject*, vm::Atom o, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    if (!env->core()->typeOf(o)->equalsLatin1("object"))
        return vm::kNullObjectAtom;
    vm::VMObject* copy = newPlainObject(env->toplevel());
    forEachProperty(o, [copy](vm::Atom name, vm::Atom value) { copy->setAtomProperty(name, value); });
    return copy->toAtom();
}

vm::Atom Bodies::StyleSheet_doTransform(vm::VMObject* self, vm::String* n, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::Toplevel* toplevel = env->toplevel();
    vm::Atom style = toplevel->getPublicProperty(cssTable(self), n);
    if (style == vm::kUndefinedAtom)
        style = vm::kNullObjectAtom;
    const vm::Atom format = callPublicMethod(env, self->toAtom(), "transform", {style});
    toplevel->setPublicProperty(static_cast<StyleSheetObject*>(self)->styles(), n, format);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::StyleSheet_getStyle(vm::VMObject* self, vm::String* styleName, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    if (!styleName)
        env->toplevel()->throwTypeError(1009);
    vm::Atom style = env->toplevel()->getPublicProperty(cssTable(self), styleName->toLowerCase());
    if (style == vm::kUndefinedAtom)
        style = vm::kNullObjectAtom;
    return Bodies::StyleSheet__copy(self, style, env);
}

vm::Atom Bodies::StyleSheet_setStyle(vm::VMObject* self, vm::String* styleName, vm::Atom styleObject, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    if (!styleName)
        env->toplevel()->throwTypeError(1009);
    vm::String* name = styleName->toLowerCase();
    env->toplevel()->setPublicProperty(cssTable(self), name, Bodies::StyleSheet__copy(self, styleObject, env));
    Bodies::StyleSheet_doTransform(self, name, env);
    static_cast<StyleSheetObject*>(self)->update();
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::StyleSheet_clear(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    ScriptCalls::setSlot(self, "_css", newPlainObject(env->toplevel())->toAtom());
    static_cast<StyleSheetObject*>(self)->setStyles(newPlainObject(env->toplevel())->toAtom());
    static_cast<StyleSheetObject*>(self)->update();
    return vm::kUndefinedAtom;
}

vm::VMObject* Bodies::StyleSheet_get_styleNames(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::VMCore* core = env->core();
    vm::ArrayObject* names = static_cast<vm::ArrayClass*>(env->toplevel()->getClass(vm::kClassArray))->newArray(0);
    forEachProperty(cssTable(self), [&](vm::Atom name, vm::Atom) {
        const vm::Atom text = core->atomToString(name)->toAtom();
        names->push(&text, 1);
    });
    return names;
}

// The TextFormat a style object describes: each style property read and mapped by its rule.
vm::VMObject* Bodies::StyleSheet_transform(vm::VMObject* self, vm::Atom style, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    if (vm::atomIsNullOrUndefined(style))
        return nullptr;
    vm::Toplevel* toplevel = env->toplevel();
    vm::VMCore* core = env->core();
    auto* sheet = static_cast<StyleSheetObject*>(self);
    vm::ClassClosure* formatClass = static_cast<player::PlayerToplevel*>(toplevel)->playerClass(ClassId::TextFormat);
    vm::Atom receiver = formatClass->toAtom();
    const vm::Atom format = formatClass->construct(0, &receiver);

    const auto read = [&](const char* name) { return toplevel->getPublicProperty(style, core->internConstantString(name)); };
    const auto set = [&](const char* name, vm::Atom value) {
        toplevel->setPublicProperty(format, core->internConstantString(name), value);
    };
    const auto equals = [&](vm::Atom value, const char* text) {
        return core->equals(value, core->internConstantString(text)->toAtom()) == vm::kTrueAtom;
    };
    const auto integer = [&](vm::Atom value) { return toplevel->parseInt(core->atomToString(value), 0); };
    const auto present = [&](vm::Atom value) { return core->atomToBoolean(value); };

    if (const vm::Atom align = read("textAlign"); present(align))
        set("align", core->atomToString(align)->toAtom());
    if (const vm::Atom size = read("fontSize"); present(size)) {
        const double points = integer(size);
        if (points > 0)
            set("size", core->doubleToAtom(points));
    }
    if (const vm::Atom decoration = read("textDecoration"); equals(decoration, "none"))
        set("underline", vm::kFalseAtom);
    else if (equals(decoration, "underline"))
        set("underline", vm::kTrueAtom);
    for (const auto& [from, to] : {std::pair{"marginLeft", "leftMargin"}, std::pair{"marginRight", "rightMargin"},
                                   std::pair{"leading", "leading"}}) {
        if (const vm::Atom value = read(from); present(value))
            set(to, core->doubleToAtom(integer(value)));
    }
    const vm::Atom kerning = read("kerning");
    set("kerning", equals(kerning, "true")    ? core->intToAtom(1)
                   : equals(kerning, "false") ? core->intToAtom(0)
                                              : core->doubleToAtom(integer(kerning)));
    if (const vm::Atom spacing = read("letterSpacing"); present(spacing))
        set("letterSpacing", core->doubleToAtom(toplevel->parseFloat(core->atomToString(spacing))));
    if (const vm::Atom family = read("fontFamily"); present(family)) {
        if (vm::String* names = sheet->parseCSSFontFamily(core->atomToString(family)))
            set("font", names->toAtom());
    }
    if (const vm::Atom display = read("display"); present(display))
        set("display", core->atomToString(display)->toAtom());
    if (const vm::Atom weight = read("fontWeight"); equals(weight, "bold"))
        set("bold", vm::kTrueAtom);
    else if (equals(weight, "normal"))
        set("bold", vm::kFalseAtom);
    if (const vm::Atom slant = read("fontStyle"); equals(slant, "italic"))
        set("italic", vm::kTrueAtom);
    else if (equals(slant, "normal"))
        set("italic", vm::kFalseAtom);
    if (const vm::Atom indent = read("textIndent"); present(indent))
        set("indent", core->doubleToAtom(integer(indent)));
    if (const vm::Atom color = read("color"); present(color))
        set("color", core->uintToAtom(sheet->parseColor(core->atomToString(color))));
    return ScriptCalls::objectOf(format);
}

vm::Atom Bodies::StyleSheet_parseCSS(vm::VMObject* self, vm::String* cssText, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::Toplevel* toplevel = env->toplevel();
    const vm::Atom parsed = static_cast<StyleSheetObject*>(self)->parseCSSInternal(cssText);
    forEachProperty(parsed, [&](vm::Atom name, vm::Atom value) {
        vm::String* styleName = env->core()->atomToString(name);
        toplevel->setPublicProperty(cssTable(self), styleName, Bodies::StyleSheet__copy(self, value, env));
        Bodies::StyleSheet_doTransform(self, styleName, env);
    });
    static_cast<StyleSheetObject*>(self)->update();
    return vm::kUndefinedAtom;
}

// Each argument that is neither null nor undefined goes through its property's setter, in order.
vm::Atom Bodies::TextFormat_construct(vm::VMObject* self, vm::String* font, vm::Atom size, vm::Atom color, vm::Atom bold,
                                      vm::Atom italic, vm::Atom underline, vm::String* url, vm::String* target,
                                      vm::String* align, vm::Atom leftMargin, vm::Atom rightMargin, vm::Atom indent,
                                      vm::Atom leading, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    auto* format = static_cast<TextFormatObject*>(self);
    const auto given = [](vm::Atom value) { return !vm::atomIsNullOrUndefined(value); };
    if (font)
        format->setFont(font);
    if (given(size))
        format->setSize(size);
    if (given(color))
        format->setColor(color);
    if (given(bold))
        format->setBold(bold);
    if (given(italic))
        format->setItalic(italic);
    if (given(underline))
        format->setUnderline(underline);
    if (url)
        format->setUrl(url);
    if (target)
        format->setTarget(target);
    if (align)
        format->setAlign(align);
    if (given(leftMargin))
        format->setLeftMargin(leftMargin);
    if (given(rightMargin))
        format->setRightMargin(rightMargin);
    if (given(indent))
        format->setIndent(indent);
    if (given(leading))
        format->setLeading(leading);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::TextRenderer_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

// The string-constant classes: empty constructors, constants stored by the class initializers.
vm::Atom Bodies::AntiAliasType_construct(vm::VMObject*, vm::MethodEnv*) { return vm::kUndefinedAtom; }
vm::Atom Bodies::FontStyle_construct(vm::VMObject*, vm::MethodEnv*) { return vm::kUndefinedAtom; }
vm::Atom Bodies::FontType_construct(vm::VMObject*, vm::MethodEnv*) { return vm::kUndefinedAtom; }
vm::Atom Bodies::GridFitType_construct(vm::VMObject*, vm::MethodEnv*) { return vm::kUndefinedAtom; }
vm::Atom Bodies::TextColorType_construct(vm::VMObject*, vm::MethodEnv*) { return vm::kUndefinedAtom; }
vm::Atom Bodies::TextDisplayMode_construct(vm::VMObject*, vm::MethodEnv*) { return vm::kUndefinedAtom; }
vm::Atom Bodies::TextFieldAutoSize_construct(vm::VMObject*, vm::MethodEnv*) { return vm::kUndefinedAtom; }
vm::Atom Bodies::TextFieldType_construct(vm::VMObject*, vm::MethodEnv*) { return vm::kUndefinedAtom; }
vm::Atom Bodies::TextSnapshot_construct(vm::VMObject*, vm::MethodEnv*) { return vm::kUndefinedAtom; }

vm::Atom Bodies::Font_construct(vm::VMObject*, vm::MethodEnv*) { return vm::kUndefinedAtom; }
vm::Atom Bodies::TextFormatAlign_construct(vm::VMObject*, vm::MethodEnv*) { return vm::kUndefinedAtom; }
vm::Atom Bodies::TextFormatDisplay_construct(vm::VMObject*, vm::MethodEnv*) { return vm::kUndefinedAtom; }
vm::Atom Bodies::TextInteractionMode_construct(vm::VMObject*, vm::MethodEnv*) { return vm::kUndefinedAtom; }
vm::Atom Bodies::AutoCapitalize_construct(vm::VMObject*, vm::MethodEnv*) { return vm::kUndefinedAtom; }
vm::Atom Bodies::ReturnKeyLabel_construct(vm::VMObject*, vm::MethodEnv*) { return vm::kUndefinedAtom; }
vm::Atom Bodies::SoftKeyboardType_construct(vm::VMObject*, vm::MethodEnv*) { return vm::kUndefinedAtom; }

namespace {

void listen(ScriptPropertyAccess& target, vm::VMObject* listener, const char* type, const char* handler, int32_t priority, vm::MethodEnv* env)
{
    vm::VMCore* core = env->core();
    target.call("addEventListener", {core->internConstantString(type)->toAtom(), ScriptPropertyAccess(listener, env).boundMethod(handler)->toAtom(),
                                     vm::kFalseAtom, core->intToAtom(priority)});
}

// The sprite's stage for its full-screen listener: TypeError 1009 off stage.
vm::VMObject* requireStage(vm::VMObject* sprite, vm::MethodEnv* env)
{
    vm::VMObject* stage = ScriptCalls::objectOf(ScriptPropertyAccess(sprite, env).get("stage"));
    if (!stage)
        env->toplevel()->throwTypeError(1009);
    return stage;
}

} // namespace

vm::Atom Bodies::StageText_construct(vm::VMObject* self, vm::VMObject* initOptions, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::VMObject* options = initOptions;
    if (!options) {
        vm::ClassClosure* type = static_cast<player::PlayerToplevel*>(env->toplevel())->playerClass(ClassId::StageTextInitOptions);
        vm::Atom argv[] = {type->toAtom(), vm::kFalseAtom};
        options = ScriptCalls::objectOf(type->construct(1, argv));
    }
    static_cast<EventDispatcherObject*>(self)->initialize(nullptr);
    ScriptPropertyAccess(self, env).call("init", {options->toAtom()});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::StageTextInitOptions_construct(vm::VMObject* self, int32_t multiline, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    runBaseConstructor(self, env);
    static_cast<StageTextInitOptionsObject*>(self)->set_multiline(multiline != 0);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::StaticText_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    static_cast<StaticTextObject*>(self)->ctor();
    runBaseConstructor(self, env);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::StageTextImpl_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    runBaseConstructor(self, env);
    ScriptPropertyAccess sprite(self, env);
    sprite.setBoolean("focusRect", 0);
    sprite.setInt("tabIndex", -1);
    sprite.setBoolean("tabEnabled", 1);
    listen(sprite, self, "keyFocusChange", "onKeyFocusChange", 0, env);
    listen(sprite, self, "keyDown", "onKeyDown", INT32_MAX, env);
    listen(sprite, self, "keyUp", "onKeyUp", INT32_MAX, env);
    sprite.call("addMyListeners");
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::StageTextImpl_addMyListeners(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    ScriptPropertyAccess sprite(self, env);
    listen(sprite, self, "focusOut", "focusOutHandler", 0, env);
    listen(sprite, self, "softKeyboardActivate", "onSoftKeyboardActivate", 0, env);
    listen(sprite, self, "softKeyboardActivating", "onSoftKeyboardActivating", 0, env);
    listen(sprite, self, "softKeyboardDeactivate", "onSoftKeyboardDeactivate", 0, env);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::StageTextImpl_onKeyDown(vm::VMObject* self, vm::VMObject* event, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    handKeyDownToStage(self, event, env);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::StageTextImpl_onKeyUp(vm::VMObject* self, vm::VMObject* event, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    handKeyUpToStage(self, event, env);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::StageTextImpl_onKeyFocusChange(vm::VMObject*, vm::VMObject* event, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    keepKeyFocus(event, env);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::StageTextImpl_focusOutHandler(vm::VMObject* self, vm::VMObject* event, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    checkListenerEvent(event, env);
    ScriptPropertyAccess(event, env).call("stopImmediatePropagation");
    ScriptPropertyAccess(self, env).call("onNativeFocusOut");
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::StageTextImpl_onFullScreenEvent(vm::VMObject* self, vm::VMObject*, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    ScriptPropertyAccess(self, env).call("onNativeDisplayStateChangeForStage");
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::StageTextImpl_addFullScreenListeners(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    ScriptPropertyAccess stage(requireStage(self, env), env);
    listen(stage, self, "fullScreen", "onFullScreenEvent", 0, env);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::StageTextImpl_removeFullScreenListeners(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    ScriptPropertyAccess stage(requireStage(self, env), env);
    stage.call("removeEventListener", {env->core()->internConstantString("fullScreen")->toAtom(),
                                       ScriptPropertyAccess(self, env).boundMethod("onFullScreenEvent")->toAtom()});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::StageTextImpl_addListenersForASImpl(vm::VMObject* self, vm::VMObject* stageText, vm::VMObject* dispatcher,
                                                     vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    ScriptPropertyAccess sprite(self, env);
    sprite.call("removeEventListener", {env->core()->internConstantString("focusOut")->toAtom(), sprite.boundMethod("focusOutHandler")->toAtom()});
    if (!dispatcher)
        env->toplevel()->throwTypeError(1009);
    vm::VMObject* relay = ScriptCalls::construct(env, ClassId::StageTextRelay, {stageText ? stageText->toAtom() : vm::kNullObjectAtom});
    ScriptPropertyAccess target(dispatcher, env);
    const struct {
        const char* type;
        const char* handler;
    } relays[] = {{"focusOut", "relayFocus"},
                  {"focusIn", "relayFocus"},
                  {"keyFocusChange", "relayFocus"},
                  {"mouseFocusChange", "relayFocus"},
                  {"change", "relayChange"},
                  {"keyDown", "relayKeyDown"},
                  {"keyUp", "relayKeyUp"},
                  {"softKeyboardActivate", "relaySoftKeyboard"},
                  {"softKeyboardActivating", "relaySoftKeyboardActivating"},
                  {"softKeyboardDeactivate", "relaySoftKeyboard"}};
    for (const auto& entry : relays)
        listen(target, relay, entry.type, entry.handler, 0, env);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::StageTextImpl_onSoftKeyboardActivate(vm::VMObject* self, vm::VMObject* event, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    checkListenerEvent(event, env);
    ScriptPropertyAccess(event, env).call("stopImmediatePropagation");
    ScriptPropertyAccess(self, env).call("onNativeSoftKeyboardActivate");
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::StageTextImpl_onSoftKeyboardActivating(vm::VMObject* self, vm::VMObject* event, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    checkListenerEvent(event, env);
    ScriptPropertyAccess received(event, env);
    received.call("stopImmediatePropagation");
    if (env->core()->atomToBoolean(ScriptPropertyAccess(self, env).call("onNativeSoftKeyboardActivating")))
        received.call("preventDefault");
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::StageTextImpl_onSoftKeyboardDeactivate(vm::VMObject* self, vm::VMObject* event, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    checkListenerEvent(event, env);
    ScriptPropertyAccess received(event, env);
    received.call("stopImmediatePropagation");
    ScriptPropertyAccess(self, env).call("onNativeSoftKeyboardDeactivate", {received.get("triggerType")});
    return vm::kUndefinedAtom;
}

namespace {

// Hands the copy to the relay's StageText and stops the event the dispatcher heard; answers what
// the StageText's dispatch answered.
bool relay(vm::VMObject* self, vm::VMObject* received, vm::VMObject* copy, vm::MethodEnv* env)
{
    vm::VMObject* stageText = ScriptCalls::objectOf(ScriptPropertyAccess(self, env).slot("_stageText"));
    if (!stageText)
        env->toplevel()->throwTypeError(1009);
    const bool dispatched = env->core()->atomToBoolean(ScriptPropertyAccess(stageText, env).call("dispatchEvent", {copy->toAtom()}));
    ScriptPropertyAccess(received, env).call("stopImmediatePropagation");
    return dispatched;
}

vm::VMObject* keyboardCopy(vm::VMObject* event, vm::MethodEnv* env)
{
    ScriptPropertyAccess received(event, env);
    return ScriptCalls::construct(env, ClassId::KeyboardEvent,
                                  {received.get("type"), vm::kFalseAtom, received.get("cancelable"), received.get("charCode"), received.get("keyCode"),
                                   received.get("keyLocation"), received.get("ctrlKey"), received.get("altKey"), received.get("shiftKey"),
                                   vm::kFalseAtom, vm::kFalseAtom});
}

vm::VMObject* softKeyboardCopy(vm::VMObject* event, vm::MethodEnv* env)
{
    ScriptPropertyAccess received(event, env);
    return ScriptCalls::construct(env, ClassId::SoftKeyboardEvent,
                                  {received.get("type"), vm::kFalseAtom, received.get("cancelable"), received.get("relatedObject"),
                                   received.get("triggerType")});
}

} // namespace

vm::Atom Bodies::StageTextRelay_construct(vm::VMObject* self, vm::VMObject* stageText, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    ScriptPropertyAccess(self, env).setSlot("_stageText", stageText ? stageText->toAtom() : vm::kNullObjectAtom);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::StageTextRelay_relayFocus(vm::VMObject* self, vm::VMObject* event, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    checkListenerEvent(event, env);
    ScriptPropertyAccess received(event, env);
    vm::VMObject* copy = ScriptCalls::construct(env, ClassId::FocusEvent,
                                                {received.get("type"), vm::kFalseAtom, received.get("cancelable"), received.get("relatedObject"),
                                                 received.get("shiftKey"), received.get("keyCode"),
                                                 env->core()->internConstantString("none")->toAtom()});
    relay(self, event, copy, env);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::StageTextRelay_relayChange(vm::VMObject* self, vm::VMObject* event, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    checkListenerEvent(event, env);
    ScriptPropertyAccess received(event, env);
    relay(self, event, ScriptCalls::construct(env, ClassId::Event, {received.get("type"), vm::kFalseAtom, received.get("cancelable")}), env);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::StageTextRelay_relayKeyDown(vm::VMObject* self, vm::VMObject* event, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    checkListenerEvent(event, env);
    ScriptPropertyAccess received(event, env);
    // Select all, cut, copy and paste stay with the dispatcher's own listeners.
    constexpr int32_t kEditKeys[] = {'A', 'X', 'C', 'V'};
    if (env->core()->atomToBoolean(received.get("ctrlKey"))) {
        const int32_t keyCode = env->core()->atomToInt32(received.get("keyCode"));
        if (std::find(std::begin(kEditKeys), std::end(kEditKeys), keyCode) != std::end(kEditKeys))
            return vm::kUndefinedAtom;
    }
    if (!relay(self, event, keyboardCopy(event, env), env))
        received.call("preventDefault");
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::StageTextRelay_relayKeyUp(vm::VMObject* self, vm::VMObject* event, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    checkListenerEvent(event, env);
    relay(self, event, keyboardCopy(event, env), env);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::StageTextRelay_relaySoftKeyboard(vm::VMObject* self, vm::VMObject* event, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    checkListenerEvent(event, env);
    relay(self, event, softKeyboardCopy(event, env), env);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::StageTextRelay_relaySoftKeyboardActivating(vm::VMObject* self, vm::VMObject* event, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    checkListenerEvent(event, env);
    if (!relay(self, event, softKeyboardCopy(event, env), env))
        ScriptPropertyAccess(event, env).call("preventDefault");
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Text_scriptInit(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    auto* toplevel = static_cast<player::PlayerToplevel*>(env->toplevel());
    vm::ClassClosure* object = vm::BuiltinScript::objectClass(env);
    vm::ClassClosure* dispatcher = toplevel->playerClass(ClassId::EventDispatcher);
    vm::ClassClosure* displayObject = toplevel->playerClass(ClassId::DisplayObject);
    vm::ClassClosure* interactive = toplevel->playerClass(ClassId::InteractiveObject);
    vm::BuiltinScript::defineClass(&frame, env, self, ClassId::TextField, {object, dispatcher, displayObject, interactive});
    vm::BuiltinScript::defineClass(&frame, env, self, ClassId::IIMEClient, {});
    vm::BuiltinScript::defineClass(&frame, env, self, ClassId::StaticText, {object, dispatcher, displayObject});
    vm::BuiltinScript::defineClass(&frame, env, self, ClassId::StyleSheet, {object, dispatcher});
    vm::BuiltinScript::defineClass(&frame, env, self, ClassId::StageText, {object, dispatcher});
    vm::BuiltinScript::defineClass(&frame, env, self, ClassId::StageTextImpl,
                                   {object, dispatcher, displayObject, interactive, toplevel->playerClass(ClassId::DisplayObjectContainer),
                                    toplevel->playerClass(ClassId::Sprite)});
    for (uint32_t id : {ClassId::TextFormat, ClassId::TextRenderer, ClassId::TextRun, ClassId::TextLineMetrics, ClassId::TextExtent,
                        ClassId::CSMSettings, ClassId::AntiAliasType, ClassId::FontStyle, ClassId::FontType,
                        ClassId::GridFitType, ClassId::TextColorType, ClassId::TextDisplayMode,
                        ClassId::TextFieldAutoSize, ClassId::TextFieldType, ClassId::TextFormatAlign,
                        ClassId::TextFormatDisplay, ClassId::TextInteractionMode, ClassId::CompositionAttributeRange,
                        ClassId::TextSnapshot, ClassId::Font, ClassId::StageTextInitOptions, ClassId::AutoCapitalize,
                        ClassId::ReturnKeyLabel, ClassId::SoftKeyboardType, ClassId::StageTextRelay})
        vm::BuiltinScript::defineClass(&frame, env, self, id, {object});
    return vm::kUndefinedAtom;
}

} // namespace api::playerApiFixtureText
