#include "api/natives/display/DisplayObject.h"

#include "api/natives/display/GraphicsObject.h"
#include "api/natives/display/ShaderDataObject.h"
#include "api/natives/display/ShaderObject.h"
#include "api/natives/display/PixelUnits.h"
#include "api/natives/display/SimpleButtonObject.h"
#include "api/natives/events/InputEventSupport.h"
#include "api/natives/events/MouseEventObject.h"
#include "api/natives/media/SoundScript.h"
#include "api/natives/media/SoundTransformClass.h"
#include "api/natives/media/SoundTransformObject.h"
#include "api/natives/media/SoundTransformValues.h"
#include "display/DisplayList.h"
#include "display/EditTextView.h"
#include "gc/GC.h"
#include "gc/RCObject.h"
#include "display/SObject.h"
#include "display/SObjectAuxiliaryData.h"
#include "display/SCharacter.h"
#include "display/ScriptPlayer.h"
#include "display/ScriptThread.h"
#include "display/StreamSoundState.h"
#include "player/core/CorePlayer.h"
#include "player/core/StageView.h"
#include "player/core/script/DisplayObjectKeeper.h"
#include "player/core/script/PlayerApiBlock.h"
#include "player/core/script/PlayerConstantStrings.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerSystemServices.h"
#include "player/core/script/PlayerToplevel.h"
#include "render/soft/raster/InterpretedShader.h"
#include "render/soft/shader/ShaderProgramData.h"
#include "vm/core/AtomBarriers.h"
#include "vm/core/String.h"
#include "vm/core/Utf8Buffer.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/Toplevel.h"

#include <cmath>
#include <string>

