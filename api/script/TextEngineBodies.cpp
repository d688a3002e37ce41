// The text engine classes' constructors, clones and the justifier by locale. Constructors assign
// through the native setters in a fixed order, so the first value a setter refuses ends the
// construction with its error; clones read the getters and construct anew.

#include "PlayerApiFixtureBlock.h"
#include "PlayerApiFixtureTextEngineBodies.h"

#include "api/natives/text_engine/ScriptEastAsianJustifier.h"
#include "api/natives/text_engine/ScriptSpaceJustifier.h"
#include "api/natives/text_engine/ScriptTextBlock.h"
#include "api/natives/text_engine/ScriptTextLine.h"
#include "api/natives/text_engine/ScriptTextLineMirrorRegion.h"
#include "api/script/ScriptPropertyAccess.h"
#include "vm/abc/Multiname.h"
#include "vm/types/VectorClass.h"
#include "vm/objects/TypedVectorObject.h"
#include "player/core/script/PlayerToplevel.h"
#include "vm/builtin/BuiltinScript.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"

#include <initializer_list>
#include <iterator>
#include <vector>

namespace api::playerApiFixtureTextEngine {

using ClassId = PlayerApiFixtureBlock::ClassId;

namespace {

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
    ScriptPropertyAccess element(self, env);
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
    ScriptPropertyAccess(self, env).setString("text", text);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::GraphicElement_construct(vm::VMObject* self, vm::VMObject* graphic, double elementWidth, double elementHeight,
                                          vm::VMObject* elementFormat, vm::VMObject* eventMirror, vm::String* textRotation,
                                          vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    ContentElement_construct(self, elementFormat, eventMirror, textRotation, env);
    ScriptPropertyAccess element(self, env);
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
    env->toplevel()->callValue(ScriptPropertyAccess(self, env).get("setElements"), 1, argv);
    return vm::kUndefinedAtom;
}

int32_t Bodies::GroupElement_getElementIndex(vm::VMObject* self, vm::VMObject* element, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    ScriptPropertyAccess group(self, env);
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
    ScriptPropertyAccess format(self, env);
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
    ScriptPropertyAccess format(self, env);
    const vm::Atom description = format.get("fontDescription");
    vm::Atom copy = vm::kNullObjectAtom;
    if (env->core()->atomToBoolean(description)) {
        vm::Atom argv[] = {description};
        copy = env->toplevel()->callValue(env->toplevel()->getPublicProperty(description, env->core()->internConstantString("clone")),
                                          0, argv);
    }
    vm::ClassClosure* type = playerOf(env)->playerClass(int32_t(ClassId::ElementFormat));
    // The values read stay on the stack, where the collector finds them while the construction
    // allocates: a getter may answer a string nothing else holds.
    static constexpr const char* kFields[] = {"fontSize", "color", "alpha", "textRotation", "dominantBaseline", "alignmentBaseline",
                                              "baselineShift", "kerning", "trackingRight", "trackingLeft", "locale", "breakOpportunity",
                                              "digitCase", "digitWidth", "ligatureLevel", "typographicCase"};
    vm::Atom argv[std::size(kFields) + 2] = {type->toAtom(), copy};
    for (size_t i = 0; i < std::size(kFields); ++i)
        argv[i + 2] = format.get(kFields[i]);
    return static_cast<vm::VMObject*>(vm::atomPointer(type->construct(int32_t(std::size(argv) - 1), argv)));
}

vm::Atom Bodies::FontDescription_construct(vm::VMObject* self, vm::String* fontName, vm::String* fontWeight,
                                           vm::String* fontPosture, vm::String* fontLookup, vm::String* renderingMode,
                                           vm::String* cffHinting, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    ScriptPropertyAccess description(self, env);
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
    return ScriptPropertyAccess(self, env).cloneAs(ClassId::FontDescription,
                   {"fontName", "fontWeight", "fontPosture", "fontLookup", "renderingMode", "cffHinting"});
}

vm::Atom Bodies::FontMetrics_construct(vm::VMObject* self, vm::VMObject* emBox, double strikethroughOffset,
                                       double strikethroughThickness, double underlineOffset, double underlineThickness,
                                       double subscriptOffset, double subscriptScale, double superscriptOffset,
                                       double superscriptScale, double lineGap, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    ScriptPropertyAccess metrics(self, env);
    metrics.setObject("emBox", emBox);
    metrics.setNumber("strikethroughOffset", strikethroughOffset);
    metrics.setNumber("strikethroughThickness", strikethroughThickness);
    metrics.setNumber("underlineOffset", underlineOffset);
    metrics.setNumber("underlineThickness", underlineThickness);
    metrics.setNumber("subscriptOffset", subscriptOffset);
    metrics.setNumber("subscriptScale", subscriptScale);
    metrics.setNumber("superscriptOffset", superscriptOffset);
    metrics.setNumber("superscriptScale", superscriptScale);
    // lineGap exists from API version 674 on.
    vm::Toplevel* toplevel = env->toplevel();
    vm::Multiname name;
    toplevel->publicName(env->core()->internConstantString("lineGap"), name);
    if (toplevel->hasProperty(self->toAtom(), &name, self->vtable()))
        metrics.setNumber("lineGap", lineGap);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::TabStop_construct(vm::VMObject* self, vm::String* alignment, double position,
                                   vm::String* decimalAlignmentToken, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    ScriptPropertyAccess stop(self, env);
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
    ScriptPropertyAccess(self, env).setString("lineJustification", lineJustification);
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
    ScriptPropertyAccess(self, env).set("letterSpacing", letterSpacing ? vm::kTrueAtom : vm::kFalseAtom);
    return vm::kUndefinedAtom;
}

vm::VMObject* Bodies::SpaceJustifier_clone(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::VMObject* copy = ScriptPropertyAccess(self, env).cloneAs(ClassId::SpaceJustifier, {"locale", "lineJustification", "letterSpacing"});
    static_cast<ScriptSpaceJustifier*>(copy)->cloneSpacing(self);
    return copy;
}

vm::Atom Bodies::EastAsianJustifier_construct(vm::VMObject* self, vm::String* locale, vm::String* lineJustification,
                                              vm::String* justificationStyle, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    TextJustifier_construct(self, locale, lineJustification, env);
    ScriptPropertyAccess(self, env).setString("justificationStyle", justificationStyle);
    return vm::kUndefinedAtom;
}

vm::VMObject* Bodies::EastAsianJustifier_clone(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::VMObject* copy = ScriptPropertyAccess(self, env).cloneAs(ClassId::EastAsianJustifier, {"locale", "lineJustification", "justificationStyle"});
    auto* source = static_cast<ScriptEastAsianJustifier*>(self);
    static_cast<ScriptEastAsianJustifier*>(copy)->setComposeTrailingIdeographicSpaces(source->composeTrailingIdeographicSpaces());
    return copy;
}

namespace {

// A new Vector of TabStop copied stop by stop from the list, none of its objects shared; a null
// entry is a TypeError 1009, as reading its alignment would be.
vm::VMObject* copyTabStops(vm::VMObject* list, vm::MethodEnv* env)
{
    auto* source = static_cast<vm::TypedVectorObject*>(list);
    auto* vectors = static_cast<vm::VectorClass*>(env->toplevel()->getClass(vm::VectorClass::kVectorClassId));
    vm::TypedVectorObject* copy = vectors->newVectorOf(playerOf(env)->playerClass(ClassId::TabStop), 0);
    for (uint32_t i = 0; i < source->getLength(); ++i) {
        const vm::Atom stop = source->elementAt(i);
        if (vm::atomIsNullOrUndefined(stop))
            env->toplevel()->throwTypeError(1009);
        ScriptPropertyAccess from(static_cast<vm::VMObject*>(vm::atomPointer(stop)), env);
        const vm::Atom made = constructClass(env, ClassId::TabStop,
                                             {from.get("alignment"), from.get("position"), from.get("decimalAlignmentToken")})
                                  ->toAtom();
        copy->setUintProperty(i, made);
    }
    return copy;
}

vm::VMObject* cloneOf(vm::VMObject* object, vm::MethodEnv* env)
{
    vm::Atom argv[] = {object->toAtom()};
    const vm::Atom clone = env->toplevel()->callValue(ScriptPropertyAccess(object, env).get("clone"), 0, argv);
    return vm::atomIsNullOrUndefined(clone) ? nullptr : static_cast<vm::VMObject*>(vm::atomPointer(clone));
}

bool isValidLine(vm::VMObject* line, vm::MethodEnv* env)
{
    return static_cast<ScriptTextLine*>(line)->engineLine().validity() == text::TextLineValidity::valid && env;
}

// ArgumentError 2004 for a previous line that is not a valid line of this block, and for a width
// outside what a line may take (NaN passes; a negative width only when something must fit).
void checkLineArguments(vm::VMObject* self, vm::VMObject* previousLine, double width, int32_t fitSomething, vm::MethodEnv* env)
{
    if (previousLine) {
        auto* previous = static_cast<ScriptTextLine*>(previousLine);
        if (!isValidLine(previousLine, env) || previous->textBlock() != self)
            env->toplevel()->throwArgumentError(2004);
    }
    if ((width < 0 && !fitSomething) || width > 1000000)
        env->toplevel()->throwArgumentError(2004);
}

} // namespace

vm::Atom Bodies::TextBlock_construct(vm::VMObject* self, vm::VMObject* content, vm::VMObject* tabStops,
                                     vm::VMObject* textJustifier, vm::String* lineRotation, vm::String* baselineZero,
                                     int32_t bidiLevel, int32_t applyNonLinearFontScaling,
                                     vm::VMObject* baselineFontDescription, double baselineFontSize, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    ScriptPropertyAccess block(self, env);
    block.set("userData", vm::kUndefinedAtom);
    if (content)
        block.setObject("content", content);
    if (tabStops)
        block.setObject("tabStops", tabStops);
    if (!textJustifier)
        textJustifier = TextJustifier_static_getJustifierForLocale(nullptr, env->core()->internConstantString("en"), env);
    block.setObject("textJustifier", textJustifier);
    block.setString("lineRotation", lineRotation);
    if (baselineZero && baselineZero->length() > 0)
        block.setString("baselineZero", baselineZero);
    block.set("bidiLevel", env->core()->intToAtom(bidiLevel));
    block.set("applyNonLinearFontScaling", applyNonLinearFontScaling ? vm::kTrueAtom : vm::kFalseAtom);
    if (baselineFontDescription) {
        block.setObject("baselineFontDescription", baselineFontDescription);
        block.setNumber("baselineFontSize", baselineFontSize);
    }
    return vm::kUndefinedAtom;
}

vm::VMObject* Bodies::TextBlock_get_textJustifier(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::VMObject* stored = static_cast<ScriptTextBlock*>(self)->getTextJustifier();
    if (!stored)
        env->toplevel()->throwTypeError(1009);
    return cloneOf(stored, env);
}

vm::Atom Bodies::TextBlock_set_textJustifier(vm::VMObject* self, vm::VMObject* value, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    static_cast<ScriptTextBlock*>(self)->setTextJustifier(value ? cloneOf(value, env) : nullptr);
    return vm::kUndefinedAtom;
}

vm::VMObject* Bodies::TextBlock_get_tabStops(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::VMObject* stored = static_cast<ScriptTextBlock*>(self)->getTabStops();
    return stored ? copyTabStops(stored, env) : nullptr;
}

vm::Atom Bodies::TextBlock_set_tabStops(vm::VMObject* self, vm::VMObject* value, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    static_cast<ScriptTextBlock*>(self)->setTabStops(value ? copyTabStops(value, env) : nullptr);
    return vm::kUndefinedAtom;
}

vm::VMObject* Bodies::TextBlock_createTextLine(vm::VMObject* self, vm::VMObject* previousLine, double width, double lineOffset,
                                               int32_t fitSomething, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    auto* block = static_cast<ScriptTextBlock*>(self);
    if (!block->content())
        return nullptr;
    checkLineArguments(self, previousLine, width, fitSomething, env);
    if (!fitSomething && width == 0)
        return nullptr;
    return block->doCreateTextLine(previousLine, width, lineOffset, fitSomething, nullptr);
}

vm::VMObject* Bodies::TextBlock_recreateTextLine(vm::VMObject* self, vm::VMObject* textLine, vm::VMObject* previousLine,
                                                 double width, double lineOffset, int32_t fitSomething, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    if (!textLine || textLine == previousLine)
        env->toplevel()->throwArgumentError(2004);
    checkLineArguments(self, previousLine, width, fitSomething, env);
    ScriptPropertyAccess(textLine, env).set("userData", vm::kNullObjectAtom);
    return static_cast<ScriptTextBlock*>(self)->doCreateTextLine(previousLine, width, lineOffset, fitSomething, textLine);
}

vm::Atom Bodies::TextLine_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    ScriptPropertyAccess(self, env).set("userData", vm::kUndefinedAtom);
    static_cast<ScriptTextLine*>(self)->showOnNode();
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::TextLine_flushAtomData(vm::VMObject*, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    return vm::kUndefinedAtom;
}

namespace {

[[noreturn]] void refuseLineProperty(vm::MethodEnv* env)
{
    env->toplevel()->throwError(vm::kClassIllegalOperationError, 2181);
}

} // namespace

vm::Atom Bodies::TextLine_set_focusRect(vm::VMObject*, vm::Atom, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    refuseLineProperty(env);
}

vm::Atom Bodies::TextLine_set_tabChildren(vm::VMObject*, int32_t, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    refuseLineProperty(env);
}

vm::Atom Bodies::TextLine_set_tabEnabled(vm::VMObject*, int32_t, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    refuseLineProperty(env);
}

vm::Atom Bodies::TextLine_set_tabIndex(vm::VMObject*, int32_t, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    refuseLineProperty(env);
}

vm::Atom Bodies::TextLine_set_contextMenu(vm::VMObject*, vm::VMObject*, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    refuseLineProperty(env);
}

vm::VMObject* Bodies::TextLine_getMirrorRegion(vm::VMObject* self, vm::VMObject* mirror, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    auto* regions = static_cast<vm::TypedVectorObject*>(static_cast<ScriptTextLine*>(self)->mirrorRegions());
    if (!regions)
        env->toplevel()->throwTypeError(1009);
    for (uint32_t i = 0; i < regions->getLength(); ++i) {
        const vm::Atom entry = regions->elementAt(i);
        if (vm::atomIsNullOrUndefined(entry))
            env->toplevel()->throwTypeError(1009);
        auto* region = static_cast<ScriptTextLineMirrorRegion*>(vm::atomPointer(entry));
        if (region->mirror() == mirror)
            return region;
    }
    return nullptr;
}

vm::Atom Bodies::TextLineMirrorRegion_construct(vm::VMObject*, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    return vm::kUndefinedAtom;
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
                        ClassId::TextLineCreationResult, ClassId::TextLineValidity, ClassId::TextRotation,
                        ClassId::CFFHinting, ClassId::DigitCase, ClassId::DigitWidth, ClassId::JustificationStyle,
                        ClassId::RenderingMode, ClassId::TypographicCase, ClassId::TextLineMirrorRegion})
        vm::BuiltinScript::defineClass(&frame, env, self, id, {object});
    vm::ClassClosure* element = player->playerClass(ClassId::ContentElement);
    for (uint32_t id : {ClassId::TextElement, ClassId::GraphicElement, ClassId::GroupElement})
        vm::BuiltinScript::defineClass(&frame, env, self, id, {object, element});
    vm::BuiltinScript::defineClass(&frame, env, self, ClassId::TextBlock, {object});
    vm::ClassClosure* dispatcher = player->playerClass(ClassId::EventDispatcher);
    vm::ClassClosure* display = player->playerClass(ClassId::DisplayObject);
    vm::ClassClosure* interactive = player->playerClass(ClassId::InteractiveObject);
    vm::ClassClosure* container = player->playerClass(ClassId::DisplayObjectContainer);
    vm::BuiltinScript::defineClass(&frame, env, self, ClassId::TextLine, {object, dispatcher, display, interactive, container});
    vm::ClassClosure* justifier = player->playerClass(ClassId::TextJustifier);
    for (uint32_t id : {ClassId::SpaceJustifier, ClassId::EastAsianJustifier})
        vm::BuiltinScript::defineClass(&frame, env, self, id, {object, justifier});
    return vm::kUndefinedAtom;
}

} // namespace api::playerApiFixtureTextEngine
