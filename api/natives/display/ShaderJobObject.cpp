#include "api/natives/display/ShaderJobObject.h"

#include "api/natives/display/BitmapDataObject.h"
#include "api/natives/display/ShaderDataObject.h"
#include "api/natives/display/ShaderJobManager.h"
#include "api/natives/display/ShaderObject.h"

#include "gc/GC.h"
#include "gc/RCObject.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerToplevel.h"
#include "player/core/script/ScriptApiServices.h"
#include "render/soft/bitmapdata/PlayerBitmapData.h"
#include "render/soft/shader/ShaderProgramData.h"
#include "vm/bytes/ByteArrayObject.h"
#include "vm/bytes/DataIOBase.h"
#include "vm/core/AtomBarriers.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/DoubleVectorObject.h"
#include "vm/types/Toplevel.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace api {

namespace {

constexpr int32_t kNoJobMemory = 1000;
constexpr int32_t kUnusableTarget = 2004;
constexpr int32_t kNoProgram = 2171;
constexpr int32_t kJobStarted = 2172;
constexpr int32_t kMaxJobSide = 8191;

BitmapDataObject* bitmapDataOf(player::PlayerToplevel* toplevel, vm::Atom value)
{
    if (vm::atomIsNullOrUndefined(value) || !toplevel->atomIsType(value, toplevel->playerClassTraits(BitmapDataObject::kClassId)))
        return nullptr;
    return static_cast<BitmapDataObject*>(vm::atomPointer(value));
}

} // namespace

ShaderJobObject::ShaderJobObject(vm::VTable* vtable, vm::VMObject* delegate) : EventDispatcherObject(vtable, delegate) {}

ShaderJobObject::~ShaderJobObject()
{
    gc::RCObject::clearSlot(&shader_);
    vm::atomClearRC(&target_);
}

void ShaderJobObject::setShader(vm::VMObject* shader)
{
    gc::GC::writeBarrierRC(collector(), this, &shader_, shader);
}

void ShaderJobObject::setTarget(vm::Atom target)
{
    vm::atomWriteBarrierRC(collector(), this, &target_, target);
}

void ShaderJobObject::start(bool waitForCompletion)
{
    auto* toplevel = static_cast<player::PlayerToplevel*>(this->toplevel());
    if (started_)
        toplevel->throwArgumentError(kJobStarted);
    toplevel->checkNullArgument(shader_, "shader");
    auto* data = static_cast<ShaderDataObject*>(static_cast<ShaderObject*>(shader_)->data());
    if (!data)
        toplevel->throwArgumentError(kNoProgram);
    if (vm::atomIsNullOrUndefined(target_))
        toplevel->checkNullArgument(nullptr, "target");

    auto work = std::make_shared<ShaderJobWork>();
    work->width = width_;
    work->height = height_;
    // Without a program (this player compiles no byte code) the job has nothing to run.
    const bool fast = static_cast<ShaderObject*>(shader_)->fast();
    auto programOf = [&] {
        std::shared_ptr<const render::ShaderProgramData> program = data->program(0, fast);
        if (!program)
            toplevel->throwArgumentError(kNoProgram);
        return program;
    };
    if (BitmapDataObject* bitmapData = bitmapDataOf(toplevel, target_)) {
        render::PlayerBitmapData* bitmap = bitmapData->bitmap();
        if (!bitmap || !bitmap->isValid())
            toplevel->throwArgumentError(kUnusableTarget);
        bitmap->makeWritable();
        if (!bitmap->surface() || bitmap->stride() == 0)
            toplevel->throwArgumentError(kUnusableTarget);
        work->width = bitmap->width();
        work->height = bitmap->height();
        work->stride = work->width * 4;
        work->target = ShaderJobWork::Bitmap;
        work->program = programOf();
    } else {
        const bool bytes = toplevel->atomIsType(target_, toplevel->getClass(vm::kClassByteArray)->instanceTraits());
        if (!bytes && !toplevel->atomIsType(target_, toplevel->getClass(vm::kClassVectorDouble)->instanceTraits()))
            toplevel->throwArgumentError(kUnusableTarget);
        if (work->width < 1 || work->height < 1)
            toplevel->throwArgumentError(kUnusableTarget);
        work->program = programOf();
        work->channels = work->program->outputChannels;
        work->stride = int32_t((int64_t(work->channels) * work->width * 4 + 15) & ~int64_t(15));
        work->target = bytes ? ShaderJobWork::Bytes : ShaderJobWork::Numbers;
    }
    if (work->width < 1 || work->height < 1 || work->width > kMaxJobSide || work->height > kMaxJobSide || work->stride < 1)
        toplevel->throwError(vm::kClassError, kNoJobMemory);
    work->output.reset(new (std::nothrow) uint8_t[std::size_t(work->height) * std::size_t(work->stride) + 64]());
    if (!work->output)
        toplevel->throwError(vm::kClassError, kNoJobMemory);

    work_ = std::move(work);
    started_ = true;
    ShaderJobManager* manager = static_cast<player::PlayerQvmCore*>(core())->api().shaderJobs();
    if (!manager) {
        // Services without workers of their own: the job runs here and now.
        ShaderJobManager alone(collector(), 1);
        alone.enqueue(this);
        alone.waitAll();
        return;
    }
    manager->enqueue(this);
    if (waitForCompletion)
        manager->waitAll();
}

