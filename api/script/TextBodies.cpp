// The compiled members of the classic text classes: the TextField members built on its natives,
// the TextFormat constructor, the class initializers of the string-constant classes and the
// definition of the text package's classes.

#include "PlayerApiFixtureBlock.h"
#include "PlayerApiFixtureTextBodies.h"

#include "api/natives/text/TextFieldObject.h"
#include "api/natives/text/TextFormatObject.h"
#include "api/script/BaseConstructor.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/builtin/BuiltinScript.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"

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
