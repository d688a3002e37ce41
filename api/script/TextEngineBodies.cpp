// The text engine classes' constructors, clones and the justifier by locale. Constructors assign
// through the native setters in a fixed order, so the first value a setter refuses ends the
// construction with its error; clones read the getters and construct anew.

#include "PlayerApiFixtureBlock.h"
#include "PlayerApiFixtureTextEngineBodies.h"

#include "api/natives/text_engine/ScriptEastAsianJustifier.h"
#include "api/natives/text_engine/ScriptSpaceJustifier.h"
#include "player/core/script/PlayerToplevel.h"
#include "vm/builtin/BuiltinScript.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"

#include <initializer_list>
#include <vector>

namespace api::playerApiFixtureTextEngine {

using ClassId = PlayerApiFixtureBlock::ClassId;

namespace {

// Property reads and writes as compiled script does them: through the receiver's accessors by
// public name.
class EngineAccess {
public:
    EngineAccess(vm::VMObject* self, vm::MethodEnv* env) : self_(self), env_(env), core_(env->core()) {}

    void set(const char* name, vm::Atom value)
    {
        env_->toplevel()->setPublicProperty(self_->toAtom(), core_->internConstantString(name), value);
    }
    void setNumber(const char* name, double value) { set(name, core_->doubleToAtom(value)); }
    void setObject(const char* name, vm::VMObject* value) { set(name, value ? value->toAtom() : vm::kNullObjectAtom); }
    void setString(const char* name, vm::String* value) { set(name, value ? value->toAtom() : vm::kNullObjectAtom); }
    vm::Atom get(const char* name)
    {
        return env_->toplevel()->getPublicProperty(self_->toAtom(), core_->internConstantString(name));
    }

private:
    vm::VMObject* self_;
    vm::MethodEnv* env_;
    vm::VMCore* core_;
};

player::PlayerToplevel* playerOf(vm::MethodEnv* env)
{
    return static_cast<player::PlayerToplevel*>(env->toplevel());
}

vm::VMObject* constructClass(vm::MethodEnv* env, uint32_t classId, std::initializer_list<vm::Atom> arguments)
{
    vm::ClassClosure* type = playerOf(env)->playerClass(int32_t(classId));
    std::vector<vm::Atom> argv {type->toAtom()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return static_cast<vm::VMObject*>(vm::atomPointer(type->construct(int32_t(arguments.size()), argv.data())));
}

// A new instance of the class from the receiver's getters, read in the order given.
vm::VMObject* cloneAs(vm::VMObject* self, vm::MethodEnv* env, uint32_t classId, std::initializer_list<const char*> names)
{
    EngineAccess access(self, env);
    vm::ClassClosure* type = playerOf(env)->playerClass(int32_t(classId));
    std::vector<vm::Atom> argv {type->toAtom()};
    for (const char* name : names)
        argv.push_back(access.get(name));
    return static_cast<vm::VMObject*>(vm::atomPointer(type->construct(int32_t(names.size()), argv.data())));
}

vm::Atom stringAtom(vm::MethodEnv* env, const char* text)
{
    return env->core()->internConstantString(text)->toAtom();
}

// ArgumentError 2012 when the object being built is of the abstract class itself, not a subclass.
void refuseAbstract(vm::VMObject* self, vm::MethodEnv* env, uint32_t classId, const char* name)
{
    if (self->traits() == playerOf(env)->playerClassTraits(int32_t(classId)))
        env->toplevel()->throwArgumentError(2012, env->core()->internConstantString(name));
}

} // namespace

vm::Atom Bodies::ContentElement_construct(vm::VMObject* self, vm::VMObject* elementFormat, vm::VMObject* eventMirror,
                                          vm::String* textRotation, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    EngineAccess element(self, env);
    element.set("userData", vm::kUndefinedAtom);
    refuseAbstract(self, env, ClassId::ContentElement, "ContentElement");
    element.setObject("elementFormat", elementFormat);
    element.setObject("eventMirror", eventMirror);
    element.setString("textRotation", textRotation);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::TextElement_construct(vm::VMObject* self, vm::String* text, vm::VMObject* elementFormat,
                                       vm::VMObject* eventMirror, vm::String* textRotation, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    ContentElement_construct(self, elementFormat, eventMirror, textRotation, env);
    EngineAccess(self, env).setString("text", text);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::GraphicElement_construct(vm::VMObject* self, vm::VMObject* graphic, double elementWidth, double elementHeight,
                                          vm::VMObject* elementFormat, vm::VMObject* eventMirror, vm::String* textRotation,
                                          vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    ContentElement_construct(self, elementFormat, eventMirror, textRotation, env);
    EngineAccess element(self, env);
    element.setNumber("elementWidth", elementWidth);
    element.setNumber("elementHeight", elementHeight);
    element.setObject("graphic", graphic);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::GroupElement_construct(vm::VMObject* self, vm::VMObject* elements, vm::VMObject* elementFormat,
                                        vm::VMObject* eventMirror, vm::String* textRotation, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    ContentElement_construct(self, elementFormat, eventMirror, textRotation, env);
    vm::Atom argv[] = {self->toAtom(), elements ? elements->toAtom() : vm::kNullObjectAtom};
    env->toplevel()->callValue(EngineAccess(self, env).get("setElements"), 1, argv);
    return vm::kUndefinedAtom;
}

int32_t Bodies::GroupElement_getElementIndex(vm::VMObject* self, vm::VMObject* element, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    EngineAccess group(self, env);
    vm::VMCore* core = env->core();
    if (core->atomToInt32(group.get("elementCount")) < 1)
        return -1;
    // The count is read again after each miss: the list may change under the reads.
    for (int32_t i = 0;; ++i) {
        vm::Atom argv[] = {self->toAtom(), core->intToAtom(i)};
        const vm::Atom child = env->toplevel()->callValue(group.get("getElementAt"), 1, argv);
        if (element && child == element->toAtom())
            return i;
        if (i + 1 >= core->atomToInt32(group.get("elementCount")))
            return -1;
    }
}

vm::Atom Bodies::ElementFormat_construct(vm::VMObject* self, vm::VMObject* fontDescription, double fontSize, uint32_t color,
                                         double alpha, vm::String* textRotation, vm::String* dominantBaseline,
                                         vm::String* alignmentBaseline, double baselineShift, vm::String* kerning,
                                         double trackingRight, double trackingLeft, vm::String* locale,
                                         vm::String* breakOpportunity, vm::String* digitCase, vm::String* digitWidth,
                                         vm::String* ligatureLevel, vm::String* typographicCase, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    if (!fontDescription)
        fontDescription = constructClass(env, ClassId::FontDescription,
                                         {stringAtom(env, "_serif"), stringAtom(env, "normal"), stringAtom(env, "normal"),
                                          stringAtom(env, "device"), stringAtom(env, "cff"), stringAtom(env, "horizontalStem")});
    EngineAccess format(self, env);
    format.setObject("fontDescription", fontDescription);
    format.setNumber("fontSize", fontSize);
    format.set("color", env->core()->uintToAtom(color));
    format.setNumber("alpha", alpha);
    format.setString("textRotation", textRotation);
    format.setString("dominantBaseline", dominantBaseline);
    format.setString("alignmentBaseline", alignmentBaseline);
    format.setNumber("baselineShift", baselineShift);
    format.setString("kerning", kerning);
    format.setNumber("trackingRight", trackingRight);
    format.setNumber("trackingLeft", trackingLeft);
    format.setString("locale", locale);
    format.setString("breakOpportunity", breakOpportunity);
    format.setString("digitCase", digitCase);
    format.setString("digitWidth", digitWidth);
    format.setString("ligatureLevel", ligatureLevel);
    format.setString("typographicCase", typographicCase);
    return vm::kUndefinedAtom;
}

vm::VMObject* Bodies::ElementFormat_clone(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    EngineAccess format(self, env);
    const vm::Atom description = format.get("fontDescription");
    vm::Atom copy = vm::kNullObjectAtom;
    if (env->core()->atomToBoolean(description)) {
        vm::Atom argv[] = {description};
        copy = env->toplevel()->callValue(env->toplevel()->getPublicProperty(description, env->core()->internConstantString("clone")),
                                          0, argv);
    }
    vm::ClassClosure* type = playerOf(env)->playerClass(int32_t(ClassId::ElementFormat));
    std::vector<vm::Atom> argv {type->toAtom(), copy};
    for (const char* name : {"fontSize", "color", "alpha", "textRotation", "dominantBaseline", "alignmentBaseline",
                             "baselineShift", "kerning", "trackingRight", "trackingLeft", "locale", "breakOpportunity",
                             "digitCase", "digitWidth", "ligatureLevel", "typographicCase"})
        argv.push_back(format.get(name));
    return static_cast<vm::VMObject*>(vm::atomPointer(type->construct(int32_t(argv.size() - 1), argv.data())));
}

vm::Atom Bodies::FontDescription_construct(vm::VMObject* self, vm::String* fontName, vm::String* fontWeight,
                                           vm::String* fontPosture, vm::String* fontLookup, vm::String* renderingMode,
                                           vm::String* cffHinting, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    EngineAccess description(self, env);
    description.setString("fontName", fontName);
    description.setString("fontWeight", fontWeight);
    description.setString("fontPosture", fontPosture);
    description.setString("fontLookup", fontLookup);
    description.setString("renderingMode", renderingMode);
    description.setString("cffHinting", cffHinting);
    return vm::kUndefinedAtom;
}

vm::VMObject* Bodies::FontDescription_clone(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    return cloneAs(self, env, ClassId::FontDescription,
                   {"fontName", "fontWeight", "fontPosture", "fontLookup", "renderingMode", "cffHinting"});
}

vm::Atom Bodies::FontMetrics_construct(vm::VMObject* self, vm::VMObject* emBox, double strikethroughOffset,
                                       double strikethroughThickness, double underlineOffset, double underlineThickness,
                                       double subscriptOffset, double subscriptScale, double superscriptOffset,
                                       double superscriptScale, double lineGap, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    EngineAccess metrics(self, env);
    metrics.setObject("emBox", emBox);
    metrics.setNumber("strikethroughOffset", strikethroughOffset);
    metrics.setNumber("strikethroughThickness", strikethroughThickness);
    metrics.setNumber("underlineOffset", underlineOffset);
    metrics.setNumber("underlineThickness", underlineThickness);
    metrics.setNumber("subscriptOffset", subscriptOffset);
    metrics.setNumber("subscriptScale", subscriptScale);
    metrics.setNumber("superscriptOffset", superscriptOffset);
    metrics.setNumber("superscriptScale", superscriptScale);
    metrics.setNumber("lineGap", lineGap);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::TabStop_construct(vm::VMObject* self, vm::String* alignment, double position,
                                   vm::String* decimalAlignmentToken, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    EngineAccess stop(self, env);
    stop.setString("alignment", alignment);
    stop.setNumber("position", position);
    stop.setString("decimalAlignmentToken", decimalAlignmentToken);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::TextJustifier_construct(vm::VMObject* self, vm::String* locale, vm::String* lineJustification,
                                         vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    refuseAbstract(self, env, ClassId::TextJustifier, "TextJustifier");
    // setLocale is private: compiled code binds it early.
    static_cast<ScriptTextJustifier*>(self)->setLocale(locale);
    EngineAccess(self, env).setString("lineJustification", lineJustification);
    return vm::kUndefinedAtom;
}

vm::VMObject* Bodies::TextJustifier_clone(vm::VMObject*, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    return nullptr;
}

vm::VMObject* Bodies::TextJustifier_static_getJustifierForLocale(vm::VMObject*, vm::String* locale, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    if (!locale || locale->length() < 2)
        env->toplevel()->throwArgumentError(2004);
    const uint32_t first = locale->charAt(0), second = locale->charAt(1);
    const bool eastAsian = (first == 'z' && second == 'h') || (first == 'j' && second == 'a') || (first == 'k' && second == 'o');
    if (eastAsian)
        return constructClass(env, ClassId::EastAsianJustifier,
                              {locale->toAtom(), stringAtom(env, "allButLast"), stringAtom(env, "pushInKinsoku")});
    return constructClass(env, ClassId::SpaceJustifier, {locale->toAtom(), stringAtom(env, "unjustified"), vm::kFalseAtom});
}

vm::Atom Bodies::SpaceJustifier_construct(vm::VMObject* self, vm::String* locale, vm::String* lineJustification,
                                          int32_t letterSpacing, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    TextJustifier_construct(self, locale, lineJustification, env);
    EngineAccess(self, env).set("letterSpacing", letterSpacing ? vm::kTrueAtom : vm::kFalseAtom);
    return vm::kUndefinedAtom;
}

vm::VMObject* Bodies::SpaceJustifier_clone(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::VMObject* copy = cloneAs(self, env, ClassId::SpaceJustifier, {"locale", "lineJustification", "letterSpacing"});
    static_cast<ScriptSpaceJustifier*>(copy)->cloneSpacing(self);
    return copy;
}

vm::Atom Bodies::EastAsianJustifier_construct(vm::VMObject* self, vm::String* locale, vm::String* lineJustification,
                                              vm::String* justificationStyle, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    TextJustifier_construct(self, locale, lineJustification, env);
    EngineAccess(self, env).setString("justificationStyle", justificationStyle);
    return vm::kUndefinedAtom;
}

vm::VMObject* Bodies::EastAsianJustifier_clone(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::VMObject* copy = cloneAs(self, env, ClassId::EastAsianJustifier, {"locale", "lineJustification", "justificationStyle"});
    auto* source = static_cast<ScriptEastAsianJustifier*>(self);
    static_cast<ScriptEastAsianJustifier*>(copy)->setComposeTrailingIdeographicSpaces(source->composeTrailingIdeographicSpaces());
    return copy;
}

vm::Atom Bodies::TextEngine_scriptInit(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::ClassClosure* object = vm::BuiltinScript::objectClass(env);
    player::PlayerToplevel* player = playerOf(env);
    for (uint32_t id : {ClassId::ContentElement, ClassId::ElementFormat, ClassId::FontDescription, ClassId::FontMetrics,
                        ClassId::TabStop, ClassId::TextJustifier, ClassId::BreakOpportunity, ClassId::FontLookup,
                        ClassId::FontPosture, ClassId::FontWeight, ClassId::Kerning, ClassId::LigatureLevel,
                        ClassId::LineJustification, ClassId::TabAlignment, ClassId::TextBaseline,
                        ClassId::TextLineCreationResult, ClassId::TextLineValidity, ClassId::TextRotation})
        vm::BuiltinScript::defineClass(&frame, env, self, id, {object});
    vm::ClassClosure* element = player->playerClass(ClassId::ContentElement);
    for (uint32_t id : {ClassId::TextElement, ClassId::GraphicElement, ClassId::GroupElement})
        vm::BuiltinScript::defineClass(&frame, env, self, id, {object, element});
    vm::ClassClosure* justifier = player->playerClass(ClassId::TextJustifier);
    for (uint32_t id : {ClassId::SpaceJustifier, ClassId::EastAsianJustifier})
        vm::BuiltinScript::defineClass(&frame, env, self, id, {object, justifier});
    return vm::kUndefinedAtom;
}

} // namespace api::playerApiFixtureTextEngine
