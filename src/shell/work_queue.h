#pragma once
// One worker thread running posted jobs strictly in order, and a way back to the
// GTK main thread for their answers.
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace tavlio::shell {

class WorkQueue {
 public:
  explicit WorkQueue(std::string name);
  ~WorkQueue();
  WorkQueue(const WorkQueue&) = delete;
  WorkQueue& operator=(const WorkQueue&) = delete;

  void post(std::function<void()> job);

 private:
  void loop();
  std::string name_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::thread thread_;
};

// Runs `fn` on the GTK main thread, soon; safe to call from any thread.
void run_on_main(std::function<void()> fn);

// Runs `fn` on the GTK main thread and waits for its result. Only from a worker:
// called on the main thread itself it would wait forever.
template <typename T>
T run_on_main_and_wait(std::function<T()> fn) {
  auto done = std::make_shared<std::promise<T>>();
  run_on_main([fn = std::move(fn), done] { done->set_value(fn()); });
  return done->get_future().get();
}

}  // namespace tavlio::shell
