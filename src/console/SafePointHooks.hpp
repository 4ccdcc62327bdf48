#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

#include "console/Platform.hpp"

namespace orx {

// Several hooks at the same safe points, asked in the order they were added. The run holds while
// any holds it, and a pause ends when any ends it; each is asked as often as the most eager wants.
class SafePointHooks : public SafePointHook {
 public:
  void add(SafePointHook& hook) { hooks_.push_back(&hook); }
  bool empty() const { return hooks_.empty(); }

  SafePointAnswer reached(SafePoint where) override {
    SafePointAnswer combined = SafePointAnswer::goOn;
    for (SafePointHook* hook : hooks_) {
      const SafePointAnswer answer = hook->reached(where);
      if (answer == SafePointAnswer::hold || (answer == SafePointAnswer::endPause && combined == SafePointAnswer::goOn)) {
        combined = answer;
      }
    }
    return combined;
  }
  Nanoseconds interval() const override {
    Nanoseconds shortest = std::chrono::seconds(1);
    for (const SafePointHook* hook : hooks_) shortest = std::min(shortest, hook->interval());
    return shortest;
  }

 private:
  std::vector<SafePointHook*> hooks_;
};

}  // namespace orx
