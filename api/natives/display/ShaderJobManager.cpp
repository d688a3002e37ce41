#include "api/natives/display/ShaderJobManager.h"

#include "api/natives/display/ShaderJobObject.h"

#include "gc/GCRoot.h"
#include "render/soft/shader/ShaderInterpreter.h"
#include "render/soft/shader/ShaderProgramData.h"

#include <algorithm>
#include <system_error>

namespace api {

using render::ShaderInterpreter;

ShaderJobManager::ShaderJobManager(gc::GC* collector, int32_t workers)
    : workers_(std::clamp(workers, 1, maxWorkers))
    , fullMask_((1u << workers_) - 1)
    , jobs_(collector)
    , jobsRoot_(std::make_unique<gc::GCRoot>(collector, &jobs_, sizeof jobs_))
{
}

ShaderJobManager::~ShaderJobManager()
{
    shutdown();
}

int32_t ShaderJobManager::defaultWorkerCount()
{
    return std::clamp(int32_t(std::thread::hardware_concurrency()), 1, maxWorkers);
}

std::pair<int32_t, int32_t> ShaderJobManager::band(int32_t height, int32_t workers, int32_t index)
{
    return {int32_t(int64_t(height) * index / workers), int32_t(int64_t(height) * (index + 1) / workers)};
}

void ShaderJobManager::enqueue(ShaderJobObject* job)
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        jobs_.add(job);
        work_.push_back(job->work());
    }
    startWorkers();
}

void ShaderJobManager::startWorkers()
{
    std::unique_lock<std::mutex> hold(lock_);
    try {
        while (int32_t(threads_.size()) < workers_)
            threads_.emplace_back(&ShaderJobManager::workerMain, this, int32_t(threads_.size()));
    } catch (const std::system_error&) {
        // Without threads of their own, the bands of the missing workers run here.
        const int32_t running = int32_t(threads_.size());
        for (const std::shared_ptr<ShaderJobWork>& work : work_)
            for (int32_t index = running; index < workers_; ++index) {
                const uint32_t bit = 1u << index;
                if (work->doneMask & bit)
                    continue;
                const auto [first, end] = band(work->height, workers_, index);
                if (end > first && !work->cancelled)
                    runBand(*work, first, end);
                work->doneMask |= bit;
            }
    }
    hold.unlock();
    wake_.notify_all();
}

std::shared_ptr<ShaderJobWork> ShaderJobManager::nextJobForWorker(uint32_t bit) const
{
    for (const std::shared_ptr<ShaderJobWork>& work : work_)
        if (!(work->doneMask & bit))
            return work;
    return nullptr;
}

void ShaderJobManager::workerMain(int32_t index)
{
    const uint32_t bit = 1u << index;
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        wake_.wait(hold, [&] { return stopping_ || nextJobForWorker(bit); });
        if (stopping_)
            return;
        const std::shared_ptr<ShaderJobWork> work = nextJobForWorker(bit);
        hold.unlock();
        const auto [first, end] = band(work->height, workers_, index);
        if (end > first && !work->cancelled)
            runBand(*work, first, end);
        hold.lock();
        work->doneMask |= bit;
        done_.notify_all();
    }
}

void ShaderJobManager::runBand(ShaderJobWork& work, int32_t first, int32_t end)
{
    const render::ShaderProgramData& program = *work.program;
    ShaderInterpreter* set =
        ShaderInterpreter::createSet(program.code.data(), int32_t(program.code.size()), program.descriptors, false);
    if (!set)
        return;
    const bool bitmap = work.target == ShaderJobWork::Bitmap;
    const int32_t pixelBytes = bitmap ? 4 : work.channels * 4;
    const int32_t format = bitmap ? work.stride << 8 | 0x40 : work.stride << 8 | (work.channels << 4 & 0xF0) | 2;
    auto runPart = [&](int32_t x, int32_t count, int32_t lanes) {
        render::ShaderImageDescriptor& out = set->descriptors[0];
        out.width = int16_t(work.width);
        out.height = int16_t(work.height);
        out.format = format;
        out.data = work.output.get() + std::ptrdiff_t(first) * work.stride + std::ptrdiff_t(x) * pixelBytes;
        // Every slot steps over pixel centres of the output, whichever slot the program reads them from.
        for (render::ShaderInputState& input : set->inputs) {
            input.dx = 1;
            input.dy = 0;
            input.rowDx = 0;
            input.rowDy = 1;
            for (int32_t lane = 0; lane < 4; ++lane) {
                input.x[lane] = input.rowX[lane] = float(x + lane) + 0.5f;
                input.y[lane] = input.rowY[lane] = float(first) + 0.5f;
            }
        }
        set->run(count, end - first, lanes);
    };
    ShaderInterpreter::inBatchesOfFour(work.width, runPart);
    ShaderInterpreter::destroySet(set);
}

void ShaderJobManager::poll()
{
    for (;;) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (work_.empty() || work_.front()->doneMask != fullMask_)
                return;
        }
        finishCurrentJob(true);
    }
}

void ShaderJobManager::waitAll()
{
    {
        std::unique_lock<std::mutex> hold(lock_);
        done_.wait(hold, [&] {
            return std::all_of(work_.begin(), work_.end(),
                               [&](const std::shared_ptr<ShaderJobWork>& work) { return work->doneMask == fullMask_; });
        });
    }
    while (!jobs_.isEmpty())
        finishCurrentJob(false);
}

// The job leaves the queue before it is finished: a listener of its event may start other jobs.
void ShaderJobManager::finishCurrentJob(bool dispatch)
{
    ShaderJobObject* job = nullptr;
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (jobs_.isEmpty())
            return;
        job = static_cast<ShaderJobObject*>(jobs_.get(0));
        work_.erase(work_.begin());
    }
    // The stack keeps it alive once it leaves the rooted queue.
    jobs_.removeAt(0);
    job->finish(dispatch);
}

void ShaderJobManager::shutdown()
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
        work_.clear();
    }
    wake_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
    threads_.clear();
    jobs_.clear();
}

} // namespace api
