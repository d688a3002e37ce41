#include "platform/ios/base/BitmapDecodeWorker.h"

#include "platform/ios/base/AsyncJob.h"
#include "platform/ios/base/AsyncJobWorker.h"
#include "player/core/CorePlayer.h"

#include <memory>

namespace platform {

namespace {

// One bitmap decode as a worker job; the worker deletes it after completing or cancelling it.
class DecodeJob final : public AsyncJob
{
public:
    explicit DecodeJob(display::BackgroundDecodeJob* job) : job_(job) {}

    void run(JobContext&) override { job_->run(); }
    void complete(player::CorePlayer*) override { job_->complete(); }
    void cancel() override { job_->cancel(); }

private:
    std::unique_ptr<display::BackgroundDecodeJob> job_;
};

} // namespace

void BitmapDecodeWorker::enqueue(display::BackgroundDecodeJob* job)
{
    AsyncJobWorker::sharedFor(player_).enqueue(new DecodeJob(job));
}

} // namespace platform
