#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orx {

enum class TerminalScreen;

// How a code typed at the warning screen was taken.
enum class AccessKind { approved, inputMode, command };

// How a run ended: the road's own end, or what ended it from outside.
enum class RunEndHow { signOff, alarm, inputMode, notice, breakKey, hangUp, quit, reset };

// A failure an error trap caught, as the operator is told of it: the file it concerns (empty when
// none), what kind of failure it is, and why.
struct FailureReport {
  std::string file;
  std::string kind;
  std::string cause;
};

// What happens in the flow, told to whoever watches it (the show's control desk, the report of
// failures at the end). Every method does nothing unless overridden; all run on the flow's thread.
// Texts are the flow's code page 437 bytes.
class FlowEvents {
 public:
  virtual ~FlowEvents() = default;
  virtual void runStarted(int /*run*/) {}
  virtual void screenEntered(TerminalScreen /*screen*/, std::string_view /*subject*/) {}
  // `code` only for an approved code; the hidden codes are never passed on.
  virtual void accessTaken(AccessKind /*kind*/, std::string_view /*code*/, bool /*locked*/) {}
  virtual void lookup(std::string_view /*subject*/, bool /*found*/) {}
  virtual void specialAccess(bool /*alarm*/) {}
  virtual void alarmShown(std::string_view /*phone*/, std::string_view /*place*/) {}
  virtual void recordWritten(std::string_view /*file*/) {}
  virtual void commandEnded(int /*exitStatus*/) {}
  virtual void failure(const FailureReport& /*report*/) {}
  virtual void runEnded(int /*status*/, RunEndHow /*how*/) {}
  virtual void heldChanged(bool /*held*/) {}
  virtual void blankedChanged(bool /*blanked*/) {}

  // The watcher that watches nothing.
  static FlowEvents& none() {
    static FlowEvents nobody;
    return nobody;
  }
};

// Several watchers, each told every event in the order they were added.
class FlowEventsFanOut : public FlowEvents {
 public:
  void add(FlowEvents& watcher) { watchers_.push_back(&watcher); }

  void runStarted(int run) override { each([&](FlowEvents& w) { w.runStarted(run); }); }
  void screenEntered(TerminalScreen screen, std::string_view subject) override {
    each([&](FlowEvents& w) { w.screenEntered(screen, subject); });
  }
  void accessTaken(AccessKind kind, std::string_view code, bool locked) override {
    each([&](FlowEvents& w) { w.accessTaken(kind, code, locked); });
  }
  void lookup(std::string_view subject, bool found) override { each([&](FlowEvents& w) { w.lookup(subject, found); }); }
  void specialAccess(bool alarm) override { each([&](FlowEvents& w) { w.specialAccess(alarm); }); }
  void alarmShown(std::string_view phone, std::string_view place) override {
    each([&](FlowEvents& w) { w.alarmShown(phone, place); });
  }
  void recordWritten(std::string_view file) override { each([&](FlowEvents& w) { w.recordWritten(file); }); }
  void commandEnded(int exitStatus) override { each([&](FlowEvents& w) { w.commandEnded(exitStatus); }); }
  void failure(const FailureReport& report) override { each([&](FlowEvents& w) { w.failure(report); }); }
  void runEnded(int status, RunEndHow how) override { each([&](FlowEvents& w) { w.runEnded(status, how); }); }
  void heldChanged(bool held) override { each([&](FlowEvents& w) { w.heldChanged(held); }); }
  void blankedChanged(bool blanked) override { each([&](FlowEvents& w) { w.blankedChanged(blanked); }); }

 private:
  template <typename Tell>
  void each(Tell&& tell) {
    for (FlowEvents* watcher : watchers_) tell(*watcher);
  }
  std::vector<FlowEvents*> watchers_;
};

// The names the events use: the screen's name as in the code, the end's and the access kind's.
std::string_view screenName(TerminalScreen screen);
std::string_view runEndName(RunEndHow how);
std::string_view accessKindName(AccessKind kind);

}  // namespace orx
