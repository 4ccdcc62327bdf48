#pragma once

// Takes that repeat: a key source over the keyboard that types the scripted answers of a take, one
// for each line entry or one-key question the run asks, whatever keys the actor presses, or by itself
// at a typist's rhythm.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/Platform.hpp"

namespace orx {

// The answers of a take and how they are typed.
struct TakeScript {
  // Code page 437 bytes of character keys (32-254), at most a line entry's 255 each.
  std::vector<std::string> answers;
  // A complete answer is submitted by any key, not only by Enter.
  bool anyKeySubmits = false;
  // The answers type themselves; the actor's keys are dropped, except Ctrl+C and Ctrl+Break at a line.
  bool autoplay = false;
  // The typist's rhythm of autoplay: the same for the same seed.
  std::uint64_t seed = 0;
};

// A seeded generator of its own (SplitMix64), so that a seed gives the same rhythm on every build.
class TypistRhythm {
 public:
  explicit TypistRhythm(std::uint64_t seed) : state_(seed) {}
  // Before the first key of a line: the question read.
  Nanoseconds beforeLine();
  // Before each further character: 5 to 8 a second, now and then a small hesitation.
  Nanoseconds betweenCharacters();
  // Before the Enter that submits a line.
  Nanoseconds beforeEnter();
  // Before the key of a one-key question.
  Nanoseconds beforeOneKey();

 private:
  std::uint64_t next();
  Nanoseconds millisecondsBetween(int lowest, int highest);

  std::uint64_t state_;
};

// The console's line entry waits for its keys (waitKey); its one-key questions poll (pollKey). While a
// scripted answer is asked for, a line takes its characters in order, one for each character key the
// actor presses (other keys are ignored), and once it is complete the Enter that submits it, on Enter
// or with anyKeySubmits on any key; a one-key question takes the answer's first character (Enter for
// an empty answer) on any key. Ctrl+C and Ctrl+Break pass at a line, to stop the run. After the last
// answer every key is the keyboard's.
class TakeKeys : public KeySource {
 public:
  // `clock` paces autoplay; waits poll the keyboard meanwhile, so that a stop key or a closed window
  // is seen.
  TakeKeys(KeySource& keyboard, Clock& clock, TakeScript script);

  Key waitKey() override;
  std::optional<Key> pollKey() override;
  // As waitKey, for at most `timeout`: autoplay's next key keeps the time it was due at.
  std::optional<Key> waitKeyFor(Nanoseconds timeout) override;
  void discardKeys() override { keyboard_.discardKeys(); }
  void wakeWait() override { keyboard_.wakeWait(); }

  // The answers not yet submitted.
  std::size_t answersLeft() const { return script_.answers.size() - answer_; }

 private:
  bool scripted() const { return answer_ < script_.answers.size(); }
  // The key of the line entry that the scripted answer gives next, and the answer's end after Enter.
  Key nextLineKey();
  Nanoseconds autoplayDelay();
  // Autoplay: when the line's next key is due, and that key once it is.
  Nanoseconds nextLineKeyDue();
  Key autoplayedLineKey();
  // Autoplay at a line: looks at the keyboard until `deadline`, dropping its keys; a stop key returns
  // at once.
  std::optional<Key> stopKeyBefore(Nanoseconds deadline);

  KeySource& keyboard_;
  Clock& clock_;
  TakeScript script_;
  TypistRhythm rhythm_;
  std::size_t answer_ = 0;
  std::size_t typed_ = 0;  // characters of the answer given to the line entry
  std::optional<Nanoseconds> oneKeyDeadline_;  // autoplay: when the polled question gets its key
  std::optional<Nanoseconds> lineKeyDeadline_;  // autoplay: when the line's next key is due
  Nanoseconds lastKeyDue_{0};                   // autoplay: when the line's last key was due
};

}  // namespace orx
