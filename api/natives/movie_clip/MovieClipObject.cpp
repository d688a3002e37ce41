#include "api/natives/movie_clip/MovieClipObject.h"

#include "api/natives/movie_clip/FrameLabelObject.h"

#include "display/DisplayList.h"
#include "display/SObject.h"
#include "display/SceneAndLabelData.h"
#include "display/ScriptPlayer.h"
#include "display/ScriptThread.h"
#include "display/PlayerServices.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerToplevel.h"

#include "gc/GC.h"
#include "vm/core/String.h"
#include "vm/core/Utf8Buffer.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/Toplevel.h"

#include <cmath>
#include <string>
#include <vector>

namespace api {

namespace {

// Pinned ids of the player API block (ClassIds.table).
constexpr int32_t kSceneClassId = 78;
constexpr int32_t kFrameLabelClassId = 410;

constexpr int32_t kTooFewArguments = 2001;
constexpr int32_t kSceneNotFound = 2108;
constexpr int32_t kLabelNotFound = 2109;
constexpr int tagEnd = 0;
constexpr int tagShowFrame = 1;
constexpr int tagFrameLabel = 43;

std::string utf8(vm::String* value)
{
    vm::Utf8Buffer buffer(value);
    return std::string(buffer.c_str(), size_t(buffer.length()));
}

// The labels of a timeline without a scene record, by walking its tags: frames count from 1.
std::vector<display::SceneAndLabelData::Label> walkLabels(display::ScriptThread& timeline)
{
    std::vector<display::SceneAndLabelData::Label> labels;
    display::SwfReader walker;
    walker.initFrom(timeline.reader(), timeline.firstFrameOffset(), -1);
    int32_t frame = 1;
    for (;;) {
        int32_t length = 0;
        const int code = walker.readTagHeader(timeline.bytesLoaded(), &length);
        if (code == display::SwfReader::tagIncomplete || code == tagEnd)
            return labels;
        if (code == display::SwfReader::tagMalformed || walker.error()) {
            timeline.player()->reportBadContent();
            return labels;
        }
        const int32_t end = walker.end();
        if (code == tagShowFrame) {
            ++frame;
        } else if (code == tagFrameLabel) {
            if (const char* name = walker.readStringFast())
                labels.push_back({frame, name});
        }
        walker.setPosition(end);
    }
}

} // namespace

MovieClipObject::MovieClipObject(vm::VTable* vtable, vm::VMObject* delegate) : DisplayObject(vtable, delegate)
{
    setFlags(flags() | kMovieClip);
}

MovieClipObject::~MovieClipObject()
{
    gc::RCObject::clearSlot(&frameScripts_);
}

MovieClipObject* MovieClipObject::ofNode(const display::SObject* node)
{
    DisplayObject* object = of(node);
    return object && (object->flags() & kMovieClip) ? static_cast<MovieClipObject*>(object) : nullptr;
}

display::ScriptThread* MovieClipObject::timeline() const
{
    return node() ? node()->timeline : nullptr;
}

const display::SceneAndLabelData* MovieClipObject::sceneRecord() const
{
    display::ScriptThread* thread = timeline();
    const display::SceneAndLabelData* record = thread ? thread->sceneAndLabelData() : nullptr;
    return record && !record->scenes.empty() ? record : nullptr;
}

int32_t MovieClipObject::currentIndex() const
{
    display::ScriptThread* thread = timeline();
    return thread ? std::max(thread->currentFrame(), 0) : 0;
}

MovieClipObject::SceneSpan MovieClipObject::currentSceneSpan() const
{
    SceneSpan span;
    const display::SceneAndLabelData* record = sceneRecord();
    if (!record) {
        span.frameCount = timeline() ? timeline()->frameCount() : 1;
        return span;
    }
    const int32_t current = currentIndex();
    for (size_t i = 0; i < record->scenes.size(); ++i) {
        if (record->scenes[i].frameOffset <= current) {
            span.start = record->scenes[i].frameOffset;
            span.frameCount = record->scenes[i].frameCount;
            span.index = int32_t(i);
        }
    }
    return span;
}

// --- playhead ---

void MovieClipObject::play()
{
    if (display::ScriptThread* thread = timeline())
        thread->play(false);
    isPlaying_ = true;
    startedByScript_ = true;
}

void MovieClipObject::stop()
{
    if (display::ScriptThread* thread = timeline())
        thread->stop();
    isPlaying_ = false;
}

void MovieClipObject::nextFrame()
{
    requestGoto(currentIndex() + 1, false);
}

void MovieClipObject::prevFrame()
{
    requestGoto(currentIndex() - 1, false);
}

void MovieClipObject::nextScene()
{
    const display::SceneAndLabelData* record = sceneRecord();
    int32_t target = 0;
    if (record) {
        const SceneSpan span = currentSceneSpan();
        const size_t next = size_t(span.index) + 1;
        target = next < record->scenes.size() ? record->scenes[next].frameOffset : span.start;
    }
    requestGoto(target, true);
}

void MovieClipObject::prevScene()
{
    const display::SceneAndLabelData* record = sceneRecord();
    int32_t target = 0;
    if (record) {
        const SceneSpan span = currentSceneSpan();
        target = record->scenes[size_t(std::max(span.index - 1, 0))].frameOffset;
    }
    requestGoto(target, true);
}

void MovieClipObject::gotoFrame(vm::Atom frame, vm::String* scene, bool play)
{
    requestGoto(resolveTarget(frame, scene), play);
    startedByScript_ = startedByScript_ || play;
}

int32_t MovieClipObject::resolveTarget(vm::Atom frame, vm::String* scene)
{
    const display::SceneAndLabelData* record = sceneRecord();
    SceneSpan span = currentSceneSpan();
    if (scene) {
        if (!record)
            toplevel()->throwArgumentError(kSceneNotFound, scene);
        const std::string name = utf8(scene);
        bool found = false;
        for (size_t i = 0; i < record->scenes.size() && !found; ++i) {
            if (record->scenes[i].name == name) {
                span = {record->scenes[i].frameOffset, record->scenes[i].frameCount, int32_t(i)};
                found = true;
            }
        }
        if (!found)
            toplevel()->throwArgumentError(kSceneNotFound, scene);
    }
    if (vm::atomIsInteger(frame))
        return span.start + int32_t(vm::atomIntegerValue(frame)) - 1;
    vm::String* label = core()->atomToString(frame);
    const double number = core()->atomToNumber(label->toAtom());
    if (!std::isnan(number))
        return span.start + int32_t(number) - 1;
    return findLabelTarget(label, span.start, record ? &span : nullptr);
}

int32_t MovieClipObject::findLabelTarget(vm::String* label, int32_t base, const SceneSpan* span)
{
    const std::string name = utf8(label);
    if (span) {
        const display::SceneAndLabelData* record = sceneRecord();
        for (const display::SceneAndLabelData::Label& entry : record->labels)
            if (entry.frame >= span->start && entry.frame < span->start + span->frameCount && entry.name == name)
                return entry.frame;
        toplevel()->throwArgumentError(kLabelNotFound, label, text(record->scenes[size_t(span->index)].name));
    }
    display::ScriptThread* thread = timeline();
    const int32_t found = thread ? thread->findLabel(name, base, true) : -1;
    if (found >= 0)
        return found;
    // Content from version 10 on checks its labels; older content lands on the first frame.
    if (thread && thread->movie() && thread->movie()->version() >= 10)
        toplevel()->throwArgumentError(kLabelNotFound, label);
    return 0;
}

void MovieClipObject::requestGoto(int32_t target, bool play)
{
    if (inFrameScripts_) {
        pendingFrame_ = target;
        pendingPlay_ = play;
        if (display::ScriptThread* thread = timeline())
            thread->stop();
        return;
    }
    seek(target, play);
    runPendingFrameWork();
}

void MovieClipObject::seek(int32_t target, bool play)
{
    display::ScriptThread* thread = timeline();
    if (thread) {
        thread->gotoFrame(std::min(target, thread->frameCount() - 1));
        if (play)
            thread->play(false);
    }
    isPlaying_ = play;
}

void MovieClipObject::runPendingFrameWork()
{
    display::ScriptThread* thread = timeline();
    if (thread && thread->movie() && thread->movie()->version() >= 10)
        playerCore()->executeQueued({});
}

// --- queries ---

int32_t MovieClipObject::get_currentFrame()
{
    return currentIndex() - currentSceneSpan().start + 1;
}

int32_t MovieClipObject::get_totalFrames()
{
    display::ScriptThread* thread = timeline();
    return thread ? thread->frameCount() : 1;
}

int32_t MovieClipObject::get_framesLoaded()
{
    display::ScriptThread* thread = timeline();
    if (!thread)
        return 1;
    display::ScriptPlayer* movie = thread->movie();
    if (movie && static_cast<display::ScriptThread*>(movie) == thread)
        return std::min(movie->lastLoadedFrame() + 1, thread->frameCount());
    return thread->frameCount();
}

bool MovieClipObject::get_isPlaying()
{
    return get_totalFrames() > 1 && isPlaying_;
}

vm::String* MovieClipObject::get_currentLabel()
{
    if (const display::SceneAndLabelData* record = sceneRecord()) {
        const int32_t current = currentIndex();
        const display::SceneAndLabelData::Label* last = nullptr;
        for (const display::SceneAndLabelData::Label& label : record->labels)
            if (label.frame <= current && (!last || label.frame >= last->frame))
                last = &label;
        return last ? text(last->name) : nullptr;
    }
    display::ScriptThread* thread = timeline();
    const std::string label = thread ? thread->currentLabel() : std::string();
    return label.empty() ? nullptr : text(label);
}

vm::String* MovieClipObject::get_currentFrameLabel()
{
    const int32_t current = currentIndex();
    if (const display::SceneAndLabelData* record = sceneRecord()) {
        for (const display::SceneAndLabelData::Label& label : record->labels)
            if (label.frame == current)
                return text(label.name);
        return nullptr;
    }
    display::ScriptThread* thread = timeline();
    std::string label;
    return thread && thread->labelOfFrame(current, label) ? text(label) : nullptr;
}

vm::VMObject* MovieClipObject::get_currentScene()
{
    return makeScene(currentSceneSpan().index);
}

vm::VMObject* MovieClipObject::get_scenes()
{
    auto* arrays = static_cast<vm::ArrayClass*>(toplevel()->getClass(vm::kClassArray));
    vm::ArrayObject* scenes = arrays->newArray();
    const display::SceneAndLabelData* record = sceneRecord();
    const int32_t count = record ? int32_t(record->scenes.size()) : 1;
    for (int32_t i = 0; i < count; ++i) {
        const vm::Atom scene = makeScene(i)->toAtom();
        scenes->push(&scene, 1);
    }
    return scenes;
}

vm::VMObject* MovieClipObject::makeScene(int32_t index)
{
    auto* arrays = static_cast<vm::ArrayClass*>(toplevel()->getClass(vm::kClassArray));
    vm::ArrayObject* labels = arrays->newArray();
    std::string name;
    int32_t frameCount = 0;
    if (const display::SceneAndLabelData* record = sceneRecord()) {
        const display::SceneAndLabelData::Scene& scene = record->scenes[size_t(index)];
        name = scene.name;
        frameCount = scene.frameCount;
        for (const display::SceneAndLabelData::Label& label : record->labels) {
            if (label.frame < scene.frameOffset || label.frame >= scene.frameOffset + scene.frameCount)
                continue;
            const vm::Atom value = makeFrameLabel(label.name, label.frame - scene.frameOffset + 1, scene.frameOffset)->toAtom();
            labels->push(&value, 1);
        }
    } else {
        frameCount = get_totalFrames();
        if (display::ScriptThread* thread = timeline()) {
            for (const display::SceneAndLabelData::Label& label : walkLabels(*thread)) {
                const vm::Atom value = makeFrameLabel(label.name, label.frame, 0)->toAtom();
                labels->push(&value, 1);
            }
        }
    }
    vm::ClassClosure* sceneClass = playerToplevel()->playerClass(kSceneClassId);
    vm::Atom argv[] = {sceneClass->toAtom(), text(name)->toAtom(), labels->toAtom(), core()->intToAtom(frameCount)};
    return static_cast<vm::VMObject*>(vm::atomPointer(sceneClass->construct(3, argv)));
}

vm::VMObject* MovieClipObject::makeFrameLabel(const std::string& name, int32_t frame, int32_t sceneStart)
{
    vm::ClassClosure* labelClass = playerToplevel()->playerClass(kFrameLabelClassId);
    vm::Atom argv[] = {labelClass->toAtom(), text(name)->toAtom(), core()->intToAtom(frame)};
    auto* label = static_cast<vm::VMObject*>(vm::atomPointer(labelClass->construct(2, argv)));
    static_cast<FrameLabelObject*>(label)->setSceneStart(sceneStart);
    static_cast<FrameLabelObject*>(label)->setClip(this);
    return label;
}

vm::String* MovieClipObject::text(const std::string& value)
{
    return core()->internStringUTF8(reinterpret_cast<const uint8_t*>(value.data()), int32_t(value.size()));
}

void MovieClipObject::set_enabled(bool enabled)
{
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    if (display::DisplayList* list = displayList())
        list->hitCacheValid = false;
}

// --- frame scripts ---

void MovieClipObject::addFrameScript(vm::Atom* values, int32_t count)
{
    if (count < 2 || count % 2 != 0)
        toplevel()->throwArgumentError(kTooFewArguments, core()->intToString(count), core()->intToString(count + 1));
    if (!frameScripts_) {
        auto* arrays = static_cast<vm::ArrayClass*>(toplevel()->getClass(vm::kClassArray));
        gc::GC::writeBarrierRC(collector(), this, &frameScripts_, arrays->newArray(2));
    }
    for (int32_t i = 0; i < count; i += 2) {
        const double index = core()->atomToNumber(values[i]);
        if (!(index >= 0) || index > double(INT32_MAX))
            continue;
        frameScripts_->setUintProperty(uint32_t(index), values[i + 1]);
    }
    if (hasCurrentFrameScript() && node())
        playerCore()->enqueueFrameScript(node());
}

bool MovieClipObject::hasFrameScript(int32_t frame)
{
    if (!frameScripts_ || frame < 0)
        return false;
    const vm::Atom script = frameScripts_->getUintProperty(uint32_t(frame));
    return vm::atomKind(script) == vm::kObjectTag && !vm::atomIsNull(script);
}

bool MovieClipObject::hasCurrentFrameScript()
{
    display::ScriptThread* thread = timeline();
    return thread && hasFrameScript(thread->currentFrame());
}

void MovieClipObject::runFrameScript()
{
    display::ScriptThread* thread = timeline();
    const int32_t frame = thread ? thread->currentFrame() : -1;
    if (frameScripts_ && frame >= 0) {
        const vm::Atom script = frameScripts_->getUintProperty(uint32_t(frame));
        auto* function = vm::atomKind(script) == vm::kObjectTag && !vm::atomIsNull(script)
                             ? static_cast<vm::VMObject*>(vm::atomPointer(script))
                             : nullptr;
        if (function && function->isFunction()) {
            // Cleared however the call ends, a terminated script's unwinding included.
            struct Running {
                bool& flag;
                ~Running() { flag = false; }
            } running {inFrameScripts_};
            inFrameScripts_ = true;
            vm::Atom argv[1] = {toAtom()};
            if (!callScript(function, 0, argv, nullptr, Uncatchable::rethrow)) {
                // A failing script leaves its clip stopped, the goto it asked for dropped.
                stop();
                pendingFrame_ = -1;
            }
        }
    }
    applyPendingGoto();
}

void MovieClipObject::applyPendingGoto()
{
    if (pendingFrame_ == -1)
        return;
    const int32_t target = pendingFrame_;
    pendingFrame_ = -1;
    seek(target, pendingPlay_);
    runPendingFrameWork();
}

} // namespace api
