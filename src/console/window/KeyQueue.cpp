/*
 * Passes keys from the thread that pushes them to the one that waits, under a single mutex.
 * Blocked callers sleep on a condition variable, while the descriptor of ready_ follows the same
 * state for callers that poll files. Closing is final and wakes every waiter.
 */
#include "console/window/KeyQueue.hpp"

#include "console/ConsoleFailure.hpp"

namespace orx {

void KeyQueue::push(Key key) {
  const std::lock_guard lock(mutex_);
  // Only the step from empty to one key raises the signal; it stays raised until the last key is
  // taken.
  if (keys_.empty()) ready_.raise();
  keys_.push_back(key);
  changed_.notify_all();
}

void KeyQueue::close() {
  const std::lock_guard lock(mutex_);
  if (closed_) return;
  closed_ = true;
  if (keys_.empty()) ready_.raise();
  changed_.notify_all();
}

bool KeyQueue::closed() const {
  const std::lock_guard lock(mutex_);
  return closed_;
}

Key KeyQueue::wait() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !keys_.empty() || closed_; });
  // Closing wins over keys still queued, which are then not delivered.
  if (closed_) throw ProgramEnded{true};
  return takeFirst();
}

std::optional<Key> KeyQueue::poll(std::chrono::milliseconds idle) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, idle, [this] { return !keys_.empty() || closed_; });
  if (closed_) throw ProgramEnded{true};
  if (keys_.empty()) return std::nullopt;
  return takeFirst();
}

std::optional<Key> KeyQueue::waitFor(Nanoseconds timeout) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, timeout, [this] { return !keys_.empty() || closed_ || woken_; });
  // Cleared however the wait ended, so a wake() sent before the call ends it at once but does not
  // carry over to the next.
  woken_ = false;
  if (closed_) throw ProgramEnded{true};
  if (keys_.empty()) return std::nullopt;
  return takeFirst();
}

void KeyQueue::wake() {
  const std::lock_guard lock(mutex_);
  woken_ = true;
  changed_.notify_all();
}

Key KeyQueue::takeFirst() {
  const Key key = keys_.front();
  keys_.pop_front();
  if (keys_.empty()) ready_.clear();
  return key;
}

void KeyQueue::discard() {
  const std::lock_guard lock(mutex_);
  keys_.clear();
  // A closed queue stays readable, so a poller still learns of the closing.
  if (!closed_) ready_.clear();
}

}  // namespace orx
