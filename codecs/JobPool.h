#pragma once

namespace codecs {

// The background thread pool as the DXT compressor uses it: reserve idle threads, hand each a job,
// wait for them. The player's pool implements it.
class JobPool {
 public:
  using JobBody = void (*)(void* data);

  virtual ~JobPool() = default;

  // Counts (threads null) or reserves up to n idle threads and returns how many. Without keepShare the
  // pool considers one thread fewer, leaving that share to the caller.
  virtual int reserveThreads(int n, int* threads, bool keepShare) = 0;
  virtual void startJob(int thread, JobBody body, void* data) = 0;
  // Waits until the thread's job has finished and makes the thread available again.
  virtual void waitDone(int thread) = 0;
};

}  // namespace codecs
