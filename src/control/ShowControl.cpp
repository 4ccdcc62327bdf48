/*
 * Translates between the flow and the MQTT link. Flow calls become numbered events, and those that
 * change the shown state also publish it whole. Commands come in on the link's thread, are parsed
 * and rate-checked, and wait as cues until the flow takes them and answers. eventMutex_ orders the
 * events and cueMutex_ guards the cues; state_ has no lock, so the calls that change it must not
 * overlap.
 */
#include "control/ShowControl.hpp"

#include <csignal>
#include <utility>

#include "console/posix/LastWords.hpp"

#include "control/CommandParser.hpp"

namespace orx {

using Json = nlohmann::json;

ShowControl::ShowControl(MqttLinkOptions options, std::function<void(const std::string&)> tell) {
  MqttLink::Callbacks callbacks;
  callbacks.command = [this](std::string payload) { commandArrived(std::move(payload)); };
  // Takes a number without eventMutex_: the link calls this with its own lock held, while event()
  // holds eventMutex_ and waits for that lock, so taking it here could deadlock.
  callbacks.droppedEvent = [this](std::size_t count) {
    return encodeEvent("dropped", ++seq_, std::chrono::system_clock::now(), Json{{"count", count}});
  };
  callbacks.tell = std::move(tell);
  // Made last, because the link's thread starts at once and may call back into this object.
  link_ = std::make_unique<MqttLink>(std::move(options), std::move(callbacks));
}

ShowControl::~ShowControl() = default;

void ShowControl::event(std::string_view name, Json fields) {
  // One at a time, so that the events go out in the order of their numbers.
  std::lock_guard lock(eventMutex_);
  link_->publishEvent(encodeEvent(name, ++seq_, std::chrono::system_clock::now(), std::move(fields)));
}

void ShowControl::publishState() { link_->publishState(encodeState(state_)); }

void ShowControl::runStarted(int run) {
  state_.run = run;
  publishState();
}

void ShowControl::screenEntered(TerminalScreen screen, std::string_view subject) {
  state_.screen = std::string(screenName(screen));
  // Kept in code page 437; encodeState converts it.
  state_.subject = std::string(subject);
  event("screen", {{"screen", state_.screen}});
  publishState();
}

void ShowControl::accessTaken(AccessKind kind, std::string_view code, bool locked) {
  Json fields{{"kind", accessKindName(kind)}};
  // The code is told only for an approval; for the other kinds the desk gets the kind alone.
  if (kind == AccessKind::approved) {
    fields["code"] = utf8OfCp437(code);
    fields["locked"] = locked;
  }
  event("access", std::move(fields));
}

void ShowControl::lookup(std::string_view subject, bool found) {
  event("lookup", {{"subject", utf8OfCp437(subject)}, {"found", found}});
  // Compared as code page 437 bytes; an unchanged subject sends the event but no new state.
  if (state_.subject != subject) {
    state_.subject = std::string(subject);
    publishState();
  }
}

void ShowControl::specialAccess(bool alarm) {
  event("special-access", {{"result", alarm ? "alarm" : "investigation"}});
}

void ShowControl::alarmShown(std::string_view phone, std::string_view place) {
  event("alarm", {{"phone", utf8OfCp437(phone)}, {"place", utf8OfCp437(place)}});
}

void ShowControl::recordWritten(std::string_view file) { event("record-written", {{"file", utf8OfCp437(file)}}); }

void ShowControl::commandEnded(int exitStatus) { event("command", {{"exit", exitStatus}}); }

void ShowControl::failure(const FailureReport& report) {
  Json fields{{"kind", report.kind}, {"cause", utf8OfCp437(report.cause)}};
  if (!report.file.empty()) fields["file"] = utf8OfCp437(report.file);
  event("failure", std::move(fields));
}

void ShowControl::runEnded(int status, RunEndHow how) {
  event("ended", {{"status", status}, {"how", runEndName(how)}});
}

void ShowControl::endedBySignal(int signalNumber) {
  // Follows the shell's convention: SIGTERM, 15, gives 143. The event goes out before the offline
  // message.
  event("ended", {{"status", 128 + signalNumber}, {"how", signalNumber == SIGHUP ? "hang-up" : "signal"}});
  // Gives up 300 ms before the limit in LastWords, so that the wait here ends inside it.
  link_->goOffline(std::chrono::milliseconds(LastWords::longestWaitMilliseconds - 300));
}

void ShowControl::heldChanged(bool held) {
  state_.held = held;
  publishState();
}

void ShowControl::blankedChanged(bool blanked) {
  state_.blanked = blanked;
  publishState();
}

void ShowControl::reply(const std::optional<std::string>& name, const std::optional<std::string>& id, bool ok,
                        const std::string& error) {
  // "cmd" and "id" are present even when unknown, as null; "error" comes only with a failure.
  Json fields{{"cmd", name ? Json(*name) : Json(nullptr)}, {"id", id ? Json(*id) : Json(nullptr)}, {"ok", ok}};
  if (!ok) fields["error"] = error;
  event("reply", std::move(fields));
}

void ShowControl::answer(const Cue& cue, bool ok, const std::string& error) { reply(cue.name, cue.id, ok, error); }

// A sliding window of one second: after 50 commands at 0.0 s, one at 0.5 s is refused and one at
// 1.0 s passes. Refused commands are not recorded, so they do not prolong the refusal. It needs no
// lock, as only the link's thread comes here.
bool ShowControl::withinRate() {
  const auto now = std::chrono::steady_clock::now();
  while (!recentCommands_.empty() && now - recentCommands_.front() >= std::chrono::seconds(1)) {
    recentCommands_.pop_front();
  }
  if (recentCommands_.size() >= mostCommandsASecond) return false;
  recentCommands_.push_back(now);
  return true;
}

void ShowControl::commandArrived(std::string payload) {
  // Parsed before the rate check, so that a refusal can carry the command's name and id.
  ParsedCommand parsed = parseCommand(payload);
  if (!withinRate()) {
    reply(parsed.name, parsed.id, false, "more than " + std::to_string(mostCommandsASecond) + " commands a second");
    return;
  }
  if (!parsed.cue) {
    reply(parsed.name, parsed.id, false, parsed.error);
    return;
  }
  std::lock_guard lock(cueMutex_);
  cues_.push_back(std::move(*parsed.cue));
  waiting_.store(true, std::memory_order_release);
  // Runs under cueMutex_, so wake_ must not call takeCue or whenCueComes.
  if (wake_) wake_();
}

void ShowControl::whenCueComes(std::function<void()> wake) {
  std::lock_guard lock(cueMutex_);
  wake_ = std::move(wake);
}

// waiting_ changes only under the lock, together with the queue, so cueWaiting can read it without
// locking.
std::optional<Cue> ShowControl::takeCue() {
  std::lock_guard lock(cueMutex_);
  if (cues_.empty()) {
    waiting_.store(false, std::memory_order_release);
    return std::nullopt;
  }
  Cue cue = std::move(cues_.front());
  cues_.pop_front();
  waiting_.store(!cues_.empty(), std::memory_order_release);
  return cue;
}

}  // namespace orx
