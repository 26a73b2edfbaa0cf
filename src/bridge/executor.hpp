// Runs calls in the order they arrive: every command but a worker-lane one goes
// through one serial queue, so file operations never overlap.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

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

 private:
  void loop();

  const Host& host_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace tavlo
