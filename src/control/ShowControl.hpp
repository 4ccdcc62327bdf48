#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "control/EventEncoder.hpp"
#include "control/MqttLink.hpp"
#include "flow/Cue.hpp"
#include "flow/FlowEvents.hpp"

namespace orx {

// The show's control desk over MQTT: tells the desk what happens in the flow (events and the
// retained state) and hands the flow the desk's commands as cues.
class ShowControl : public FlowEvents, public CueSource {
 public:
  static constexpr int mostCommandsASecond = 50;

  // `tell` gives the operator one line (a broker that cannot be had).
  ShowControl(MqttLinkOptions options, std::function<void(const std::string&)> tell);
  ~ShowControl() override;

  // FlowEvents
  void runStarted(int run) override;
  void screenEntered(TerminalScreen screen, std::string_view subject) override;
  void accessTaken(AccessKind kind, std::string_view code, bool locked) override;
  void lookup(std::string_view subject, bool found) override;
  void specialAccess(bool alarm) override;
  void alarmShown(std::string_view phone, std::string_view place) override;
  void recordWritten(std::string_view file) override;
  void commandEnded(int exitStatus) override;
  void failure(const FailureReport& report) override;
  void runEnded(int status, RunEndHow how) override;
  void heldChanged(bool held) override;
  void blankedChanged(bool blanked) override;

  // A signal from outside ends the program (called on a thread beside the flow's, which waits):
  // the end of the run is told, and the prop goes offline.
  void endedBySignal(int signalNumber);

  // CueSource
  bool cueWaiting() const override { return waiting_.load(std::memory_order_acquire); }
  std::optional<Cue> takeCue() override;
  void answer(const Cue& cue, bool ok, const std::string& error) override;
  void whenCueComes(std::function<void()> wake) override;

 private:
  void event(std::string_view name, nlohmann::json fields = nlohmann::json::object());
  void reply(const std::optional<std::string>& name, const std::optional<std::string>& id, bool ok,
             const std::string& error);
  void publishState();
  // On the link's thread.
  void commandArrived(std::string payload);
  bool withinRate();

  std::mutex eventMutex_;
  std::atomic<std::uint64_t> seq_{0};
  ShownState state_;
  std::mutex cueMutex_;
  std::deque<Cue> cues_;
  std::function<void()> wake_;
  std::atomic<bool> waiting_{false};
  std::deque<std::chrono::steady_clock::time_point> recentCommands_;
  // Last, so that the link's thread has stopped before the rest goes.
  std::unique_ptr<MqttLink> link_;
};

}  // namespace orx
