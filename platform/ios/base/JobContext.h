#pragma once

#include <memory>

namespace platform {

class AsyncJobWorker;
class PlatformFile;

// What one worker thread hands to every job it runs; lives as long as the thread's loop.
class JobContext
{
public:
    explicit JobContext(AsyncJobWorker& worker);
    ~JobContext();
    JobContext(const JobContext&) = delete;
    JobContext& operator=(const JobContext&) = delete;

    AsyncJobWorker& worker() const { return worker_; }
    // Made on the first request; every later job on this thread gets the same one.
    PlatformFile& getFile();

private:
    AsyncJobWorker& worker_;
    std::unique_ptr<PlatformFile> file_;
};

} // namespace platform
