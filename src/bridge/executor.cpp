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
    call.exclusive = [this](const std::function<void()>& step) { run_serial(step); };
    return std::async(std::launch::async, [this, c = std::move(call)] { return dispatch(host_, c); });
  }
  auto promise = std::make_shared<std::promise<Outcome>>();
  auto fut = promise->get_future();
  enqueue([this, c = std::move(call), promise] { promise->set_value(run(c)); });
  return fut;
}

void Executor::submit(Call call, std::function<void(Outcome)> done) {
  const Command* cmd = find_command(call.command);
  if (cmd && cmd->lane == Lane::Worker) {
    call.exclusive = [this](const std::function<void()>& step) { run_serial(step); };
    std::lock_guard lock(background_mu_);
    // Those that have ended are let go; the others are waited for when the executor goes.
    std::erase_if(background_, [](const std::future<void>& f) { return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    background_.push_back(std::async(std::launch::async, [this, c = std::move(call), done = std::move(done)] { done(dispatch(host_, c)); }));
    return;
  }
  enqueue([this, c = std::move(call), done = std::move(done)] { done(run(c)); });
}

Outcome Executor::run(const Call& call) {
  const Command* cmd = find_command(call.command);
  if (!cmd || cmd->lane != Lane::Writes || !host_.own_changes) return dispatch(host_, call);
  Outcome out = Outcome::fail("not run");
  host_.own_changes([&] { out = dispatch(host_, call); });
  return out;
}

void Executor::enqueue(std::function<void()> job) {
  {
    std::lock_guard lock(mu_);
    queue_.emplace_back(std::move(job));
  }
  cv_.notify_one();
}

void Executor::run_serial(const std::function<void()>& worker_step) {
  // A worker's steps on the queue are those that change the notes (a sync's
  // commits, rebases and merges): the host's own changes too.
  std::function<void()> step = worker_step;
  if (host_.own_changes) step = [this, &worker_step] { host_.own_changes(worker_step); };
  std::packaged_task<void()> task(step);
  auto done = task.get_future();
  bool queued = false;
  {
    std::lock_guard lock(mu_);
    // Waiting on the queue from its own thread, or after it ended, would never return.
    if (!stopped_ && std::this_thread::get_id() != thread_.get_id()) {
      queue_.emplace_back([&task] { task(); });
      queued = true;
    }
  }
  if (queued) {
    cv_.notify_one();
  } else {
    task();
  }
  done.get();
}

void Executor::loop() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mu_);
      cv_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) {
        stopped_ = true;
        return;
      }
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    job();
  }
}

}  // namespace tavlo
