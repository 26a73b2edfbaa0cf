// Runs calls in the order they arrive: every command but a worker-lane one goes
// through one serial queue, so file operations never overlap. A worker-lane
// call may send single steps through that queue too (Call::exclusive).
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "bridge/bridge.hpp"

namespace tavlo {

class Executor {
 public:
  explicit Executor(const Host& host);
  ~Executor();
  Executor(const Executor&) = delete;
  Executor& operator=(const Executor&) = delete;

  // Answers when the call has run; any thread may call. Worker-lane commands run
  // on a thread of their own and may overlap the serial queue.
  std::future<Outcome> submit(Call call);
  // The same, answering through `done` on the thread that ran the call; returns
  // at once (a worker-lane call runs on a thread of its own meanwhile).
  void submit(Call call, std::function<void(Outcome)> done);

 private:
  void loop();
  // Dispatches a serial call; a Writes-lane one through the host's own_changes.
  Outcome run(const Call& call);
  void enqueue(std::function<void()> job);
  // Runs `step` on the serial queue and waits for it (at once when the queue has stopped).
  void run_serial(const std::function<void()>& step);

  const Host& host_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  bool stopped_ = false;  // the loop has ended: nothing queued would run
  std::thread thread_;
  // Worker-lane calls answered through `done`, still running or not yet let go.
  std::mutex background_mu_;
  std::vector<std::future<void>> background_;
};

}  // namespace tavlo
