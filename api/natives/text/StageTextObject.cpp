#include "api/natives/text/StageTextObject.h"

#include "api/natives/media/SoundScript.h"
#include "api/natives/text/ScriptText.h"
#include "api/natives/text/StageTextClass.h"

#include "gc/GC.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"
#include "vm/types/TraitsBindings.h"
#include "vm/types/VTable.h"

#include <cmath>

namespace api {

namespace {

// Ids in the player API block's class table (StageTextImpl is internal to its package).
constexpr int32_t kFocusEventClassId = 331;
constexpr int32_t kSoftKeyboardEventClassId = 543;
constexpr int32_t kStageTextImplClassId = 567;

constexpr int32_t kInvalidParam = 2004;
constexpr int32_t kParamRange = 2006;
constexpr int32_t kAcceptedValues = 2008;
constexpr int32_t kDisposed = 3694;
constexpr double kLowestEdge = -8192;
constexpr double kHighestEdge = 8191;
// Older content expects a new input to stay hidden until it says otherwise.
constexpr int32_t kFirstVisibleByDefaultVersion = 14;

// The script words of the enumerated properties, in the order of their codes.
constexpr const char* kReturnKeyLabels[] = {"default", "done", "go", "next", "search"};
constexpr const char* kTextAligns[] = {"left", "right", "center", "justify", "start", "end"};
constexpr const char* kKeyboardTypes[] = {"default", "punctuation", "url", "number", "contact", "email"};
constexpr const char* kCapitalizations[] = {"none", "word", "sentence", "all"};

template <size_t N>
int32_t codeOf(vm::Toplevel* toplevel, vm::String* word, const char* const (&words)[N], const char* property)
{
    if (word)
        for (size_t code = 0; code < N; ++code)
            if (ScriptText::equals(toplevel->core(), word, words[code]))
                return int32_t(code);
    toplevel->throwArgumentError(kAcceptedValues, toplevel->core()->internStringLatin1(property));
}

template <size_t N>
vm::String* wordOf(vm::VMCore* core, int32_t code, const char* const (&words)[N], size_t fallback)
{
    return core->internStringLatin1(words[code >= 0 && size_t(code) < N ? size_t(code) : fallback]);
}

vm::VMObject* objectOf(vm::Atom value)
{
    return vm::atomKind(value) == vm::kObjectTag && !vm::atomIsNull(value) ? static_cast<vm::VMObject*>(vm::atomPointer(value)) : nullptr;
}

vm::Atom callPublic(vm::Toplevel* toplevel, vm::VMObject* receiver, const char* name, std::initializer_list<vm::Atom> arguments)
{
    vm::Atom argv[4] = {receiver->toAtom()};
    int32_t argc = 0;
    for (vm::Atom argument : arguments)
        argv[++argc] = argument;
    return toplevel->callValue(toplevel->getPublicProperty(receiver->toAtom(), receiver->core()->internStringLatin1(name)), argc, argv);
}

// The sprite's private full-screen hooks; what they throw (no stage) is dropped.
void callHook(vm::VMObject* sprite, const char* name)
{
    vm::VMCore* core = sprite->core();
    const uint32_t id = vm::TraitsBindings::idOf(sprite->traits()->getBindings()->findByName(core->internConstantString(name)));
    vm::TryFrame region(core);
    region.catchAction = vm::TryFrame::kCatchHere;
    try {
        vm::Atom argv[] = {sprite->toAtom()};
        sprite->vtable()->methodAt(id)->invoke(0, argv);
        region.leave();
    } catch (const vm::ScriptUnwind&) {
        region.beginCatch();
    }
}

double numberField(vm::Toplevel* toplevel, vm::VMObject* object, const char* name)
{
    return object->core()->atomToNumber(toplevel->getPublicProperty(object->toAtom(), object->core()->internStringLatin1(name)));
}

} // namespace

void StageTextObject::checkCreation(player::PlayerToplevel* toplevel)
{
    toplevel->requirePrimordialPlayer();
}

StageTextObject::StageTextObject(vm::VTable* vtable, vm::VMObject* delegate) : EventDispatcherObject(vtable, delegate)
{
    viewport_.fill(kUnsetEdge);
}

StageTextObject::~StageTextObject()
{
    // No script runs while the collector finalizes: a sprite left on a stage stays there without
    // its owner, and its natives do nothing.
    host_.reset();
    forgetImplementation();
}

void StageTextObject::attach(vm::VMObject* implementation, StageTextImplLink* link, std::unique_ptr<StageTextHost> host, bool multiline)
{
    gc::GC::writeBarrierRC(collector(), this, &implementation_, implementation);
    implementationLink_ = link;
    host_ = std::move(host);
    multiline_ = multiline;
}

void StageTextObject::setViewport(double left, double top, double right, double bottom)
{
    viewport_ = {left, top, right, bottom};
}

bool StageTextObject::viewportSet() const
{
    for (double edge : viewport_)
        if (edge == kUnsetEdge)
            return false;
    return true;
}

std::array<double, 4> StageTextObject::viewport() const
{
    return viewportSet() ? viewport_ : std::array<double, 4> {0, 0, 0, 0};
}

void StageTextObject::teardown()
{
    if (host_) {
        setStage(nullptr);
        host_.reset();
    }
    forgetImplementation();
    viewport_.fill(kUnsetEdge);
    multiline_ = false;
}

void StageTextObject::forgetImplementation()
{
    if (implementation_) {
        if (implementationLink_)
            implementationLink_->forgetStageText();
        implementationLink_ = nullptr;
        gc::GC::writeBarrierRC(collector(), this, &implementation_, static_cast<vm::VMObject*>(nullptr));
    }
}

StageTextHost& StageTextObject::usable()
{
    if (!host_)
        toplevel()->throwError(vm::kClassError, kDisposed);
    return *host_;
}

vm::String* StageTextObject::string(const std::u16string& units)
{
    return core()->newStringUTF16(units.data(), int32_t(units.size()));
}

vm::VMObject* StageTextObject::stageOfImplementation()
{
    return implementation_ ? objectOf(toplevel()->getPublicProperty(implementation_->toAtom(), core()->internStringLatin1("stage"))) : nullptr;
}

void StageTextObject::init(vm::VMObject* initOptions)
{
    vm::ClassClosure* implClass = playerToplevel()->playerClass(kStageTextImplClassId);
    vm::Atom argv[] = {implClass->toAtom()};
    auto* impl = static_cast<StageTextImplObject*>(vm::atomPointer(implClass->construct(0, argv)));
    impl->setOwner(this);
    vm::Toplevel* toplevel = this->toplevel();
    toplevel->setPublicProperty(impl->toAtom(), core()->internStringLatin1("width"), core()->intToAtom(0));
    toplevel->setPublicProperty(impl->toAtom(), core()->internStringLatin1("height"), core()->intToAtom(0));
    const bool multiline = initOptions && static_cast<StageTextInitOptionsObject*>(initOptions)->get_multiline();
    attach(impl, impl, std::make_unique<StageTextHost>(), multiline);
    host_->locale = u"en";
    host_->fontSize = 12;
    host_->visible = SoundScript::contentVersion(playerToplevel()) >= kFirstVisibleByDefaultVersion;
    set_editable(true);
}

bool StageTextObject::get_editable()
{
    return usable().editable;
}

void StageTextObject::set_editable(bool value)
{
    usable().editable = value;
    toplevel()->setPublicProperty(implementation_->toAtom(), core()->internStringLatin1("needsSoftKeyboard"), value ? vm::kTrueAtom : vm::kFalseAtom);
}

vm::String* StageTextObject::get_text()
{
    return string(usable().text);
}

void StageTextObject::set_text(vm::String* value)
{
    usable().text = value ? ScriptText::unitsOf(value) : std::u16string();
}

vm::String* StageTextObject::get_fontFamily()
{
    return string(usable().fontFamily);
}

void StageTextObject::set_fontFamily(vm::String* value)
{
    usable().fontFamily = value ? ScriptText::unitsOf(value) : std::u16string();
}

vm::String* StageTextObject::get_locale()
{
    return string(usable().locale);
}

void StageTextObject::set_locale(vm::String* value)
{
    usable().locale = value ? ScriptText::unitsOf(value) : std::u16string();
}

int32_t StageTextObject::get_fontSize()
{
    return usable().fontSize;
}

void StageTextObject::set_fontSize(int32_t value)
{
    usable().fontSize = value;
}

uint32_t StageTextObject::get_color()
{
    return usable().color & 0xFFFFFFu;
}

void StageTextObject::set_color(uint32_t value)
{
    usable().color = value | 0xFF000000u;
}

vm::String* StageTextObject::get_fontWeight()
{
    return core()->internStringLatin1(usable().bold ? "bold" : "normal");
}

void StageTextObject::set_fontWeight(vm::String* value)
{
    constexpr const char* kWeights[] = {"normal", "bold"};
    StageTextHost& host = usable();
    host.bold = codeOf(toplevel(), value, kWeights, "fontWeight") == 1;
}

vm::String* StageTextObject::get_fontPosture()
{
    return core()->internStringLatin1(usable().italic ? "italic" : "normal");
}

void StageTextObject::set_fontPosture(vm::String* value)
{
    constexpr const char* kPostures[] = {"normal", "italic"};
    StageTextHost& host = usable();
    host.italic = codeOf(toplevel(), value, kPostures, "fontPosture") == 1;
}

vm::String* StageTextObject::get_returnKeyLabel()
{
    return wordOf(core(), usable().returnKeyLabel, kReturnKeyLabels, 0);
}

void StageTextObject::set_returnKeyLabel(vm::String* value)
{
    StageTextHost& host = usable();
    host.returnKeyLabel = codeOf(toplevel(), value, kReturnKeyLabels, "returnKeyLabel");
}

vm::String* StageTextObject::get_textAlign()
{
    return wordOf(core(), usable().textAlign, kTextAligns, 4);
}

void StageTextObject::set_textAlign(vm::String* value)
{
    StageTextHost& host = usable();
    host.textAlign = codeOf(toplevel(), value, kTextAligns, "textAlign");
}

vm::String* StageTextObject::get_softKeyboardType()
{
    return wordOf(core(), usable().softKeyboardType, kKeyboardTypes, 0);
}

void StageTextObject::set_softKeyboardType(vm::String* value)
{
    StageTextHost& host = usable();
    host.softKeyboardType = codeOf(toplevel(), value, kKeyboardTypes, "softKeyboardType");
}

vm::String* StageTextObject::get_autoCapitalize()
{
    return wordOf(core(), usable().autoCapitalize, kCapitalizations, 0);
}

void StageTextObject::set_autoCapitalize(vm::String* value)
{
    StageTextHost& host = usable();
    host.autoCapitalize = codeOf(toplevel(), value, kCapitalizations, "autoCapitalize");
}

bool StageTextObject::get_displayAsPassword()
{
    return usable().displayAsPassword;
}

void StageTextObject::set_displayAsPassword(bool value)
{
    usable().displayAsPassword = value;
}

bool StageTextObject::get_autoCorrect()
{
    return usable().autoCorrect;
}

void StageTextObject::set_autoCorrect(bool value)
{
    usable().autoCorrect = value;
}

bool StageTextObject::get_visible()
{
    return usable().visible;
}

void StageTextObject::set_visible(bool value)
{
    usable().visible = value;
}

int32_t StageTextObject::get_maxChars()
{
    return usable().maxChars;
}

void StageTextObject::set_maxChars(int32_t value)
{
    usable().maxChars = value;
}

vm::String* StageTextObject::get_restrict()
{
    const StageTextHost& host = usable();
    return host.restrict ? string(*host.restrict) : nullptr;
}

void StageTextObject::set_restrict(vm::String* value)
{
    StageTextHost& host = usable();
    if (value)
        host.restrict = ScriptText::unitsOf(value);
    else
        host.restrict.reset();
}

int32_t StageTextObject::get_selectionAnchorIndex()
{
    return usable().selectionAnchor;
}

int32_t StageTextObject::get_selectionActiveIndex()
{
    return usable().selectionActive;
}

void StageTextObject::selectRange(int32_t anchorIndex, int32_t activeIndex)
{
    StageTextHost& host = usable();
    host.selectionAnchor = anchorIndex;
    host.selectionActive = activeIndex;
}

void StageTextObject::assignFocus()
{
    StageTextHost& host = usable();
    vm::VMObject* stage = stageOfImplementation();
    if (!host.editable || !stage)
        return;
    toplevel()->setPublicProperty(stage->toAtom(), core()->internStringLatin1("focus"), implementation_->toAtom());
    host.editing = true;
}

vm::VMObject* StageTextObject::get_stage()
{
    return stageOfImplementation();
}

void StageTextObject::set_stage(vm::VMObject* stage)
{
    usable();
    setStage(stage);
}

void StageTextObject::setStage(vm::VMObject* stage)
{
    vm::VMObject* current = stageOfImplementation();
    if (!implementation_ || stage == current)
        return;
    auto* impl = static_cast<StageTextImplObject*>(implementation_);
    vm::Toplevel* toplevel = this->toplevel();
    if (current) {
        callHook(impl, "removeFullScreenListeners");
        callPublic(toplevel, current, "removeChild", {impl->toAtom()});
        if (!stage) {
            impl->forgetStageText();
            return;
        }
    }
    impl->setOwner(this);
    callPublic(toplevel, stage, "addChild", {impl->toAtom()});
    callHook(impl, "addFullScreenListeners");
}

vm::VMObject* StageTextObject::get_viewPort()
{
    const std::array<double, 4> edges = viewport();
    return playerToplevel()->newRectangleFromEdges(edges[0], edges[1], edges[2], edges[3]);
}

void StageTextObject::set_viewPort(vm::VMObject* rectangle)
{
    usable();
    playerToplevel()->checkNullArgument(rectangle, "rect");
    vm::Toplevel* toplevel = this->toplevel();
    const auto [x, y, width, height] = playerToplevel()->finiteRectangleFields(rectangle);
    if (x < kLowestEdge || x > kHighestEdge || y < kLowestEdge || y > kHighestEdge || x + width > kHighestEdge || y + height > kHighestEdge)
        toplevel->throwArgumentError(kParamRange);
    if (width < 0 || height < 0)
        toplevel->throwArgumentError(kInvalidParam);
    const std::array<double, 4> edges {x, y, x + width, y + height};
    if (edges == viewport_)
        return;
    viewport_ = edges;
    dispatchSimpleEvent(core()->internStringLatin1("complete"), false, false);
}

void StageTextObject::drawViewPortToBitmapData(vm::VMObject* bitmap)
{
    playerToplevel()->checkNullArgument(bitmap, "bitmap");
    usable();
    vm::Toplevel* toplevel = this->toplevel();
    const std::array<double, 4> edges = viewport();
    if (numberField(toplevel, bitmap, "width") != edges[2] - edges[0] || numberField(toplevel, bitmap, "height") != edges[3] - edges[1])
        toplevel->throwArgumentError(kInvalidParam);
}

void StageTextObject::dispose()
{
    usable();
    teardown();
}

void StageTextObject::focusLeft()
{
    if (host_)
        host_->editing = false;
    vm::ClassClosure* type = playerToplevel()->playerClass(kFocusEventClassId);
    vm::Atom argv[] = {type->toAtom(), core()->internStringLatin1("focusOut")->toAtom(), vm::kFalseAtom};
    dispatchEventFunction(objectOf(type->construct(2, argv)));
}

bool StageTextObject::softKeyboardEvent(const char* type, bool cancelable, vm::String* triggerType)
{
    vm::ClassClosure* eventClass = playerToplevel()->playerClass(kSoftKeyboardEventClassId);
    vm::Atom argv[] = {eventClass->toAtom(), core()->internStringLatin1(type)->toAtom(), vm::kFalseAtom, cancelable ? vm::kTrueAtom : vm::kFalseAtom,
                       vm::kNullObjectAtom, (triggerType ? triggerType : core()->internStringLatin1("contentTriggered"))->toAtom()};
    return !dispatchEventFunction(objectOf(eventClass->construct(5, argv)));
}

} // namespace api
