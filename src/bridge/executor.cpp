#include "bridge/executor.hpp"

namespace tavlo {

Executor::Executor(const Host& host) : host_(host), thread_([this] { loop(); }) {}

Executor::~Executor() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  cv_.notify_all();
  thread_.join();
}

std::future<Outcome> Executor::submit(Call call) {
  const Command* cmd = find_command(call.command);
  if (cmd && cmd->lane == Lane::Worker) {
    return std::async(std::launch::async, [this, c = std::move(call)] { return dispatch(host_, c); });
  }
  auto task = std::make_shared<std::packaged_task<Outcome()>>(
      [this, c = std::move(call)] { return dispatch(host_, c); });
  auto fut = task->get_future();
  {
    std::lock_guard lock(mu_);
    queue_.emplace_back([task] { (*task)(); });
  }
  cv_.notify_one();
  return fut;
}

void Executor::loop() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mu_);
      cv_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    job();
  }
}

}  // namespace tavlo
