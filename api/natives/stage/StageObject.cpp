#include "api/natives/stage/StageObject.h"

#include "api/natives/display3d/Stage3DObject.h"
#include "api/natives/events/EventDispatcherObject.h"
#include "api/natives/media/StageVideoObject.h"
#include "api/natives/system/NativeGeometry.h"
#include "display/DisplayList.h"
#include "gc/GC.h"
#include "gc/RCObject.h"
#include "display/DisplayTree.h"
#include "display/SObject.h"
#include "display/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "player/core/CorePlayerContent.h"
#include "player/core/FrameContent.h"
#include "player/core/StageView.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerSystemServices.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/core/String.h"
#include "vm/core/Utf8Buffer.h"
#include "vm/core/VMCore.h"
#include "vm/objects/TypedVectorObject.h"
#include "vm/types/Toplevel.h"
#include "vm/types/VectorClass.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <iterator>

namespace api {

namespace {

// By display-state value; the names match exactly.
constexpr const char* kDisplayStates[] = {"normal", "fullScreen", "fullScreenInteractive"};
enum DisplayState : int32_t { kNormal = 0, kFullScreen = 1, kFullScreenInteractive = 2 };
constexpr int32_t kFullScreenRefused = 2152;
constexpr int32_t kNoMouseLock = 3708;
// The pinned ids of the classes of the stage's planes and layers.
constexpr int32_t kStageVideoClassId = 424;
constexpr int32_t kStage3DClassId = 425;

// The device keeps the full-screen source rectangle from content of this version on.
constexpr int32_t kFirstVersionWithFixedSourceRect = 17;

// By scale-mode value; the names match exactly.
constexpr const char* kScaleModes[] = {"showAll", "noBorder", "exactFit", "noScale"};
constexpr int32_t kAlignMask = display::DisplayList::AlignLeft | display::DisplayList::AlignRight |
                               display::DisplayList::AlignTop | display::DisplayList::AlignBottom;

struct AlignLetter {
    char letter;
    int32_t bit;
};
// The order the getter names them in.
constexpr AlignLetter kAlignOrder[] = {{'T', display::DisplayList::AlignTop},
                                       {'B', display::DisplayList::AlignBottom},
                                       {'L', display::DisplayList::AlignLeft},
                                       {'R', display::DisplayList::AlignRight}};

struct QualityEntry {
    const char* name;
    int32_t level;
    bool automatic;
    bool best;
    bool linear;
};
constexpr QualityEntry kQualities[] = {
    {"LOW", 0, false, false, false},       {"MEDIUM", 1, false, false, false},    {"HIGH", 2, false, false, false},
    {"AUTOLOW", 0, true, false, false},    {"AUTOMEDIUM", 1, true, false, false}, {"AUTOHIGH", 2, true, false, false},
    {"BEST", 2, false, true, false},       {"8X8", 3, false, true, false},        {"16X16", 4, false, true, false},
    {"8X8LINEAR", 3, false, true, true},   {"16X16LINEAR", 4, false, true, true},
};

} // namespace

vm::String* StageObject::text(const std::string& value)
{
    return core()->internStringUTF8(reinterpret_cast<const uint8_t*>(value.data()), int32_t(value.size()));
}

std::string StageObject::utf8(vm::String* value, const char* name)
{
    playerToplevel()->checkNullArgument(value, name);
    vm::Utf8Buffer buffer(value);
    return std::string(buffer.c_str(), size_t(buffer.length()));
}

player::CorePlayer& StageObject::player()
{
    return static_cast<player::PlayerQvmCore*>(core())->player();
}

display::DisplayList& StageObject::stageList()
{
    display::DisplayList* list = displayList();
    return list ? *list : content().tree().mainList();
}

double StageObject::get_frameRate()
{
    if (const display::ScriptPlayer* root = stageList().rootMovie)
        return root->frameRate();
    return player().movieFrameRate();
}

void StageObject::invalidate()
{
    playerCore()->invalidateStage(&stageList(), runningSecurityContext(playerCore()));
}

void StageObject::set_frameRate(double rate)
{
    requireOwnerPermissions();
    // NaN runs as slowly as the player allows.
    rate = std::isnan(rate) || rate <= 0 ? 0.01 : std::min(rate, 1000.0);
    if (display::ScriptPlayer* root = stageList().rootMovie)
        root->setFrameRate(rate);
    player::CorePlayer& owner = player();
    owner.framePeriodMs = 1000 / rate;
    // A throttled player keeps its slow timer until it resumes.
    if (owner.frameTimerRunning > 0 && !owner.throttled) {
        owner.stopFrameTimer();
        owner.startMovieFrameTimer();
    }
}

vm::String* StageObject::get_scaleMode()
{
    requireOwnerPermissions();
    const int32_t mode = stageList().stageScaleMode();
    return text(mode < int32_t(std::size(kScaleModes)) ? kScaleModes[mode] : kScaleModes[0]);
}

void StageObject::set_scaleMode(vm::String* mode)
{
    requireOwnerPermissions();
    const std::string name = utf8(mode, "scaleMode");
    const auto found = std::find(std::begin(kScaleModes), std::end(kScaleModes), name);
    if (found == std::end(kScaleModes))
        playerToplevel()->throwArgumentError(2008, core()->internConstantString("scaleMode"));
    display::DisplayList& list = stageList();
    const auto value = int32_t(found - std::begin(kScaleModes));
    if (list.stageScaleMode() == value)
        return;
    list.scaleMode = (list.scaleMode & ~display::DisplayList::scaleModeMask) | value;
    player().recalcStageLayout(&list, 2);
}

vm::String* StageObject::get_align()
{
    requireOwnerPermissions();
    const int32_t bits = stageList().scaleMode;
    std::string letters;
    for (const AlignLetter& entry : kAlignOrder) {
        if (bits & entry.bit)
            letters += entry.letter;
    }
    return text(letters);
}

void StageObject::set_align(vm::String* align)
{
    requireOwnerPermissions();
    int32_t bits = 0;
    for (const char c : utf8(align, "align")) {
        const char upper = c >= 'a' ? char(c - 32) : c;
        for (const AlignLetter& entry : kAlignOrder) {
            if (upper == entry.letter)
                bits |= entry.bit;
        }
    }
    display::DisplayList& list = stageList();
    if ((list.scaleMode & kAlignMask) == bits)
        return;
    list.scaleMode = (list.scaleMode & ~kAlignMask) | bits;
    player().recalcStageLayout(&list, 2);
}

int32_t StageObject::stageExtent(bool height)
{
    requireOwnerPermissions();
    player::CorePlayer& owner = player();
    display::DisplayList& list = stageList();
    const int32_t kept = height ? list.viewHeight : list.viewWidth;
    if (owner.swfVersion() >= 10 && kept != 0)
        return kept;
    player::FrameContent::ViewMetrics view;
    if (!owner.frameContent || !owner.frameContent->viewMetrics(&list, view))
        return 0;
    if (height)
        return view.height;
    const bool scaled = view.fullScreenState == 0 && list.contentScale != 1.0f;
    return scaled ? int32_t(std::lround(view.width * double(list.contentScale))) : view.width;
}

int32_t StageObject::get_stageWidth()
{
    return stageExtent(false);
}

int32_t StageObject::get_stageHeight()
{
    return stageExtent(true);
}

void StageObject::requestStageSize(int32_t value)
{
    if (value <= 0)
        return;
    requireOwnerPermissions();
    player().updateViewSize(&stageList());
}

vm::String* StageObject::get_quality()
{
    requireOwnerPermissions();
    const player::CorePlayer& owner = player();
    switch (owner.qualityLevel) {
    case 0:
        return text("LOW");
    case 1:
        return text("MEDIUM");
    case 2:
        return text(owner.bestQuality ? "BEST" : "HIGH");
    case 3:
        return text("8X8");
    default:
        return text("16X16");
    }
}

void StageObject::set_quality(vm::String* quality)
{
    requireOwnerPermissions();
    std::string name = utf8(quality, "quality");
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    const auto found = std::find_if(std::begin(kQualities), std::end(kQualities),
                                    [&](const QualityEntry& entry) { return name == entry.name; });
    if (found == std::end(kQualities))
        return;
    player::CorePlayer& owner = player();
    owner.qualityLevel = found->level;
    owner.autoQuality = found->automatic;
    owner.bestQuality = found->best;
    owner.linearQuality = found->linear;
    owner.recalcStageLayout(&stageList(), 2);
}

bool StageObject::get_stageFocusRect()
{
    requireOwnerPermissions();
    return stageList().focusRectEnabled;
}

void StageObject::set_stageFocusRect(bool on)
{
    requireOwnerPermissions();
    stageList().focusRectEnabled = on;
}

player::StageView* StageObject::view()
{
    return player().viewOfStage(stageList());
}

vm::String* StageObject::get_displayState()
{
    requireOwnerPermissions();
    player::StageView* shown = view();
    if (!shown)
        return text(displayState_);
    if (!shown->isFullScreen())
        return text(kDisplayStates[kNormal]);
    return text(kDisplayStates[shown->isFullScreenInteractive() ? kFullScreenInteractive : kFullScreen]);
}

void StageObject::set_displayState(vm::String* state)
{
    requireOwnerPermissions();
    const std::string name = utf8(state, "displayState");
    const auto* found = std::find(std::begin(kDisplayStates), std::end(kDisplayStates), name);
    if (found == std::end(kDisplayStates))
        playerToplevel()->throwArgumentError(2008, core()->internConstantString("displayState"));
    const int32_t index = int32_t(found - std::begin(kDisplayStates));
    player::CorePlayer& owner = player();
    const bool allowed = index == kNormal || owner.interactiveFullScreenAllowed() ||
                         (index == kFullScreen && owner.fullScreenAllowed());
    if (!allowed)
        toplevel()->throwError(vm::kClassSecurityError, kFullScreenRefused);
    if (player::StageView* shown = view()) {
        shown->setFullScreen(index != kNormal, index == kFullScreenInteractive);
        return;
    }
    displayState_ = name;
    calls.push_back("displayState " + name);
}

StageObject::~StageObject()
{
    gc::RCObject::clearSlot(&softKeyboardRect_);
    gc::RCObject::clearSlot(&stageVideoList_);
    gc::RCObject::clearSlot(&stage3DList_);
    gc::RCObject::clearSlot(&nativeWindow_);
}

void StageObject::setNativeWindow(vm::VMObject* window)
{
    gc::GC::writeBarrierRC(collector(), this, &nativeWindow_, window);
}

DisplayObject* StageObject::focusedObject()
{
    display::DisplayList* list = node() ? node()->displayList() : nullptr;
    return list ? DisplayObject::of(list->focusedObject()) : nullptr;
}

bool StageObject::focusHiddenFromCaller(DisplayObject* focused)
{
    player::SecurityContext* caller = playerToplevel()->currentSecurityContext();
    player::SecurityContext* owner = focused->securityContext();
    return caller && owner && caller != owner;
}

vm::VMObject* StageObject::get_focus()
{
    DisplayObject* focused = focusedObject();
    return focused && !focusHiddenFromCaller(focused) ? focused : nullptr;
}

bool StageObject::isFocusInaccessible()
{
    DisplayObject* focused = focusedObject();
    return focused && focusHiddenFromCaller(focused);
}

uint32_t StageObject::get_color()
{
    return stageList().backgroundColor;
}

void StageObject::set_color(uint32_t color)
{
    requireOwnerPermissions();
    stageList().setBackgroundColor(color | 0xff000000, -1);
}

vm::VMObject* StageObject::get_softKeyboardRect()
{
    if (!softKeyboardRect_)
        gc::GC::writeBarrierRC(collector(), this, &softKeyboardRect_, playerToplevel()->newRectangle(0, 0, 0, 0));
    return softKeyboardRect_;
}

void StageObject::setSoftKeyboardRect(int32_t x, int32_t y, int32_t width, int32_t height)
{
    gc::GC::writeBarrierRC(collector(), this, &softKeyboardRect_, playerToplevel()->newRectangle(x, y, width, height));
}

double StageObject::get_contentsScaleFactor()
{
    player::ScreenInfo screen;
    return player().screenInfo(screen) && screen.scale > 0 ? screen.scale : 1;
}

bool StageObject::get_wmodeGPU()
{
    player::StageView* shown = view();
    return shown && shown->rendersOnGpu();
}

vm::VMObject* StageObject::get_supportedOrientations()
{
    player::StageView* shown = view();
    const std::vector<std::string>* names = shown ? shown->supportedOrientations() : nullptr;
    if (!names)
        return nullptr;
    auto* vectors = static_cast<vm::VectorClass*>(toplevel()->getClass(vm::VectorClass::kVectorClassId));
    vm::TypedVectorObject* out = vectors->newVectorOf(toplevel()->getClass(vm::kClassString), uint32_t(names->size()));
    for (uint32_t i = 0; i < names->size(); ++i)
        out->setUintProperty(i, text((*names)[i])->toAtom());
    return out;
}

vm::VMObject* StageObject::get_stageVideos()
{
    requireOwnerPermissions();
    player::StageView* shown = view();
    const uint32_t count = shown ? uint32_t(std::max(shown->stageVideoPlaneCount(), 0)) : 0;
    auto* cached = static_cast<vm::TypedVectorObject*>(stageVideoList_);
    if (cached && cached->getLength() == count)
        return cached;
    vm::Toplevel* toplevel = this->toplevel();
    if (cached) {
        for (uint32_t i = 0; i < cached->getLength(); ++i)
            if (auto* video = static_cast<StageVideoObject*>(vm::atomPointer(cached->getUintProperty(i))))
                video->resetVideo();
    }
    vm::ClassClosure* videoClass = playerToplevel()->playerClass(kStageVideoClassId);
    auto* vectors = static_cast<vm::VectorClass*>(toplevel->getClass(vm::VectorClass::kVectorClassId));
    vm::TypedVectorObject* list = vectors->newVectorOf(videoClass, count);
    gc::GC::writeBarrierRC(collector(), this, &stageVideoList_, list);
    vm::Atom argv[] = {videoClass->toAtom()};
    for (uint32_t i = 0; i < count; ++i) {
        auto* video = static_cast<StageVideoObject*>(vm::atomPointer(videoClass->construct(0, argv)));
        video->attachToView(&stageList(), int32_t(i));
        list->setUintProperty(i, video->toAtom());
    }
    return list;
}

vm::VMObject* StageObject::get_stage3Ds()
{
    requireOwnerPermissions();
    if (stage3DList_)
        return stage3DList_;
    vm::Toplevel* toplevel = this->toplevel();
    vm::ClassClosure* stage3DClass = playerToplevel()->playerClass(kStage3DClassId);
    auto* vectors = static_cast<vm::VectorClass*>(toplevel->getClass(vm::VectorClass::kVectorClassId));
    vm::TypedVectorObject* list = vectors->newVectorOf(stage3DClass, 1);
    gc::GC::writeBarrierRC(collector(), this, &stage3DList_, list);
    vm::Atom argv[] = {stage3DClass->toAtom()};
    auto* layer = static_cast<Stage3DObject*>(vm::atomPointer(stage3DClass->construct(0, argv)));
    layer->attachToStage(this, 0);
    list->setUintProperty(0, layer->toAtom());
    return list;
}

namespace {

// An element of a list the stage made, or null.
void* listElement(vm::VMObject* list, int32_t index)
{
    auto* vector = static_cast<vm::TypedVectorObject*>(list);
    if (!vector || index < 0 || uint32_t(index) >= vector->getLength())
        return nullptr;
    return vm::atomPointer(vector->getUintProperty(uint32_t(index)));
}

} // namespace

Stage3DObject* StageObject::stage3D(int32_t index) const
{
    return static_cast<Stage3DObject*>(listElement(stage3DList_, index));
}

StageVideoObject* StageObject::stageVideo(int32_t index) const
{
    return static_cast<StageVideoObject*>(listElement(stageVideoList_, index));
}

void StageObject::listenerAdded(vm::String* type)
{
    if (type != core()->internConstantString("stageVideoAvailability"))
        return;
    get_stageVideos();
    videoAvailabilityPending_ = true;
}

void StageObject::sendVideoAvailability()
{
    if (!videoAvailabilityPending_)
        return;
    videoAvailabilityPending_ = false;
    reportVideoAvailability();
}

void StageObject::reportVideoAvailability()
{
    player::StageView* shown = view();
    if (!shown || !shown->hasVideoRenderer())
        return;
    const bool available = shown->stageVideoPlaneCount() > 0;
    const int32_t reason = available ? 0 : shown->stageVideoUnavailableReason();
    static constexpr const char* kReasons[] = {"noError", "wModeIncompatible", "userDisabled", "oldDriver"};
    const char* reasonName = reason >= 0 && reason < int32_t(std::size(kReasons)) ? kReasons[reason] : "unavailable";
    dispatchVideoAvailabilityEvent(text(available ? "available" : "unavailable"), text(reasonName),
                                   text(available ? shown->stageVideoDriver() : "unknown"));
}

void StageObject::videoRendererChanged()
{
    if (hasEventListener(core()->internConstantString("stageVideoAvailability")))
        reportVideoAvailability();
}

bool StageObject::get_mouseLock()
{
    requireOwnerPermissions();
    player::StageView* shown = view();
    return shown && shown->mouseLocked();
}

void StageObject::set_mouseLock(bool)
{
    requireOwnerPermissions();
    toplevel()->throwError(vm::kClassError, kNoMouseLock);
}

bool StageObject::get_allowsFullScreenInteractive()
{
    return player().interactiveFullScreenAllowed();
}

bool StageObject::get_allowsFullScreen()
{
    return player().fullScreenAllowed() || player().interactiveFullScreenAllowed();
}

void StageObject::set_focus(vm::VMObject* focus)
{
    display::DisplayList* list = node() ? node()->displayList() : nullptr;
    if (!list)
        return;
    DisplayObject* object = focus ? static_cast<EventDispatcherObject*>(focus)->asDisplayObject() : nullptr;
    display::SObject* target = object ? object->node() : nullptr;
    // Only what hangs on this stage can hold its focus: the list forgets nothing else.
    if (focus && !(target && target->displayList() == list))
        return;
    list->setFocus(target, display::DisplayList::FocusByScript);
}

void StageObject::requireOwnerPermissions()
{
    player::PlayerToplevel* toplevel = playerToplevel();
    player::SecurityContext* caller = toplevel->currentSecurityContext();
    player::SecurityContext* owner = securityContext();
    if (!caller || !owner || caller == owner)
        return;
    player::PlayerSystemServices* services = toplevel->systemServices();
    const std::string callerUrl = services ? services->contextUrl(caller) : std::string();
    const std::string ownerUrl = services ? services->contextUrl(owner) : std::string();
    toplevel->throwError(vm::kClassSecurityError, 2070, text(callerUrl), text(ownerUrl));
}

void StageObject::_assignFocus(vm::VMObject* object, vm::String* direction)
{
    calls.push_back(std::string("assignFocus ") + (object ? "object " : "null ") + utf8(direction, "direction"));
    set_focus(object);
}

vm::String* StageObject::get_orientation()
{
    player::StageView* shown = view();
    return text(shown ? shown->orientation() : orientation_);
}

vm::String* StageObject::get_deviceOrientation()
{
    player::StageView* shown = view();
    return text(shown ? shown->deviceOrientation() : "default");
}

bool StageObject::get_autoOrients()
{
    player::StageView* shown = view();
    return shown ? shown->autoOrients() : autoOrients_;
}

void StageObject::setAutoOrients(bool on)
{
    if (player::StageView* shown = view())
        shown->setAutoOrients(on);
    else
        autoOrients_ = on;
}

void StageObject::set__orientation(vm::String* orientation)
{
    const std::string name = utf8(orientation, "orientation");
    if (player::StageView* shown = view()) {
        shown->setOrientation(name);
        return;
    }
    orientation_ = name;
    calls.push_back("orientation " + name);
}

void StageObject::set__aspectRatio(vm::String* aspectRatio)
{
    const std::string name = utf8(aspectRatio, "aspectRatio");
    aspectLock_ = name == "portrait" ? AspectLock::Portrait : name == "landscape" ? AspectLock::Landscape : AspectLock::None;
    if (player::StageView* shown = view())
        shown->setAspectRatio(name);
    else
        calls.push_back("aspectRatio " + name);
}

uint32_t StageObject::get_fullScreenWidth()
{
    requireOwnerPermissions();
    return fullScreenExtent(false);
}

uint32_t StageObject::get_fullScreenHeight()
{
    requireOwnerPermissions();
    return fullScreenExtent(true);
}

vm::VMObject* StageObject::get_fullScreenSourceRect()
{
    requireOwnerPermissions();
    const display::SRECT& rect = player().fullScreenSourceRect;
    if (rect.isEmpty())
        return nullptr;
    return playerToplevel()->newRectangle(rect.xmin, rect.ymin, rect.xmax - rect.xmin, rect.ymax - rect.ymin);
}

void StageObject::set_fullScreenSourceRect(vm::VMObject* rect)
{
    requireOwnerPermissions();
    if (playerToplevel()->runningContentFrom(kFirstVersionWithFixedSourceRect))
        return;
    display::SRECT edges;
    if (rect) {
        edges = rectangleToSRECT(playerToplevel(), rect);
        if (edges.xmax < edges.xmin || edges.ymax < edges.ymin)
            edges.setEmpty();
    }
    player().setFullScreenSourceRect(edges);
}

uint32_t StageObject::fullScreenExtent(bool height)
{
    player::ScreenInfo screen;
    if (!player().screenInfo(screen))
        return 0;
    const uint32_t w = uint32_t(std::max(screen.width, 0));
    const uint32_t h = uint32_t(std::max(screen.height, 0));
    switch (aspectLock_) {
    case AspectLock::Portrait:
        return height ? std::max(w, h) : std::min(w, h);
    case AspectLock::Landscape:
        return height ? std::min(w, h) : std::max(w, h);
    case AspectLock::None:
        break;
    }
    return height ? h : w;
}

} // namespace api
