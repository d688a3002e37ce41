#include "codecs/LocalJobPool.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace codecs {

namespace {

enum class WorkerState { Idle, Reserved, Running, Done };

struct Worker {
  WorkerState state = WorkerState::Idle;
  JobPool::JobBody body = nullptr;
  void* data = nullptr;
  std::thread thread;
};

}  // namespace

struct LocalJobPool::State {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Worker> workers;
  bool stopping = false;
  int jobsRun = 0;
};

LocalJobPool::LocalJobPool(int threadCount) : state_(std::make_unique<State>()) {
  state_->workers.resize(threadCount > 0 ? static_cast<std::size_t>(threadCount) : 0);
  for (std::size_t i = 0; i < state_->workers.size(); ++i) {
    state_->workers[i].thread = std::thread([this, i] {
      State& s = *state_;
      std::unique_lock<std::mutex> lock(s.mutex);
      for (;;) {
        s.changed.wait(lock, [&] { return s.stopping || s.workers[i].state == WorkerState::Running; });
        if (s.stopping)
          return;
        Worker& w = s.workers[i];
        lock.unlock();
        w.body(w.data);
        lock.lock();
        w.state = WorkerState::Done;
        ++s.jobsRun;
        s.changed.notify_all();
      }
    });
  }
}

LocalJobPool::~LocalJobPool() {
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->stopping = true;
  }
  state_->changed.notify_all();
  for (Worker& w : state_->workers)
    w.thread.join();
}

int LocalJobPool::reserveThreads(int n, int* threads, bool keepShare) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  int considered = static_cast<int>(state_->workers.size()) - (keepShare ? 0 : 1);
  int found = 0;
  for (int i = 0; i < considered && found < n; ++i) {
    Worker& w = state_->workers[static_cast<std::size_t>(i)];
    if (w.state != WorkerState::Idle)
      continue;
    if (threads) {
      w.state = WorkerState::Reserved;
      threads[found] = i;
    }
    ++found;
  }
  return found;
}

void LocalJobPool::startJob(int thread, JobBody body, void* data) {
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    Worker& w = state_->workers[static_cast<std::size_t>(thread)];
    w.body = body;
    w.data = data;
    w.state = WorkerState::Running;
  }
  state_->changed.notify_all();
}

void LocalJobPool::waitDone(int thread) {
  std::unique_lock<std::mutex> lock(state_->mutex);
  Worker& w = state_->workers[static_cast<std::size_t>(thread)];
  state_->changed.wait(lock, [&] { return w.state != WorkerState::Running; });
  w.state = WorkerState::Idle;
}

int LocalJobPool::threadCount() const {
  return static_cast<int>(state_->workers.size());
}

int LocalJobPool::jobsRun() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->jobsRun;
}

}  // namespace codecs
