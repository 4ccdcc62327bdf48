#include "PropOnBroker.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace orx::testing {

using Json = nlohmann::json;
using namespace std::chrono_literals;

namespace {

std::filesystem::path demoFolder(const TempDirectory& folder) {
  const std::filesystem::path data = folder.path() / "data";
  const RunResult made = runToEnd({ORXTERM_BINARY, "--init", data.string()}, 30s);
  if (made.exitStatus != 0) throw std::runtime_error("orxterm --init failed: " + made.output);
  return data;
}

}  // namespace

Prop::Prop(const MosquittoBroker& broker, std::vector<std::string> options, std::string password,
           const std::function<void(const std::filesystem::path&)>& prepare,
           std::vector<std::pair<std::string, std::optional<std::string>>> environment)
    : data(demoFolder(folder)) {
  if (prepare) prepare(data);
  std::vector<std::string> arguments = std::move(options);
  arguments.insert(arguments.end(), {"--control", broker.propUrl()});
  if (const auto& tls = broker.tlsFiles()) {
    arguments.insert(arguments.end(), {"--control-ca", tls->ca.string()});
    if (tls->clientsShowCertificates) {
      arguments.insert(arguments.end(), {"--control-cert", tls->clientCertificate.string(), "--control-key",
                                         tls->clientKey.string()});
    }
  }
  environment.emplace_back("ORXTERM_CONTROL_PASSWORD", password);
  session = std::make_unique<PtySession>(PtyLaunch{ORXTERM_BINARY, arguments, data, std::move(environment)});
}

bool isStatus(const MqttMessage& message, std::string_view status) {
  return message.topic == std::string(propRoot) + "/status" && message.payload == status;
}

Json lastState(const MqttWatcher& watcher) {
  Json state;
  for (const MqttMessage& message : watcher.messages()) {
    if (message.topic == std::string(propRoot) + "/state") state = message.json();
  }
  return state;
}

bool waitForState(const MqttWatcher& watcher, const std::function<bool(const Json&)>& wanted) {
  return watcher.waitFor([&](const MqttMessage& message) {
    return message.topic == std::string(propRoot) + "/state" && wanted(message.json());
  });
}

std::vector<std::string> eventNames(const std::vector<Json>& events) {
  std::vector<std::string> names;
  for (const Json& event : events) {
    std::string name = event.value("event", "");
    if (name == "screen") name += ":" + event.value("screen", "");
    names.push_back(name);
  }
  return names;
}

std::optional<Json> replyTo(const MqttWatcher& watcher, const std::string& id) {
  std::optional<Json> found;
  watcher.waitFor([&](const MqttMessage& message) {
    if (message.event() != "reply") return false;
    const Json event = message.json();
    if (!event["id"].is_string() || event["id"] != id) return false;
    found = event;
    return true;
  });
  return found;
}

void endWithCtrlC(PtySession& session) {
  session.write("\x03");
  ASSERT_TRUE(session.waitForText("Hit any key", screenTimeout)) << session.screenText();
  std::this_thread::sleep_for(700ms);
  session.write("x");
  ASSERT_EQ(session.waitForExit(screenTimeout), 0) << session.output();
}

}  // namespace orx::testing
