#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "control/ControlUrl.hpp"

struct mosquitto;
struct mosquitto_message;

namespace orx {

// What the link needs besides the endpoint.
struct MqttLinkOptions {
  ControlEndpoint endpoint;
  std::optional<std::string> password;
  std::optional<std::string> caFile;
  std::optional<std::string> certFile;
  std::optional<std::string> keyFile;
  std::string clientId;
  int keepaliveSeconds = 30;
};

// The connection to the control desk's broker, kept on a thread of its own: connects, and reconnects
// after 1 s, doubling to 30 s, for as long as it lives; publishes the retained status (online, with
// offline as its Last Will) and state, and the events, queued while the broker is away (the oldest
// dropped past `queueLimit`, their count told after reconnecting); hands on what comes to ROOT/cmd.
// Nothing here ever makes its caller wait on the network.
class MqttLink {
 public:
  static constexpr std::size_t queueLimit = 1000;

  struct Callbacks {
    // A command's bytes, on the link's thread.
    std::function<void(std::string payload)> command;
    // The event that tells how many events were dropped.
    std::function<std::string(std::size_t count)> droppedEvent;
    // One line for the operator: why the broker cannot be had (once for each outage).
    std::function<void(const std::string& line)> tell;
  };

  // Throws std::runtime_error when the client cannot be set up (a TLS file that cannot be read).
  MqttLink(MqttLinkOptions options, Callbacks callbacks);
  // Publishes offline itself and disconnects, waiting for that a moment at most.
  ~MqttLink();
  MqttLink(const MqttLink&) = delete;
  MqttLink& operator=(const MqttLink&) = delete;

  // Publishes offline, retained, and waits for the broker to have it, at most `longestWait`; once.
  void goOffline(std::chrono::milliseconds longestWait);
  void publishEvent(std::string json);
  // The state, retained; only the newest is kept while the broker is away.
  void publishState(std::string json);
  const std::string& root() const { return options_.endpoint.root; }

 private:
  void run();
  bool connectOnce();
  void waitBeforeRetry(int& delaySeconds);
  void onConnect(int result);
  void onMessage(const mosquitto_message& message);
  // Publishes now; false when the library would not take it.
  bool publish(const std::string& topic, const std::string& payload, bool retain);
  void tellOnce(const std::string& line);
  std::string where() const;  // HOST:PORT
  std::string unreachable(const std::string& reason) const;

  MqttLinkOptions options_;
  Callbacks callbacks_;
  mosquitto* client_ = nullptr;
  std::thread thread_;

  std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;
  bool connected_ = false;
  bool refused_ = false;
  bool toldOutage_ = false;
  bool finished_ = false;
  std::string refusal_;
  std::deque<std::string> queued_;
  std::size_t dropped_ = 0;
  std::string state_;
  std::optional<int> offlineMessage_;
  bool offlineDelivered_ = false;
};

}  // namespace orx