namespace api {

namespace {

// The running movie's stand-in characters for shapes and text fields built by script: a shape
// without records, and an edit text without a record, 100 x 100 pixels.
constexpr uint16_t kScriptShapeId = 65528;
constexpr uint16_t kScriptTextFieldId = 65529;

display::SCharacter* scriptCharacterOf(display::ScriptPlayer& movie, int32_t kind)
{
    const uint16_t id = kind == display::SCharacter::Shape      ? kScriptShapeId
                        : kind == display::SCharacter::TextLine ? display::SCharacter::textLineId
                                                                : kScriptTextFieldId;
    if (display::SCharacter* found = movie.findCharacter(id))
        return found->kind == kind ? found : nullptr;
    display::SCharacter* made = movie.defineCharacter(id, kind);
    if (made && kind == display::SCharacter::Shape)
        made->data = {0, 0};
    if (made && kind == display::SCharacter::EditText)
        made->bounds = made->edgeBounds = {0, 2000, 0, 2000};
    return made;
}

} // namespace

DisplayObject::DisplayObject(vm::VTable* vtable, vm::VMObject* delegate) : EventDispatcherObject(vtable, delegate)
{
    if (vtable)
        securityContext_ = getCreatorSecurityContext();
}

DisplayObject::~DisplayObject()
{
    gc::RCObject::clearSlot(&metaData_);
    gc::RCObject::clearSlot(&graphics_);
    gc::RCObject::clearSlot(&boundMatrix3D_);
    gc::RCObject::clearSlot(&hitArea_);
    gc::RCObject::clearSlot(&contextMenu_);
    gc::RCObject::clearSlot(&softKeyboardArea_);
    for (vm::VMObject*& item : editItems_)
        gc::RCObject::clearSlot(&item);
    vm::atomClearRC(&accessibilityProperties_);
    vm::atomClearRC(&accessibilityImplementation_);
    // Finalized with its node: the link goes, and the keeper deletes the node's tree once no
    // object holds it. At the collector's end the nodes are gone already.
    if (node_ && !collector()->destroying())
        playerCore()->displayObjects().unbind(node_, false);
    node_ = nullptr;
    flags_ = 0;
    securityContext_ = nullptr;
}

DisplayObject* DisplayObject::of(const display::SObject* node)
{
    return node ? reinterpret_cast<DisplayObject*>(node->scriptObject()) : nullptr;
}

void DisplayObject::bindNode(display::SObject* node)
{
    if (node && node == node_ && of(node) == this)
        return;
    unbindNode();
    if (!node)
        return;
    // One object per node: the object that held it lets go, and the keeper moves its count here.
    if (DisplayObject* previous = of(node); previous && previous != this) {
        previous->releasingNode(node);
        previous->node_ = nullptr;
    }
    node_ = node;
    playerCore()->displayObjects().bind(node, this);
}

void DisplayObject::unbindNode()
{
    if (node_)
        releasingNode(node_);
    if (node_ && node_->scriptObject() == asScriptObject())
        playerCore()->displayObjects().unbind(node_, true);
    node_ = nullptr;
}

void DisplayObject::ensureNode(int32_t kind)
{
    if (node_)
        return;
    display::SCharacter* character = nullptr;
    if (kind == display::SCharacter::Shape || kind == display::SCharacter::EditText ||
        kind == display::SCharacter::TextLine) {
        display::ScriptPlayer* movie = playerCore()->runningMovie();
        character = movie ? scriptCharacterOf(*movie, kind) : nullptr;
        if (!character)
            return;
    }
    if (display::SObject* node = playerCore()->createNativeDisplayObject(character, flags_ & kMovieClip))
        bindNode(node);
}

display::SObject* DisplayObject::rootNode() const
{
    auto loadedImage = [](const display::SObject* node) {
        const display::ScriptPlayer* movie = node->character ? node->character->movie : nullptr;
        if (node->kind != display::SCharacter::BitmapShape || !movie)
            return false;
        switch (movie->contentKind()) {
        case display::ScriptPlayer::Jpeg:
        case display::ScriptPlayer::Png:
        case display::ScriptPlayer::Gif:
        case display::ScriptPlayer::JpegXr:
        case display::ScriptPlayer::QtfTexture:
            return true;
        default:
            return false;
        }
    };
    for (display::SObject* node = node_; node; node = node->parent) {
        if (node->kind == kRootKind || node->kind == kStageKind || loadedImage(node))
            return node;
    }
    return nullptr;
}

vm::VMObject* DisplayObject::root()
{
    return of(rootNode());
}

vm::VMObject* DisplayObject::stage()
{
    if (!node_)
        return nullptr;
    display::SObject* top = node_;
    while (top->parent)
        top = top->parent;
    auto* stageObject = static_cast<player::PlayerQvmCore*>(core())->stage();
    DisplayObject* stage = stageObject && stageObject == of(top) ? of(top) : nullptr;
    return stage;
}

bool DisplayObject::mayAccess(vm::VMObject* object)
{
    const DisplayObject* display = object ? static_cast<EventDispatcherObject*>(object)->asDisplayObject() : nullptr;
    player::SecurityContext* owner = display ? display->securityContext() : nullptr;
    player::SecurityContext* caller = owner ? playerToplevel()->currentSecurityContext() : nullptr;
    return !caller || !owner || caller == owner;
}

void DisplayObject::requireAccess(vm::VMObject* object, const char* operation)
{
    if (mayAccess(object))
        return;
    player::PlayerToplevel* toplevel = playerToplevel();
    player::PlayerSystemServices* services = toplevel->systemServices();
    auto urlOf = [&](player::SecurityContext* context) {
        const std::string url = services ? services->contextUrl(context) : std::string();
        return core()->internStringUTF8(reinterpret_cast<const uint8_t*>(url.data()), int32_t(url.size()));
    };
    vm::String* callerUrl = urlOf(toplevel->currentSecurityContext());
    vm::String* ownerUrl = urlOf(static_cast<EventDispatcherObject*>(object)->asDisplayObject()->securityContext());
    toplevel->throwError(vm::kClassSecurityError, 2047, core()->internConstantString(operation), callerUrl, ownerUrl);
}

vm::String* DisplayObject::name()
{
    if (!node_ || !node_->hasName)
        return nullptr;
    return core()->internStringUTF8(reinterpret_cast<const uint8_t*>(node_->name.data()), int32_t(node_->name.size()));
}

void DisplayObject::setName(vm::String* name)
{
    playerToplevel()->checkNullArgument(name, "name");
    if (!node_)
        return;
    if (flags_ & kTimelinePlaced)
        toplevel()->throwError(vm::kClassIllegalOperationError, 2078);
    vm::Utf8Buffer text(name);
    node_->name.assign(text.c_str(), size_t(text.length()));
    node_->hasName = true;
}

vm::String* DisplayObject::blendMode()
{
    if (!node_)
        return nullptr;
    const uint8_t mode = node_->aux().blendMode;
    if (mode < 1 || mode > 15)
        return nullptr;
    return playerCore()->constantString(player::kStrFirstBlendMode + mode);
}

void DisplayObject::setBlendMode(vm::String* name)
{
    playerToplevel()->checkNullArgument(name, "blendMode");
    applyBlendMode(playerToplevel()->blendModeFromString(name));
}

void DisplayObject::applyBlendMode(int32_t mode)
{
    if (!node_)
        return;
    if (mode != node_->aux().blendMode) {
        node_->setBlendMode(uint8_t(mode));
        node_->modified(1);
    }
    node_->flags |= display::SObject::RedrawRequested;
}

void DisplayObject::setBlendShader(vm::VMObject* shader)
{
    player::PlayerToplevel* toplevel = playerToplevel();
    toplevel->checkNullArgument(shader, "blendShader");
    auto* script = static_cast<ShaderObject*>(shader);
    auto* data = static_cast<ShaderDataObject*>(script->data());
    toplevel->checkNullArgument(data ? data->byteCode() : nullptr, "data");
    // The blend supplies the first two inputs: what lies below, then the object's own image.
    std::shared_ptr<const render::ShaderProgramData> program = data->program(2, script->fast());
    if (node_)
        node_->makeAuxOwn().blendShader = program ? std::make_unique<render::InterpretedShader>(std::move(program)) : nullptr;
    applyBlendMode(kBlendShader);
}

void DisplayObject::setMouseEnabled(bool enabled)
{
    if (mouseEnabled() == enabled)
        return;
    setFlag(kMouseEnabled, enabled);
    forgetCachedHit();
}

void DisplayObject::setMouseChildren(bool enabled)
{
    if (mouseChildren() == enabled)
        return;
    setFlag(kMouseChildren, enabled);
    forgetCachedHit();
}

void DisplayObject::setContextMenuField(vm::VMObject* menu)
{
    gc::GC::writeBarrierRC(collector(), this, &contextMenu_, menu);
}

void DisplayObject::setEditItem(int index, vm::VMObject* item)
{
    gc::GC::writeBarrierRC(collector(), this, &editItems_[index], item);
}

vm::VMObject* DisplayObject::hitArea() const
{
    return hitArea_;
}

void DisplayObject::setHitArea(vm::VMObject* area)
{
    gc::GC::writeBarrierRC(collector(), this, &hitArea_, area);
    forgetCachedHit();
}

bool DisplayObject::textEditState(bool&, bool&) const
{
    return false;
}

bool DisplayObject::focusedTextState(bool& editable, bool& selected)
{
    display::DisplayList* list = displayList();
    DisplayObject* focused = list ? of(list->focusedObject()) : nullptr;
    return focused && focused->textEditState(editable, selected);
}

vm::String* DisplayObject::textLinkAtMouse(vm::VMObject* event)
{
    display::DisplayList* list = displayList();
    display::SObject* field = list ? list->activeTextField() : nullptr;
    display::EditTextView* text = field ? field->aux().editText : nullptr;
    display::MATRIX fromStage;
    if (!text || !event || !text->hasLinks() || !InputEventSupport::nodeToStage(field).invert(fromStage, true))
        return nullptr;
    auto* mouse = static_cast<MouseEventObject*>(event);
    const display::SPOINT onStage {int32_t(std::lround(mouse->getStageX() * kTwipsPerPixel)),
                                   int32_t(std::lround(mouse->getStageY() * kTwipsPerPixel))};
    std::string url, target;
    if (!text->linkAt(fromStage.transformPoint(onStage), url, target))
        return nullptr;
    return core()->newStringUTF8(reinterpret_cast<const uint8_t*>(url.data()), int32_t(url.size()));
}

bool DisplayObject::textCanCut()
{
    bool editable = false, selected = false;
    return focusedTextState(editable, selected) && editable && selected;
}

bool DisplayObject::textCanCopy()
{
    bool editable = false, selected = false;
    return focusedTextState(editable, selected) && selected;
}

bool DisplayObject::textCanPaste()
{
    bool editable = false, selected = false;
    return focusedTextState(editable, selected) && editable;
}

bool DisplayObject::textCanClear()
{
    return textCanCut();
}

void DisplayObject::forgetCachedHit()
{
    if (display::DisplayList* list = displayList())
        list->hitCacheValid = false;
}

int32_t DisplayObject::tabIndex()
{
    return node_ ? node_->aux().tabIndex : -1;
}

void DisplayObject::setTabIndex(int32_t index)
{
    if (index < -1) {
        vm::VMCore* script = core();
        toplevel()->throwError(vm::kClassRangeError, 2027, script->internConstantString("tabIndex"),
                               script->intToString(index));
    }
    if (!node_ || index == node_->aux().tabIndex)
        return;
    node_->setTabIndex(index);
    dispatchSimpleEvent(core()->internConstantString("tabIndexChange"), true, false);
}

vm::VMObject* DisplayObject::spriteSoundTransform()
{
    player::PlayerToplevel* script = playerToplevel();
    auto* type = static_cast<SoundTransformClass*>(SoundScript::requireClass(script, "skellan.media.SoundTransform"));
    SoundTransformObject* transform = type->newTransform();
    const display::StreamSoundState* state = node_ && node_->timeline ? node_->timeline->existingStreamSoundState() : nullptr;
    if (state) {
        const display::StreamSoundTransform& own = state->transform;
        transform->setValues(SoundTransformValues::fromXform(
            media::SoundXform {own.volume, own.leftToLeft, own.rightToLeft, own.leftToRight, own.rightToRight}));
    }
    return transform;
}

void DisplayObject::setSpriteSoundTransform(vm::VMObject* transform)
{
    playerToplevel()->checkNullArgument(transform, "soundTransform");
    if (!node_ || !node_->timeline)
        return;
    const media::SoundXform values = static_cast<SoundTransformObject*>(transform)->values().toXform();
    node_->timeline->streamSoundState().transform =
        display::StreamSoundTransform {values.volume, values.leftToLeft, values.rightToLeft, values.leftToRight, values.rightToRight};
}

bool DisplayObject::requestSoftKeyboard()
{
    display::DisplayList* list = node_ ? node_->displayList() : nullptr;
    if (!needsSoftKeyboard() || !list)
        return false;
    player::StageView* view = playerCore()->player().viewOfStage(*list);
    if (!view)
        return false;
    list->setFocus(node_, display::DisplayList::FocusByScript);
    if (!view->showSoftKeyboard())
        return false;
    list->setFocus(node_, display::DisplayList::FocusByScript);
    return true;
}

SimpleButtonObject* DisplayObject::asSimpleButton()
{
    const player::PlayerApiBlock* block = playerCore()->playerApiBlock();
    return block && isInstanceOf(playerToplevel(), this, block->classIds.simpleButton) ? static_cast<SimpleButtonObject*>(this) : nullptr;
}

bool DisplayObject::tabEnabled()
{
    if (SimpleButtonObject* button = asSimpleButton())
        return button->tabEnabled();
    const player::PlayerApiBlock* block = playerCore()->playerApiBlock();
    return writtenTabEnabled(buttonMode() && block && isInstanceOf(playerToplevel(), this, block->classIds.sprite));
}

void DisplayObject::setTabEnabled(bool enabled)
{
    const bool before = tabEnabled();
    if (SimpleButtonObject* button = asSimpleButton())
        button->setTabEnabled(enabled);
    else
        flags_ = (flags_ & ~kTabEnabled) | kTabEnabledWritten | (enabled ? uint32_t(kTabEnabled) : 0u);
    if (enabled != before)
        dispatchSimpleEvent(core()->internConstantString("tabEnabledChange"), true, false);
}

void DisplayObject::setTabChildren(bool enabled)
{
    if (isInstanceOfClassNamed(this, "skellan.text.engine.TextLine"))
        toplevel()->throwArgumentError(2004);
    const bool before = tabChildren();
    flags_ = (flags_ & ~kTabChildren) | kTabChildrenWritten | (enabled ? uint32_t(kTabChildren) : 0u);
    if (enabled != before)
        dispatchSimpleEvent(core()->internConstantString("tabChildrenChange"), true, false);
}

vm::Atom DisplayObject::focusRect()
{
    const int32_t state = node_ ? node_->aux().auxFlags : display::SObjectAuxiliaryData::FocusRectUnset;
    if (state & display::SObjectAuxiliaryData::FocusRectUnset)
        return vm::kNullObjectAtom;
    return (state & display::SObjectAuxiliaryData::FocusRectOn) ? vm::kTrueAtom : vm::kFalseAtom;
}

void DisplayObject::setFocusRect(vm::Atom value)
{
    if (!node_)
        return;
    if (vm::atomIsNullOrUndefined(value))
        node_->setFocusRect(-1);
    else
        node_->setFocusRect(value == vm::kTrueAtom ? 1 : 0);
}

vm::VMObject* DisplayObject::graphics()
{
    if (!graphics_) {
        vm::ClassClosure* type = playerToplevel()->playerClass(GraphicsObject::kClassId);
        vm::Atom argv[1] = {type->toAtom()};
        auto* made = static_cast<GraphicsObject*>(vm::atomPointer(type->construct(0, argv)));
        made->setOwner(this);
        gc::GC::writeBarrierRC(collector(), this, &graphics_, made);
    }
    return graphics_;
}

display::DisplayList* DisplayObject::displayList()
{
    return node_ ? node_->displayList() : nullptr;
}

void DisplayObject::setMetaData(vm::Atom value)
{
    if (vm::atomKind(value) != vm::kObjectTag || vm::atomIsNull(value))
        toplevel()->throwTypeError(2004);
    gc::GC::writeBarrierRC(collector(), this, &metaData_, vm::atomPointer(value));
}

void DisplayObject::setAccessibilityProperties(vm::Atom value)
{
    vm::atomWriteBarrierRC(collector(), this, &accessibilityProperties_, value);
}

void DisplayObject::setSoftKeyboardInputAreaOfInterest(vm::VMObject* area)
{
    gc::GC::writeBarrierRC(collector(), this, &softKeyboardArea_, area);
}

void DisplayObject::setAccessibilityImplementation(vm::Atom value)
{
    vm::atomWriteBarrierRC(collector(), this, &accessibilityImplementation_, value);
}

} // namespace api
