#include "console/TakeKeys.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

namespace orx {

namespace {

constexpr std::uint8_t enterCode = 13;
constexpr std::uint8_t ctrlCCode = 3;
// How long an autoplay wait sleeps between looks at the keyboard.
constexpr Nanoseconds keyboardLookInterval = std::chrono::milliseconds(10);

bool isStopKey(Key key) {
  return key.type == Key::Type::ctrlBreak || (key.type == Key::Type::character && key.code == ctrlCCode);
}

bool isPrintableKey(Key key) { return key.type == Key::Type::character && key.code >= 32 && key.code <= 254; }

bool isEnter(Key key) { return key == Key::character(enterCode); }

}  // namespace

std::uint64_t TypistRhythm::next() {
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

Nanoseconds TypistRhythm::millisecondsBetween(int lowest, int highest) {
  const auto span = static_cast<std::uint64_t>(highest - lowest + 1);
  return std::chrono::milliseconds(lowest + static_cast<int>(next() % span));
}

Nanoseconds TypistRhythm::beforeLine() { return millisecondsBetween(700, 1400); }

Nanoseconds TypistRhythm::betweenCharacters() {
  Nanoseconds delay = millisecondsBetween(125, 200);
  if (next() % 8 == 0) delay += millisecondsBetween(150, 450);
  return delay;
}

Nanoseconds TypistRhythm::beforeEnter() { return millisecondsBetween(250, 500); }

Nanoseconds TypistRhythm::beforeOneKey() { return millisecondsBetween(800, 1500); }

TakeKeys::TakeKeys(KeySource& keyboard, Clock& clock, TakeScript script)
    : keyboard_(keyboard), clock_(clock), script_(std::move(script)), rhythm_(script_.seed) {}

Key TakeKeys::waitKey() {
  if (!scripted()) return keyboard_.waitKey();
  if (script_.autoplay) {
    const Nanoseconds due = nextLineKeyDue();
    if (const auto stop = stopKeyBefore(due)) return *stop;
    return autoplayedLineKey();
  }
  for (;;) {
    const Key key = keyboard_.waitKey();
    if (isStopKey(key)) return key;
    const bool complete = typed_ == script_.answers[answer_].size();
    if (complete ? isEnter(key) || script_.anyKeySubmits : isPrintableKey(key)) return nextLineKey();
  }
}

// Within a line each key is due after the one before was due, not after the line entry came back
// for it, so that the time the program takes to draw a key does not add up along the take. A line's
// first key counts from the prompt; a key overdue counts from now, with no burst after.
Nanoseconds TakeKeys::nextLineKeyDue() {
  if (!lineKeyDeadline_) {
    const Nanoseconds now = clock_.now();
    lineKeyDeadline_ = std::max(now, (typed_ > 0 ? lastKeyDue_ : now) + autoplayDelay());
  }
  return *lineKeyDeadline_;
}

Key TakeKeys::autoplayedLineKey() {
  lastKeyDue_ = *lineKeyDeadline_;
  lineKeyDeadline_.reset();
  return nextLineKey();
}

std::optional<Key> TakeKeys::waitKeyFor(Nanoseconds timeout) {
  if (!scripted()) return keyboard_.waitKeyFor(timeout);
  if (script_.autoplay) {
    const Nanoseconds due = nextLineKeyDue();
    if (const auto stop = stopKeyBefore(std::min(due, clock_.now() + timeout))) return *stop;
    if (clock_.now() < due) return std::nullopt;
    return autoplayedLineKey();
  }
  const std::optional<Key> key = keyboard_.waitKeyFor(timeout);
  if (!key || isStopKey(*key)) return key;
  const bool complete = typed_ == script_.answers[answer_].size();
  if (complete ? isEnter(*key) || script_.anyKeySubmits : isPrintableKey(*key)) return nextLineKey();
  return std::nullopt;  // a key the take ignores
}

std::optional<Key> TakeKeys::pollKey() {
  if (!scripted()) return keyboard_.pollKey();
  if (script_.autoplay) {
    if (!oneKeyDeadline_) oneKeyDeadline_ = clock_.now() + rhythm_.beforeOneKey();
    // One look at the keyboard and a short sleep per poll: the question's own loop polls again.
    keyboard_.pollKey();
    const Nanoseconds now = clock_.now();
    if (now < *oneKeyDeadline_) clock_.sleepUntil(std::min(*oneKeyDeadline_, now + keyboardLookInterval));
    if (clock_.now() < *oneKeyDeadline_) return std::nullopt;
    oneKeyDeadline_.reset();
  } else {
    const std::optional<Key> key = keyboard_.pollKey();
    if (!key) return std::nullopt;
    if (key->type == Key::Type::ctrlBreak) return key;  // which a question drops, as always
  }
  const std::string& answer = script_.answers[answer_++];
  typed_ = 0;
  return answer.empty() ? Key::character(enterCode) : Key::character(static_cast<std::uint8_t>(answer[0]));
}

Key TakeKeys::nextLineKey() {
  const std::string& answer = script_.answers[answer_];
  if (typed_ < answer.size()) return Key::character(static_cast<std::uint8_t>(answer[typed_++]));
  ++answer_;
  typed_ = 0;
  return Key::character(enterCode);
}

Nanoseconds TakeKeys::autoplayDelay() {
  const std::size_t length = script_.answers[answer_].size();
  if (typed_ == 0) return rhythm_.beforeLine();
  return typed_ < length ? rhythm_.betweenCharacters() : rhythm_.beforeEnter();
}

std::optional<Key> TakeKeys::stopKeyBefore(Nanoseconds deadline) {
  for (;;) {
    if (const auto key = keyboard_.pollKey(); key && isStopKey(*key)) return key;
    const Nanoseconds now = clock_.now();
    if (now >= deadline) return std::nullopt;
    clock_.sleepUntil(std::min(deadline, now + keyboardLookInterval));
  }
}

}  // namespace orx
