#pragma once

// The prop under test: the real orxterm on a pseudo-terminal in a data folder of its own, its show
// control on the test's broker, and what the tests read from what it publishes.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Mosquitto.hpp"
#include "PtySession.hpp"
#include "support/TempDirectory.hpp"

namespace orx::testing {

inline constexpr auto screenTimeout = std::chrono::seconds(20);

struct Prop {
  // `options` come before --control; the data folder is made by orxterm --init.
  // `prepare` changes the data folder before the prop starts.
  explicit Prop(const MosquittoBroker& broker, std::vector<std::string> options = {"--fast"},
                std::string password = propPassword,
                const std::function<void(const std::filesystem::path&)>& prepare = {},
                std::vector<std::pair<std::string, std::optional<std::string>>> environment = {});

  TempDirectory folder;
  std::filesystem::path data;
  std::unique_ptr<PtySession> session;
};

bool isStatus(const MqttMessage& message, std::string_view status);
// The state as last published.
nlohmann::json lastState(const MqttWatcher& watcher);
bool waitForState(const MqttWatcher& watcher, const std::function<bool(const nlohmann::json&)>& wanted);
// The events' names, a screen event with its screen ("screen:Warning").
std::vector<std::string> eventNames(const std::vector<nlohmann::json>& events);
// The reply to the command with this id, once it came.
std::optional<nlohmann::json> replyTo(const MqttWatcher& watcher, const std::string& id);
// Ctrl+C at a line entry, and the key that ends the run with status 0.
void endWithCtrlC(PtySession& session);

}  // namespace orx::testing
