#pragma once

#include <functional>
#include <thread>

namespace orx {

// Lets something beside the flow have its last words when a signal from outside ends the program
// (show control tells the end of the run and goes offline): the signal's handler hands the signal to
// a thread of its own and waits for it a moment, at most `longestWait`. One at a time.
class LastWords {
 public:
  static constexpr int longestWaitMilliseconds = 1500;

  // `say` runs on that thread, never in the handler.
  explicit LastWords(std::function<void(int signalNumber)> say);
  ~LastWords();
  LastWords(const LastWords&) = delete;
  LastWords& operator=(const LastWords&) = delete;

 private:
  std::function<void(int)> say_;
  int signalRead_ = -1;
  int signalWrite_ = -1;
  int doneRead_ = -1;
  int doneWrite_ = -1;
  std::thread thread_;
};

// For the handlers of the signals that end the program: hands the signal to the LastWords in force
// and waits for them, or returns at once when there are none. Safe in a signal handler.
void sayLastWords(int signalNumber);

}  // namespace orx
