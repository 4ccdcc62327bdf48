/*
 * Empties the cue queue whenever the flow reaches a safe point and turns each cue into keys, a
 * display change, a record, a pause's end or an exception that leaves the running screen. The held
 * flag lasts from one call to the next, so the flow keeps being told to hold until a release,
 * reset or quit clears it. Jumps and alarm data need a run and are refused while no flow is
 * attached.
 */
#include "flow/CueRunner.hpp"

#include <string>

namespace orx {

CueRunner::CueRunner(CueSource& cues, InjectedKeys& keys, BlankableDisplay& display)
    : cues_(cues), keys_(keys), display_(display) {
  cues_.whenCueComes([this] { keys_.wakeWait(); });
}

// The wake function captures this object, so it is withdrawn before the object goes.
CueRunner::~CueRunner() { cues_.whenCueComes({}); }

SafePointAnswer CueRunner::reached(SafePoint where) {
  SafePointAnswer result = SafePointAnswer::goOn;
  while (cues_.cueWaiting()) {
    const std::optional<Cue> cue = cues_.takeCue();
    if (!cue) break;
    if (carryOut(*cue, where) == SafePointAnswer::endPause) result = SafePointAnswer::endPause;
  }
  // A hold in force outranks a skip taken in the same call.
  return held_ ? SafePointAnswer::hold : result;
}

void CueRunner::answer(const Cue& cue, bool ok, const std::string& error) { cues_.answer(cue, ok, error); }

SafePointAnswer CueRunner::carryOut(const Cue& cue, SafePoint where) {
  FlowEvents& events = flow_ != nullptr ? flow_->events : FlowEvents::none();
  switch (cue.kind) {
    case Cue::Kind::ping: answer(cue, true); break;
    case Cue::Kind::reset:
    case Cue::Kind::quit:
      // Answered first, because the throw leaves the loop at once. The hold is cleared too, or a
      // next run using this object would begin held.
      answer(cue, true);
      if (held_) {
        held_ = false;
        events.heldChanged(false);
      }
      throw RunInterrupted{cue.kind == Cue::Kind::reset ? RunEndHow::reset : RunEndHow::quit};
    case Cue::Kind::skip:
      if (where != SafePoint::pausePass) {
        answer(cue, false, "nothing to skip: the run is not in a pause");
        break;
      }
      answer(cue, true);
      return SafePointAnswer::endPause;
    case Cue::Kind::hold:
      if (!held_) {
        held_ = true;
        events.heldChanged(true);
      }
      answer(cue, true);
      break;
    case Cue::Kind::release:
      if (!held_) {
        answer(cue, false, "the run is not held");
        break;
      }
      held_ = false;
      keys_.discardKeyboard();  // typed while the run stood: not for it
      events.heldChanged(false);
      answer(cue, true);
      break;
    case Cue::Kind::blank:
    case Cue::Kind::unblank: {
      const bool blank = cue.kind == Cue::Kind::blank;
      if (display_.blanked() != blank) {
        display_.setBlanked(blank);
        events.blankedChanged(blank);
      }
      answer(cue, true);
      break;
    }
    case Cue::Kind::type:
    case Cue::Kind::key:
      if (held_) {
        answer(cue, false, "the run is held: release it first");
        break;
      }
      keys_.inject(cue.keys);
      answer(cue, true);
      break;
    case Cue::Kind::jump:
      if (flow_ == nullptr) {
        answer(cue, false, "no run is in progress");
        break;
      }
      answer(cue, true);
      throw ScreenJump{cue.screen};
    case Cue::Kind::alarmData:
      if (flow_ == nullptr) {
        answer(cue, false, "no run is in progress");
        break;
      }
      // A failed write is caught here and becomes the desk's answer; let through, it would reach
      // runFlow and send the run to a notice screen.
      try {
        writeRecordFile(*flow_, "ALARM.DAT", {cue.phone, cue.place});
        answer(cue, true);
      } catch (const RecordFileFailure& failure) {
        answer(cue, false, "ALARM.DAT " + failure.cause());
      }
      break;
  }
  return SafePointAnswer::goOn;
}

}  // namespace orx
