// Buttons (105), video objects (667), redraw-region outlines (1021), the input-method editor (13)
// and the view query (1999), with the blend-mode names they share.
#include "display/SCharacter.h"
#include "display/SObject.h"
#include "display/SObjectAuxiliaryData.h"
#include "legacy/LegacyValueConversion.h"
#include "legacy/ScriptObject.h"
#include "legacy/natives/CaptureDeviceList.h"
#include "legacy/natives/LegacyCamera.h"
#include "legacy/natives/LegacyDisplayNatives.h"
#include "legacy/natives/LegacyGeometry.h"
#include "legacy/natives/LegacyNativeHost.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>

namespace legacy {

namespace {

const char* const kBlendModeNames[] = {"opaque", "normal", "layer",      "multiply", "screen", "lighten", "darken",   "difference",
                                       "add",    "subtract", "invert", "alpha",    "erase",  "overlay", "hardlight"};
constexpr int kBlendModeCount = static_cast<int>(std::size(kBlendModeNames));
// Script depths start this far above the stored ones.
constexpr int32_t kScriptDepthOffset = 16384;

const ScriptAtom* argument(const LegacyNativeCall& call, int index)
{
    return index < call.argumentCount ? &call.arguments[index] : nullptr;
}

bool isMissing(ScriptAtom value)
{
    const int kind = value.resolved().kind();
    return kind == ScriptAtom::kUndefined || kind == ScriptAtom::kNull;
}

// The node an object of that kind shows, looked up afresh: an argument conversion may have run
// script that removed it.
display::SObject* nodeOf(const ScriptObject* object, int32_t nodeKind)
{
    auto* node = object ? static_cast<display::SObject*>(object->displayObject()) : nullptr;
    return node && node->kind == nodeKind ? node : nullptr;
}

bool isButtonObject(const ScriptObject* object)
{
    return object && (object->kind() == ScriptObject::kButton || object->kind() == ScriptObject::kButtonAlternate);
}

display::SObject* buttonNode(const ScriptObject* object)
{
    return isButtonObject(object) ? nodeOf(object, display::SCharacter::Button) : nullptr;
}

display::SObject* videoNode(const ScriptObject* object)
{
    return object && object->kind() == ScriptObject::kVideo ? nodeOf(object, display::SCharacter::Video) : nullptr;
}

ScriptAtom blendModeResult(LegacyNativeHost& host, const display::SObject& node)
{
    const int mode = node.aux().blendMode;
    if (mode == 0)
        return ScriptAtom::undefined();
    const char* name = blendModeName(mode);
    return host.string(name ? name : "");
}

void setBlendMode(LegacyNativeHost& host, const ScriptObject* self, ScriptAtom value)
{
    display::SObject* node = buttonNode(self);
    if (!node)
        return;
    std::uint8_t mode = node->aux().blendMode;
    if (!blendModeFromValue(host, value, mode))
        return;
    node = buttonNode(self);
    if (!node || node->aux().blendMode == mode)
        return;
    node->setBlendMode(mode);
    node->modified(display::SObject::Changed);
}

// Video character flags: bit 0 smoothing, bits 1-3 the deblocking level.
constexpr std::uint8_t kSmoothingBit = 0x01;
constexpr std::uint8_t kDeblockingMask = 0x0E;

display::SCharacter::VideoFields* videoFields(display::SObject* node)
{
    return node && node->character ? node->character->video.get() : nullptr;
}

// A video object's source, in the object's native record so that it lasts as long as the object:
// the camera's word, its LegacyCamera, which the camera clears when it goes first. The node may go
// before the object; the camera's entry for it then answers null until the object goes.
struct LegacyVideoSource {
    intptr_t camera = 0;
};

void releaseVideoSource(void* data)
{
    auto* source = static_cast<LegacyVideoSource*>(data);
    if (auto* camera = reinterpret_cast<LegacyCamera*>(source->camera))
        camera->dropDisplayConsumer(&source->camera);
    delete source;
}

LegacyVideoSource* videoSourceOf(const ScriptObject* object)
{
    return object->aux().nativeDataReleaser == &releaseVideoSource ? static_cast<LegacyVideoSource*>(object->aux().nativeData) : nullptr;
}

LegacyCamera* attachedCamera(const ScriptObject* object)
{
    const LegacyVideoSource* source = videoSourceOf(object);
    return source ? reinterpret_cast<LegacyCamera*>(source->camera) : nullptr;
}

// First-generation content has no net stream objects: a camera is the only source there is, and
// any other value leaves the video without one.
void attachVideoSource(LegacyNativeHost& host, ScriptObject* self, const ScriptAtom* value)
{
    LegacyCamera* camera = nullptr;
    if (value && value->resolved().kind() == ScriptAtom::kObject) {
        CaptureDeviceList* cameras = host.displayHost().captureDevices();
        camera = cameras ? cameras->findCamera(*value) : nullptr;
    }
    LegacyCamera* current = attachedCamera(self);
    if (camera == current)
        return;
    LegacyVideoSource* source = videoSourceOf(self);
    if (current) {
        // The camera processes as its consumer leaves: script may run, take the node or attach
        // a source of its own, which then stands.
        current->removeDisplayConsumer(videoNode(self));
        if (source->camera)
            return;
    }
    display::SObject* node = videoNode(self);
    if (!camera || !node)
        return;
    if (!source) {
        source = new LegacyVideoSource;
        self->setNativeData(source, &releaseVideoSource);
    }
    camera->addDisplayConsumer(node, &source->camera);
    source->camera = reinterpret_cast<intptr_t>(camera);
}

// The size of the picture the video shows: the camera's frame, else the video character's
// rectangle in whole pixels.
int32_t videoExtent(const ScriptObject* self, const display::SRECT& frame, bool width)
{
    if (const LegacyCamera* camera = attachedCamera(self))
        return width ? camera->frame().width : camera->frame().height;
    if (frame.isEmpty())
        return 0;
    return (width ? frame.xmax - frame.xmin : frame.ymax - frame.ymin) / 20;
}

}  // namespace

const char* blendModeName(int index)
{
    return index >= 0 && index < kBlendModeCount ? kBlendModeNames[index] : nullptr;
}

bool blendModeFromValue(LegacyNativeHost& host, ScriptAtom value, std::uint8_t& out)
{
    value = value.resolved();
    switch (value.kind()) {
    case ScriptAtom::kUndefined:
    case ScriptAtom::kNull:
        out = 1;
        return true;
    case ScriptAtom::kInteger:
    case ScriptAtom::kNumber: {
        const double number = std::trunc(host.toNumber(value, true));
        if (!(number >= 1 && number <= 15))
            return false;
        out = static_cast<std::uint8_t>(number);
        return true;
    }
    case ScriptAtom::kString:
    case ScriptAtom::kName: {
        const std::string text = host.toText(value);
        for (int i = 0; i < kBlendModeCount; ++i) {
            if (text == kBlendModeNames[i]) {
                out = static_cast<std::uint8_t>(i);
                return true;
            }
        }
        return false;
    }
    default:
        return false;
    }
}

void LegacyButton::dispatch(LegacyNativeCall& call)
{
    LegacyNativeHost& host = nativeHost(call);
    ScriptObject* self = call.thisObject;
    if (call.word == 0) {
        if (!call.construct || !self || !self->isPlainObject())
            return;
        self->setKind(ScriptObject::kButtonAlternate);
        static const char* const kNames[] = {"tabIndex"};
        host.defineNativeAccessorList(self->proto(), kNames, std::size(kNames), 1, &LegacyButton::dispatch);
        self->reportAccessors();
        return;
    }
    display::SObject* node = buttonNode(self);
    if (!node)
        return;
    const ScriptAtom* first = argument(call, 0);
    switch (call.word) {
    case 1:
        if (node->aux().tabIndex != -1)
            call.result = host.number(node->aux().tabIndex);
        return;
    case 2: {
        int32_t index = -1;
        if (first && !isMissing(*first))
            index = legacyNumberToInteger(host.toNumber(*first, true));
        if ((node = buttonNode(self)))
            node->setTabIndex(index);
        return;
    }
    case 3:
        call.result = host.number(node->depth - kScriptDepthOffset);
        return;
    case 4:
        if (host.effectiveContentVersion() >= 8)
            call.result = legacyScale9Grid(host, self);
        return;
    case 5:
        if (host.effectiveContentVersion() >= 8)
            call.result = ScriptAtom::makeBool(setLegacyScale9Grid(host, self, call));
        return;
    case 6:
        call.result = legacyFiltersOf(host, *node);
        return;
    case 7:
        if (first)
            setLegacyFilters(host, self, *first);
        return;
    case 8:
    case 9:
        legacyLayerProperty(host, call, self, call.word == 8 ? 401 : 402);
        return;
    case 10:
        call.result = blendModeResult(host, *node);
        return;
    case 11:
        if (first)
            setBlendMode(host, self, *first);
        return;
    default:
        return;
    }
}

void LegacyVideo::dispatch(LegacyNativeCall& call)
{
    LegacyNativeHost& host = nativeHost(call);
    ScriptObject* self = call.thisObject;
    if (call.word == 0) {
        if (!call.construct || !self || !self->isPlainObject() || !nodeOf(self, display::SCharacter::Video))
            return;
        self->setKind(ScriptObject::kVideo);
        static const char* const kNames[] = {"width", "height", "smoothing", "deblocking"};
        host.defineNativeAccessorList(self->proto(), kNames, std::size(kNames), 32, &LegacyVideo::dispatch);
        self->reportAccessors();
        return;
    }
    display::SObject* node = videoNode(self);
    display::SCharacter::VideoFields* fields = videoFields(node);
    if (!fields)
        return;
    const ScriptAtom* first = argument(call, 0);
    const display::SRECT& frame = node->character->bounds;
    switch (call.word) {
    case 1:
        attachVideoSource(host, self, first);
        return;
    case 2:
        // A camera's picture stays attached: its next frame shows again.
        if (LegacyCamera* camera = attachedCamera(self)) {
            camera->clearPicture(node);
            return;
        }
        node->makeAuxOwn().attachedVideo.reset();
        node->modified(display::SObject::Changed);
        return;
    case 32:
    case 34:
        call.result = host.number(videoExtent(self, frame, call.word == 32));
        return;
    case 36:
        call.result = ScriptAtom::makeBool((fields->flags & kSmoothingBit) != 0);
        return;
    case 37:
        if (first && !host.toBooleanValue(*first) && (fields = videoFields(videoNode(self))))
            fields->flags &= static_cast<std::uint8_t>(~kSmoothingBit);
        return;
    case 38:
        call.result = host.number((fields->flags & kDeblockingMask) >> 1);
        return;
    case 39: {
        if (!first)
            return;
        const double level = host.toNumber(*first, true);
        const int stored = std::isnan(level) ? 0 : static_cast<int>(std::clamp(std::trunc(level), 0.0, 7.0));
        if ((fields = videoFields(videoNode(self))))
            fields->flags = static_cast<std::uint8_t>((fields->flags & ~kDeblockingMask) | (stored << 1));
        return;
    }
    default:
        return;
    }
}

void LegacyRedrawRegions::dispatch(LegacyNativeCall& call)
{
    LegacyNativeHost& host = nativeHost(call);
    LegacyDisplayHost& display = host.displayHost();
    if (call.word != 1 || call.argumentCount < 1 || !display.debuggingEnabled())
        return;
    const bool on = host.toBooleanValue(call.arguments[0]);
    const uint32_t colour = call.argumentCount > 1 ? static_cast<uint32_t>(legacyNumberToInteger(host.toNumber(call.arguments[1], true)))
                                                   : 0xFFFF0000u;
    display.showRedrawRegions(on, colour | 0xFF000000u);
}

void LegacyIme::dispatch(LegacyNativeCall& call)
{
    LegacyNativeHost& host = nativeHost(call);
    LegacyDisplayHost& display = host.displayHost();
    LegacyInputMethod* editor = display.inputMethod();
    const ScriptAtom* first = argument(call, 0);
    const bool textArgument = first && (first->resolved().kind() == ScriptAtom::kString || first->resolved().kind() == ScriptAtom::kName);
    if (call.word == 2) {
        call.result = host.string(editor ? editor->conversionMode().c_str() : "UNKNOWN");
        return;
    }
    if (call.word > 5)
        return;
    bool answer = false;
    if (editor) {
        switch (call.word) {
        case 0:
            answer = editor->isTextInputActive();
            break;
        case 1:
            if (first && first->resolved().kind() == ScriptAtom::kBoolean)
                answer = editor->setTextInputActive(first->resolved().booleanValue());
            break;
        case 3:
            if (textArgument)
                answer = editor->setConversionMode(host.toText(*first));
            break;
        case 4:
            if (textArgument && display.hasTextInputTarget())
                answer = editor->setComposition(host.toText(*first));
            break;
        case 5:
            answer = editor->convertComposition();
            break;
        default:
            break;
        }
    }
    call.result = ScriptAtom::makeBool(answer);
}

void LegacyViewQuery::dispatch(LegacyNativeCall& call)
{
    if (call.word == 0 && nativeHost(call).displayHost().callerViewHasInputClient())
        call.result = ScriptAtom::makeBool(false);
}

}  // namespace legacy
