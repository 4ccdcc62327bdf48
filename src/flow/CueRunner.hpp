#pragma once

#include <chrono>

#include "console/Platform.hpp"
#include "console/StageControls.hpp"
#include "flow/Cue.hpp"
#include "flow/Flow.hpp"

namespace orx {

// Carries out the control desk's cues at the flow's safe points, so that none lands in the middle
// of drawing: keys typed in, the display blanked, the run held, a pause skipped, a jump to another
// screen, the alarm data written, the run reset or ended.
class CueRunner : public SafePointHook {
 public:
  // A cue that comes wakes the key wait of `keys`.
  CueRunner(CueSource& cues, InjectedKeys& keys, BlankableDisplay& display);
  ~CueRunner() override;
  CueRunner(const CueRunner&) = delete;
  CueRunner& operator=(const CueRunner&) = delete;

  // The run the cues act on (each round has a flow of its own); null between runs.
  void attach(Flow* flow) { flow_ = flow; }

  SafePointAnswer reached(SafePoint where) override;
  // A cue wakes a key wait at once; a hold asks again this often.
  Nanoseconds interval() const override { return std::chrono::milliseconds(20); }

 private:
  // Carries out one cue; the answer it gives the flow.
  SafePointAnswer carryOut(const Cue& cue, SafePoint where);
  void answer(const Cue& cue, bool ok, const std::string& error = {});

  CueSource& cues_;
  InjectedKeys& keys_;
  BlankableDisplay& display_;
  Flow* flow_ = nullptr;
  bool held_ = false;
};

}  // namespace orx
