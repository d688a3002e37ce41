#include "api/natives/text/StageTextObject.h"

#include "api/natives/media/SoundScript.h"
#include "api/natives/text/ScriptText.h"
#include "api/natives/text/StageTextClass.h"
#include "api/natives/stage/StageObject.h"
#include "api/natives/system/PlatformFactory.h"

#include "gc/GC.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerQvmCore.h"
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
constexpr int32_t kKeyboardEventClassId = 330;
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
// From this version a control taken off the stage takes the keyboard's area with it.
constexpr int32_t kKeyboardRectClearedOnRemovalVersion = 14;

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

void PlatformStageText::setViewPort(vm::VMObject*, const display::SRECT& pixels)
{
    viewport = pixels;
    callback.onComplete();
}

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

void StageTextObject::attach(vm::VMObject* implementation, StageTextImplLink* link, std::unique_ptr<PlatformStageText> host, bool multiline)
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

PlatformStageText& StageTextObject::usable()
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
    player::CorePlayer& player = static_cast<player::PlayerQvmCore*>(core())->player();
    attach(impl, impl, PlatformFactory::of(player).makeStageText(*this, multiline, SoundScript::contentVersion(playerToplevel())), multiline);
    if (!host_)
        return;
    host_->visible = SoundScript::contentVersion(playerToplevel()) >= kFirstVisibleByDefaultVersion;
    host_->changed(PlatformStageText::Change::visible);
    host_->locale = u"en";
    host_->fontSize = 12;
    host_->changed(PlatformStageText::Change::font);
    set_editable(true);
}

bool StageTextObject::get_editable()
{
    return usable().editable();
}

void StageTextObject::set_editable(bool value)
{
    usable().setEditable(value);
    toplevel()->setPublicProperty(implementation_->toAtom(), core()->internStringLatin1("needsSoftKeyboard"), value ? vm::kTrueAtom : vm::kFalseAtom);
}

vm::String* StageTextObject::get_text()
{
    return string(usable().currentText());
}

void StageTextObject::set_text(vm::String* value)
{
    PlatformStageText& host = usable();
    host.text = value ? ScriptText::unitsOf(value) : std::u16string();
    host.changed(PlatformStageText::Change::text);
}

vm::String* StageTextObject::get_fontFamily()
{
    return string(usable().fontFamily);
}

void StageTextObject::set_fontFamily(vm::String* value)
{
    PlatformStageText& host = usable();
    host.fontFamily = value ? ScriptText::unitsOf(value) : std::u16string();
    host.changed(PlatformStageText::Change::font);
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
    PlatformStageText& host = usable();
    host.fontSize = value;
    host.changed(PlatformStageText::Change::font);
}

uint32_t StageTextObject::get_color()
{
    return usable().color & 0xFFFFFFu;
}

void StageTextObject::set_color(uint32_t value)
{
    PlatformStageText& host = usable();
    host.color = value | 0xFF000000u;
    host.changed(PlatformStageText::Change::font);
}

vm::String* StageTextObject::get_fontWeight()
{
    return core()->internStringLatin1(usable().bold ? "bold" : "normal");
}

void StageTextObject::set_fontWeight(vm::String* value)
{
    constexpr const char* kWeights[] = {"normal", "bold"};
    PlatformStageText& host = usable();
    host.bold = codeOf(toplevel(), value, kWeights, "fontWeight") == 1;
    host.changed(PlatformStageText::Change::font);
}

vm::String* StageTextObject::get_fontPosture()
{
    return core()->internStringLatin1(usable().italic ? "italic" : "normal");
}

void StageTextObject::set_fontPosture(vm::String* value)
{
    constexpr const char* kPostures[] = {"normal", "italic"};
    PlatformStageText& host = usable();
    host.italic = codeOf(toplevel(), value, kPostures, "fontPosture") == 1;
    host.changed(PlatformStageText::Change::font);
}

vm::String* StageTextObject::get_returnKeyLabel()
{
    return wordOf(core(), usable().returnKeyLabel, kReturnKeyLabels, 0);
}

void StageTextObject::set_returnKeyLabel(vm::String* value)
{
    PlatformStageText& host = usable();
    host.returnKeyLabel = codeOf(toplevel(), value, kReturnKeyLabels, "returnKeyLabel");
    host.changed(PlatformStageText::Change::returnKeyLabel);
}

vm::String* StageTextObject::get_textAlign()
{
    return wordOf(core(), usable().textAlign, kTextAligns, 4);
}

void StageTextObject::set_textAlign(vm::String* value)
{
    PlatformStageText& host = usable();
    host.textAlign = codeOf(toplevel(), value, kTextAligns, "textAlign");
    host.changed(PlatformStageText::Change::textAlign);
}

vm::String* StageTextObject::get_softKeyboardType()
{
    return wordOf(core(), usable().softKeyboardType, kKeyboardTypes, 0);
}

