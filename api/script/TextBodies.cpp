// The compiled members of the classic text classes: the TextField members built on its natives
// (appending, the selected text, the rich-text format written and read), the TextFormat constructor, the class initializers of the string-constant classes and the
// definition of the text package's classes.

#include "PlayerApiFixtureBlock.h"
#include "PlayerApiFixtureTextBodies.h"

#include "api/natives/text/TextFieldObject.h"
#include "api/natives/text/TextFormatObject.h"
#include "api/script/BaseConstructor.h"
#include "api/natives/net/ScriptCalls.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/builtin/BuiltinScript.h"
#include "vm/core/Exception.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/VMCore.h"
#include "vm/objects/AotInterface.h"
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
    for (vm::Atom value : ScriptCalls::arrayValues(runs)) {
        vm::VMObject* run = objectOrNullError(env, toplevel->coerce(value, runType));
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
vm::Atom Bodies::TextFormatAlign_construct(vm::VMObject*, vm::MethodEnv*) { return vm::kUndefinedAtom; }
vm::Atom Bodies::TextFormatDisplay_construct(vm::VMObject*, vm::MethodEnv*) { return vm::kUndefinedAtom; }
vm::Atom Bodies::TextInteractionMode_construct(vm::VMObject*, vm::MethodEnv*) { return vm::kUndefinedAtom; }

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
    for (uint32_t id : {ClassId::TextFormat, ClassId::TextRenderer, ClassId::TextRun, ClassId::TextLineMetrics, ClassId::TextExtent,
                        ClassId::CSMSettings, ClassId::AntiAliasType, ClassId::FontStyle, ClassId::FontType,
                        ClassId::GridFitType, ClassId::TextColorType, ClassId::TextDisplayMode,
                        ClassId::TextFieldAutoSize, ClassId::TextFieldType, ClassId::TextFormatAlign,
                        ClassId::TextFormatDisplay, ClassId::TextInteractionMode, ClassId::CompositionAttributeRange,
                        ClassId::TextSnapshot})
        vm::BuiltinScript::defineClass(&frame, env, self, id, {object});
    return vm::kUndefinedAtom;
}

} // namespace api::playerApiFixtureText
