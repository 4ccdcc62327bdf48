#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/Key.hpp"

namespace orx {

enum class TerminalScreen;

// One thing the show's control desk asks of the run, checked and in the flow's terms.
struct Cue {
  enum class Kind { reset, skip, hold, release, blank, unblank, type, key, jump, alarmData, quit, ping };

  Kind kind = Kind::ping;
  std::string name;               // the command's name as the desk sent it, in lower case
  std::optional<std::string> id;  // the desk's own tag, given back in the answer
  std::vector<Key> keys;          // type, key
  TerminalScreen screen{};        // jump
  std::string phone;              // alarm-data, code page 437
  std::string place;
};

// Where cues come from: a queue filled beside the flow, emptied at the flow's safe points.
class CueSource {
 public:
  virtual ~CueSource() = default;
  // Cheap: whether a cue may be waiting (checked at every safe point).
  virtual bool cueWaiting() const = 0;
  virtual std::optional<Cue> takeCue() = 0;
  // The answer to a cue once it has been carried out or refused.
  virtual void answer(const Cue& cue, bool ok, const std::string& error) = 0;
  // Called, from any thread, whenever a cue comes: it wakes the flow's key wait. Empty to stop.
  virtual void whenCueComes(std::function<void()> wake) = 0;
};

}  // namespace orx
