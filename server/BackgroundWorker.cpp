#include "BackgroundWorker.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace chatserver {

namespace {

// Under load the loop's thread should win the processor: hashing can wait, chat cannot. The lowest
// priority: on a machine busy with chat, a guessed password must not take a processor from the talk.
void LowerThisThreadsPriority() {
  const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
  ::setpriority(PRIO_PROCESS, tid, 19);  // failing leaves the default priority, which still works
}

}  // namespace

TBackgroundWorker::TBackgroundWorker(asio::any_io_executor loop)
    : FLoop(std::move(loop)), FAlive(std::make_shared<bool>(true)), FThread([this] { Run(); }) {}

TBackgroundWorker::~TBackgroundWorker() { Stop(); }

void TBackgroundWorker::Post(TJob job) {
  {
    std::lock_guard<std::mutex> lock(FMutex);
    if (FStopping) return;
    FJobs.push_back(std::move(job));
  }
  FWake.notify_one();
}

void TBackgroundWorker::Stop() {
  {
    std::lock_guard<std::mutex> lock(FMutex);
    FStopping = true;
    FJobs.clear();
  }
  FWake.notify_one();
  if (FThread.joinable()) FThread.join();
  FAlive.reset();
}

void TBackgroundWorker::Run() {
  LowerThisThreadsPriority();
  const std::weak_ptr<bool> alive = FAlive;
  for (;;) {
    TJob job;
    {
      std::unique_lock<std::mutex> lock(FMutex);
      FWake.wait(lock, [this] { return FStopping || !FJobs.empty(); });
      if (FStopping) return;
      job = std::move(FJobs.front());
      FJobs.pop_front();
    }
    std::function<void()> step;
    try {
      step = job();
    } catch (...) {
      // The failure belongs to whoever posted the job: it surfaces on the loop's thread.
      step = [error = std::current_exception()] { std::rethrow_exception(error); };
    }
    if (!step) continue;
    asio::post(FLoop, [alive, step = std::move(step)] {
      if (alive.lock()) step();
    });
  }
}

}  // namespace chatserver