void StageTextObject::set_softKeyboardType(vm::String* value)
{
    PlatformStageText& host = usable();
    host.softKeyboardType = codeOf(toplevel(), value, kKeyboardTypes, "softKeyboardType");
    host.changed(PlatformStageText::Change::softKeyboardType);
}

vm::String* StageTextObject::get_autoCapitalize()
{
    return wordOf(core(), usable().autoCapitalize, kCapitalizations, 0);
}

void StageTextObject::set_autoCapitalize(vm::String* value)
{
    PlatformStageText& host = usable();
    host.autoCapitalize = codeOf(toplevel(), value, kCapitalizations, "autoCapitalize");
    host.changed(PlatformStageText::Change::autoCapitalize);
}

bool StageTextObject::get_displayAsPassword()
{
    return usable().displayAsPassword;
}

void StageTextObject::set_displayAsPassword(bool value)
{
    PlatformStageText& host = usable();
    host.displayAsPassword = value;
    host.changed(PlatformStageText::Change::displayAsPassword);
}

bool StageTextObject::get_autoCorrect()
{
    return usable().autoCorrect;
}

void StageTextObject::set_autoCorrect(bool value)
{
    PlatformStageText& host = usable();
    host.autoCorrect = value;
    host.changed(PlatformStageText::Change::autoCorrect);
}

bool StageTextObject::get_visible()
{
    return usable().visible;
}

void StageTextObject::set_visible(bool value)
{
    PlatformStageText& host = usable();
    host.visible = value;
    host.changed(PlatformStageText::Change::visible);
}

int32_t StageTextObject::get_maxChars()
{
    return usable().maxChars;
}

void StageTextObject::set_maxChars(int32_t value)
{
    PlatformStageText& host = usable();
    host.maxChars = value;
    host.changed(PlatformStageText::Change::maxChars);
}

vm::String* StageTextObject::get_restrict()
{
    const PlatformStageText& host = usable();
    return host.restrict ? string(*host.restrict) : nullptr;
}

void StageTextObject::set_restrict(vm::String* value)
{
    PlatformStageText& host = usable();
    if (value)
        host.restrict = ScriptText::unitsOf(value);
    else
        host.restrict.reset();
    host.changed(PlatformStageText::Change::restrict);
}

int32_t StageTextObject::get_selectionAnchorIndex()
{
    return usable().selectionAnchorIndex();
}

int32_t StageTextObject::get_selectionActiveIndex()
{
    return usable().selectionActiveIndex();
}

void StageTextObject::selectRange(int32_t anchorIndex, int32_t activeIndex)
{
    usable().selectRange(anchorIndex, activeIndex);
}

void StageTextObject::assignFocus()
{
    PlatformStageText& host = usable();
    vm::VMObject* stage = stageOfImplementation();
    if (!host.editable() || !stage)
        return;
    toplevel()->setPublicProperty(stage->toAtom(), core()->internStringLatin1("focus"), implementation_->toAtom());
    host.assignFocus();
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
        if (host_) {
            // The keyboard's area goes with the control whose deactivate event is still to come.
            if (SoundScript::contentVersion(playerToplevel()) >= kKeyboardRectClearedOnRemovalVersion && host_->willDispatchSoftKeyboardDeactivate())
                setKeyboardRect(display::SRECT {0, 0, 0, 0});
            host_->removeFromStage(current);
        }
        callPublic(toplevel, current, "removeChild", {impl->toAtom()});
        if (!stage) {
            impl->forgetStageText();
            return;
        }
    }
    impl->setOwner(this);
    callPublic(toplevel, stage, "addChild", {impl->toAtom()});
    if (host_) {
        host_->addToStage(stage);
        if (viewportSet())
            host_->setViewPort(stage, viewportPixels());
    }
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
    usable().setViewPort(stageOfImplementation(), viewportPixels());
}

display::SRECT StageTextObject::viewportPixels() const
{
    // The edges are checked to lie within -8192..8191 before they are stored; unset, all are 0.
    const std::array<double, 4> edges = viewport();
    return display::SRECT {int32_t(edges[0]), int32_t(edges[2]), int32_t(edges[1]), int32_t(edges[3])};
}

void StageTextObject::drawViewPortToBitmapData(vm::VMObject* bitmap)
{
    playerToplevel()->checkNullArgument(bitmap, "bitmap");
    usable();
    vm::Toplevel* toplevel = this->toplevel();
    const std::array<double, 4> edges = viewport();
    const double width = numberField(toplevel, bitmap, "width");
    const double height = numberField(toplevel, bitmap, "height");
    const double viewWidth = edges[2] - edges[0];
    const double viewHeight = edges[3] - edges[1];
    vm::VMObject* stage = stageOfImplementation();
    const double scale = stage ? numberField(toplevel, stage, "contentsScaleFactor") : 1;
    const bool fits = (width == viewWidth && height == viewHeight) || (width == viewWidth * scale && height == viewHeight * scale);
    if (!fits)
        toplevel->throwArgumentError(kInvalidParam);
    usable().drawViewPortToBitmapData(bitmap);
}