void ShaderJobObject::cancel()
{
    if (work_)
        work_->cancelled = true;
}

double ShaderJobObject::progress() const
{
    return rowsCompleted_ > 0 && work_ ? double(rowsCompleted_) / work_->height : 0.0;
}

void ShaderJobObject::finish(bool dispatch)
{
    if (!work_)
        return;
    ShaderJobWork& work = *work_;
    rowsCompleted_ = work.height;
    if (work.cancelled) {
        work.output.reset();
        return;
    }
    auto* toplevel = static_cast<player::PlayerToplevel*>(this->toplevel());
    const uint8_t* output = work.output.get();
    vm::VMObject* target = vm::atomIsNullOrUndefined(target_) ? nullptr : static_cast<vm::VMObject*>(vm::atomPointer(target_));
    vm::VMObject* bitmapTarget = nullptr;
    vm::VMObject* bytesTarget = nullptr;
    vm::VMObject* numbersTarget = nullptr;
    switch (work.target) {
    case ShaderJobWork::Bitmap: {
        auto* bitmapData = bitmapDataOf(toplevel, target_);
        render::PlayerBitmapData* bitmap = bitmapData ? bitmapData->bitmap() : nullptr;
        if (!bitmap || !bitmap->isValid()) {
            work.output.reset();
            return;
        }
        bitmap->makeWritable();
        const int32_t rows = std::min(work.height, bitmap->height());
        const std::size_t rowBytes = std::size_t(std::min(work.width, bitmap->width())) * 4;
        for (int32_t y = 0; y < rows; ++y)
            std::memcpy(bitmap->pixelRow(y), output + std::size_t(y) * std::size_t(work.stride), rowBytes);
        bitmapData->announce(display::SRECT {0, bitmap->width(), 0, bitmap->height()});
        bitmapTarget = target;
        break;
    }
    case ShaderJobWork::Bytes: {
        auto* array = static_cast<vm::ByteArrayObject*>(target);
        const std::size_t rowFloats = std::size_t(work.channels) * std::size_t(work.width);
        array->set_length(uint32_t(rowFloats * 4 * std::size_t(work.height)));
        vm::ByteArray& bytes = array->bytes();
        bytes.setPosition(0);
        uint8_t* out = bytes.writableData();
        const bool swap = bytes.endian == vm::DataIOBase::kBigEndian;
        for (int32_t y = 0; y < work.height; ++y) {
            const uint8_t* row = output + std::size_t(y) * std::size_t(work.stride & ~3);
            uint8_t* to = out + std::size_t(y) * rowFloats * 4;
            std::memcpy(to, row, rowFloats * 4);
            if (swap)
                for (std::size_t i = 0; i < rowFloats * 4; i += 4) {
                    std::swap(to[i], to[i + 3]);
                    std::swap(to[i + 1], to[i + 2]);
                }
        }
        bytesTarget = target;
        break;
    }
    case ShaderJobWork::Numbers: {
        auto* vector = static_cast<vm::DoubleVectorObject*>(target);
        const std::size_t rowFloats = std::size_t(work.channels) * std::size_t(work.width);
        vector->resize(uint32_t(rowFloats * std::size_t(work.height)));
        for (int32_t y = 0; y < work.height; ++y)
            for (std::size_t i = 0; i < rowFloats; ++i) {
                float value;
                std::memcpy(&value, output + std::size_t(y) * std::size_t(work.stride) + i * 4, 4);
                vector->set(uint32_t(std::size_t(y) * rowFloats + i), value);
            }
        numbersTarget = target;
        break;
    }
    }
    work.output.reset();
    if (dispatch)
        dispatchShaderEvent(bitmapTarget, bytesTarget, numbersTarget);
}

} // namespace api
