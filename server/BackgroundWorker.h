// Slow work (hashing a password candidate) on a thread of its own, so the event loop goes on serving
// everybody else; each result comes back to the loop's thread. Jobs run one after another, at a
// lower scheduling priority than the loop.
#pragma once

#include <asio.hpp>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace chatserver {

class TBackgroundWorker {
public:
  // Runs on the worker thread and returns what is then to be done on the loop's thread.
  using TJob = std::function<std::function<void()>()>;

  explicit TBackgroundWorker(asio::any_io_executor loop);
  ~TBackgroundWorker();
  TBackgroundWorker(const TBackgroundWorker&) = delete;
  TBackgroundWorker& operator=(const TBackgroundWorker&) = delete;

  // From the loop's thread. What a job hands back is dropped when the worker has been stopped or
  // destroyed before it runs. A job that throws hands back a step that rethrows on the loop.
  void Post(TJob job);
  // Waits for the job in progress; jobs not yet started are dropped.
  void Stop();

private:
  void Run();

  asio::any_io_executor FLoop;
  std::shared_ptr<bool> FAlive;  // handed-back steps run only while this lives
  std::mutex FMutex;
  std::condition_variable FWake;
  std::deque<TJob> FJobs;
  bool FStopping = false;
  std::thread FThread;  // last: starts once everything it uses exists
};

}  // namespace chatserver