void StageTextObject::dispose()
{
    usable();
    teardown();
}

void StageTextObject::focusLeft()
{
    if (host_)
        host_->endEditing();
    vm::ClassClosure* type = playerToplevel()->playerClass(kFocusEventClassId);
    vm::Atom argv[] = {type->toAtom(), core()->internStringLatin1("focusOut")->toAtom(), vm::kFalseAtom};
    dispatchEventFunction(objectOf(type->construct(2, argv)));
}

void StageTextObject::setKeyboardRect(const display::SRECT& pixels)
{
    auto* stage = static_cast<StageObject*>(stageOfImplementation());
    if (!stage)
        return;
    if (pixels.isEmpty())
        stage->setSoftKeyboardRect(0, 0, 0, 0);
    else
        stage->setSoftKeyboardRect(pixels.xmin, pixels.ymin, pixels.xmax - pixels.xmin, pixels.ymax - pixels.ymin);
}

void StageTextObject::stageLayoutChanged()
{
    vm::VMObject* stage = stageOfImplementation();
    if (!host_ || !stage)
        return;
    host_->setViewPort(stage, viewportPixels());
}

void StageTextObject::displayStateChanged()
{
    vm::VMObject* stage = stageOfImplementation();
    if (!host_ || !stage)
        return;
    vm::Atom state = toplevel()->getPublicProperty(stage->toAtom(), core()->internStringLatin1("displayState"));
    const bool blocked = vm::atomKind(state) == vm::kStringTag && !vm::atomIsNull(state) && ScriptText::equals(core(), static_cast<vm::String*>(vm::atomPointer(state)), "fullScreen");
    host_->setDisableInteraction(blocked);
}

void StageTextObject::onFocusIn(bool began)
{
    if (!began || !implementation_)
        return;
    vm::VMObject* stage = stageOfImplementation();
    vm::Toplevel* toplevel = this->toplevel();
    if (stage && objectOf(toplevel->getPublicProperty(stage->toAtom(), core()->internStringLatin1("focus"))) != implementation_) {
        static_cast<DisplayObject*>(implementation_)->setSoftKeyboardInputAreaOfInterest(get_viewPort());
        toplevel->setPublicProperty(stage->toAtom(), core()->internStringLatin1("focus"), implementation_->toAtom());
    }
    vm::ClassClosure* type = playerToplevel()->playerClass(kFocusEventClassId);
    vm::Atom argv[] = {type->toAtom(), core()->internStringLatin1("focusIn")->toAtom(), vm::kFalseAtom};
    dispatchEventFunction(objectOf(type->construct(2, argv)));
}

void StageTextObject::onChange()
{
    dispatchSimpleEvent(core()->internStringLatin1("change"), false, false);
}

bool StageTextObject::onSoftKeyboardActivating()
{
    setKeyboardRect(display::SRECT {0, 0, 0, 0});
    return softKeyboardEvent("softKeyboardActivating", true, nullptr);
}

void StageTextObject::onSoftKeyboardActivate(const display::SRECT& pixels)
{
    setKeyboardRect(pixels);
    softKeyboardEvent("softKeyboardActivate", false, nullptr);
}

void StageTextObject::onSoftKeyboardDeactivate(const char* triggerType)
{
    setKeyboardRect(display::SRECT {0, 0, 0, 0});
    softKeyboardEvent("softKeyboardDeactivate", false, triggerType ? core()->internStringLatin1(triggerType) : nullptr);
}

bool StageTextObject::onKeyEvent(int32_t charCode, int32_t keyCode, int32_t location, bool down)
{
    vm::ClassClosure* type = playerToplevel()->playerClass(kKeyboardEventClassId);
    vm::Atom argv[] = {type->toAtom(), core()->internStringLatin1(down ? "keyDown" : "keyUp")->toAtom(), vm::kFalseAtom, down ? vm::kTrueAtom : vm::kFalseAtom,
                       core()->intToAtom(charCode), core()->intToAtom(keyCode), core()->intToAtom(location)};
    return !dispatchEventFunction(objectOf(type->construct(6, argv)));
}

void StageTextObject::onComplete()
{
    dispatchSimpleEvent(core()->internStringLatin1("complete"), false, false);
}

bool StageTextObject::softKeyboardEvent(const char* type, bool cancelable, vm::String* triggerType)
{
    vm::ClassClosure* eventClass = playerToplevel()->playerClass(kSoftKeyboardEventClassId);
    vm::Atom argv[] = {eventClass->toAtom(), core()->internStringLatin1(type)->toAtom(), vm::kFalseAtom, cancelable ? vm::kTrueAtom : vm::kFalseAtom,
                       vm::kNullObjectAtom, (triggerType ? triggerType : core()->internStringLatin1("contentTriggered"))->toAtom()};
    return !dispatchEventFunction(objectOf(eventClass->construct(5, argv)));
}

} // namespace api
