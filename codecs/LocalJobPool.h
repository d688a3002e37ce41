#pragma once

#include "codecs/JobPool.h"

#include <memory>

namespace codecs {

// A fixed set of worker threads behind the job pool interface.
class LocalJobPool final : public JobPool {
 public:
  explicit LocalJobPool(int threadCount);
  ~LocalJobPool() override;
  LocalJobPool(const LocalJobPool&) = delete;
  LocalJobPool& operator=(const LocalJobPool&) = delete;

  int reserveThreads(int n, int* threads, bool keepShare) override;
  void startJob(int thread, JobBody body, void* data) override;
  void waitDone(int thread) override;

  int threadCount() const;
  // Jobs that ran on the pool's threads since it started.
  int jobsRun() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace codecs
