#pragma once

#include "api/natives/events/EventDispatcherObject.h"

#include <cstdint>
#include <memory>

namespace api {

struct ShaderJobWork;

// The native half of a ShaderJob: the shader, the target it writes and the size of the work; once
// started, the work the player's ShaderJobManager computes.
class ShaderJobObject : public EventDispatcherObject {
public:
    ShaderJobObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~ShaderJobObject() override;

    vm::VMObject* shader() const { return shader_; }
    void setShader(vm::VMObject* shader);
    vm::Atom target() const { return target_; }
    void setTarget(vm::Atom target);
    int32_t width() const { return width_; }
    void setWidth(int32_t width) { width_ = width; }
    int32_t height() const { return height_; }
    void setHeight(int32_t height) { height_ = height; }

    // Checks the shader and the target, then queues the job: ArgumentError 2172 once started, 2171 for
    // a shader without a program, 2004 for another target or a number target without a size; TypeError
    // 2007 for no shader or target; Error 1000 for an output above 8191 pixels a side or out of memory.
    // Waiting for completion finishes every queued job, this one included, before returning, without events.
    void start(bool waitForCompletion);
    // The job finishes without output or event.
    void cancel();
    // 1 once finished, else 0.
    double progress() const;

    const std::shared_ptr<ShaderJobWork>& work() const { return work_; }
    // The manager's last step: the output goes to the target, announced by "complete" when dispatch.
    void finish(bool dispatch);

private:
    vm::VMObject* shader_ = nullptr;
    vm::Atom target_ = vm::kNullObjectAtom;
    int32_t width_ = 0;
    int32_t height_ = 0;
    bool started_ = false;
    int32_t rowsCompleted_ = 0;
    std::shared_ptr<ShaderJobWork> work_;
};

} // namespace api
