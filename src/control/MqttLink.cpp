/*
 * Keeps one MQTT client connected from a background thread and lets other threads publish through
 * it. The run loop connects, drives the library's network loop and waits between attempts; the
 * library's callbacks run inside that loop, on the same thread. mutex_ guards the flags, the queue
 * and the kept state, and changed_ wakes whoever waits on them. Events and state given while the
 * broker is away are kept, and onConnect sends them before it marks the link connected.
 */
#include "control/MqttLink.hpp"

#include "console/posix/BackgroundThread.hpp"

#include <mosquitto.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace orx {

namespace {

constexpr int atLeastOnce = 1;
constexpr int longestRetrySeconds = 30;
// Used twice in the destructor, for the offline message and then for the thread's end, so closing
// can take about 4 s.
constexpr auto goodbyeTimeout = std::chrono::seconds(2);
constexpr const char* systemCertificates = "/etc/ssl/certs";

// Must be called straight after the failing call, because errno holds only until something else
// sets it.
std::string reasonOf(int result) {
  if (result == MOSQ_ERR_ERRNO) return std::strerror(errno);
  return mosquitto_strerror(result);
}

void initialiseLibraryOnce() {
  static const int initialised = mosquitto_lib_init();
  (void)initialised;
}

}  // namespace

MqttLink::MqttLink(MqttLinkOptions options, Callbacks callbacks)
    : options_(std::move(options)), callbacks_(std::move(callbacks)) {
  initialiseLibraryOnce();
  // A clean session: the broker remembers no subscription between connections, so onConnect
  // subscribes anew. The `this` given here comes back as the callbacks' second argument.
  client_ = mosquitto_new(options_.clientId.c_str(), true, this);
  if (client_ == nullptr) throw std::runtime_error("cannot set up the MQTT client: " + std::string(std::strerror(errno)));
  // Events are published from the flow's thread while this thread runs the network.
  mosquitto_threaded_set(client_, true);
  mosquitto_int_option(client_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
  // Small messages go out at once, not held back for the broker's acknowledgement of the last.
  mosquitto_int_option(client_, MOSQ_OPT_TCP_NODELAY, 1);
  const ControlEndpoint& endpoint = options_.endpoint;
  if (endpoint.user) {
    mosquitto_username_pw_set(client_, endpoint.user->c_str(), options_.password ? options_.password->c_str() : nullptr);
  }
  const std::string status = endpoint.root + "/status";
  // The will travels with the connection request, so it must be set before the thread connects. 7
  // is the length of "offline".
  mosquitto_will_set(client_, status.c_str(), 7, "offline", atLeastOnce, true);
  if (endpoint.tls) {
    const char* ca = options_.caFile ? options_.caFile->c_str() : nullptr;
    const int result = mosquitto_tls_set(client_, ca, ca == nullptr ? systemCertificates : nullptr,
                                         options_.certFile ? options_.certFile->c_str() : nullptr,
                                         options_.keyFile ? options_.keyFile->c_str() : nullptr, nullptr);
    if (result != MOSQ_ERR_SUCCESS) {
      // The destructor does not run when a constructor throws, so the client is freed here.
      mosquitto_destroy(client_);
      throw std::runtime_error("cannot set up TLS: " + reasonOf(result) +
                               " (check --control-ca, --control-cert and --control-key)");
    }
  }
  mosquitto_connect_callback_set(client_, [](mosquitto*, void* link, int result) {
    static_cast<MqttLink*>(link)->onConnect(result);
  });
  mosquitto_message_callback_set(client_, [](mosquitto*, void* link, const mosquitto_message* message) {
    static_cast<MqttLink*>(link)->onMessage(*message);
  });
  mosquitto_publish_callback_set(client_, [](mosquitto*, void* data, int messageId) {
    auto* link = static_cast<MqttLink*>(data);
    // Runs when the broker has acknowledged a message; of these only the offline message has
    // anyone waiting for it.
    std::lock_guard lock(link->mutex_);
    if (link->offlineMessage_ == messageId) {
      link->offlineDelivered_ = true;
      link->changed_.notify_all();
    }
  });
  // Started last, because run() uses the client, its callbacks and the options at once.
  thread_ = startBackgroundThread([this] { run(); });
}

void MqttLink::goOffline(std::chrono::milliseconds longestWait) {
  std::unique_lock lock(mutex_);
  // A second call returns at once, as when the destructor follows an earlier goOffline.
  if (!connected_ || offlineMessage_) return;
  int messageId = 0;
  const std::string status = root() + "/status";
  // mutex_ stays held until the id is stored, so the acknowledgement, which needs the same lock,
  // cannot be compared with an id that is not there yet. The wait below releases it.
  if (mosquitto_publish(client_, &messageId, status.c_str(), 7, "offline", atLeastOnce, true) != MOSQ_ERR_SUCCESS) return;
  offlineMessage_ = messageId;
  changed_.wait_for(lock, longestWait, [this] { return offlineDelivered_ || !connected_; });
}

MqttLink::~MqttLink() {
  // Comes before stopping_ is set, since the thread must still run the network for the message to
  // be acknowledged.
  goOffline(goodbyeTimeout);
  {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    changed_.notify_all();
    // A connection attempt to a host that does not answer cannot be cut short: it is left behind.
    if (!changed_.wait_for(lock, goodbyeTimeout, [this] { return finished_; })) {
      thread_.detach();
      return;
    }
  }
  thread_.join();
  mosquitto_destroy(client_);
}

// Call it without mutex_, which it takes itself. The callback runs after the lock is released, so
// a slow one holds up no publisher. onConnect clears the flag, so the next outage is told again.
void MqttLink::tellOnce(const std::string& line) {
  {
    std::lock_guard lock(mutex_);
    if (toldOutage_) return;
    toldOutage_ = true;
  }
  if (callbacks_.tell) callbacks_.tell(line);
}

std::string MqttLink::where() const {
  return options_.endpoint.host + ":" + std::to_string(options_.endpoint.port);
}

std::string MqttLink::unreachable(const std::string& reason) const {
  return "show control: cannot reach the broker at " + where() + ": " + reason + "; trying again until it answers";
}

// True means only that the connection was opened; whether the broker accepts the login comes
// later, through onConnect.
bool MqttLink::connectOnce() {
  const ControlEndpoint& endpoint = options_.endpoint;
  const int result = mosquitto_connect(client_, endpoint.host.c_str(), endpoint.port, options_.keepaliveSeconds);
  if (result != MOSQ_ERR_SUCCESS) {
    tellOnce(unreachable(reasonOf(result)));
    return false;
  }
  return true;
}

// Gives waits of 1, 2, 4, 8, 16 and then 30 seconds; stopping_ ends a wait early.
void MqttLink::waitBeforeRetry(int& delaySeconds) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, std::chrono::seconds(delaySeconds), [this] { return stopping_; });
  delaySeconds = std::min(delaySeconds * 2, longestRetrySeconds);
}

void MqttLink::run() {
  int delaySeconds = 1;
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) break;
    }
    if (!connectOnce()) {
      waitBeforeRetry(delaySeconds);
      continue;
    }
    for (;;) {
      // Called without mutex_, because the callbacks it runs take it. The 100 ms limit is also how
      // soon a stop is noticed on a quiet connection.
      const int result = mosquitto_loop(client_, 100, 1);
      std::unique_lock lock(mutex_);
      // Looked at before the result, so that a refused login is told with the broker's reason and
      // not as a lost connection.
      if (refused_) {
        refused_ = false;
        const std::string refusal = refusal_;
        lock.unlock();
        tellOnce("show control: the broker at " + where() + " refused the login: " + refusal + "; trying again");
        mosquitto_disconnect(client_);
        break;
      }
      // Only an accepted login resets the delay; a broker that keeps refusing is asked less and
      // less often.
      if (connected_) delaySeconds = 1;
      if (result != MOSQ_ERR_SUCCESS || (stopping_ && !connected_)) {
        const bool wasConnected = connected_;
        connected_ = false;
        changed_.notify_all();
        lock.unlock();
        // A connection the broker closes before accepting it (a TLS certificate it refuses) is told
        // as one that cannot be had.
        if (!stopping_) {
          tellOnce(wasConnected ? "show control: lost the broker at " + where() + ": " + reasonOf(result) +
                                      "; reconnecting"
                                : unreachable(reasonOf(result)));
        }
        break;
      }
      if (stopping_) {
        connected_ = false;
        lock.unlock();
        // A proper disconnect makes the broker discard the will; the short loop after it gives the
        // library a turn on the network.
        mosquitto_disconnect(client_);
        mosquitto_loop(client_, 10, 1);
        break;
      }
    }
    {
      std::lock_guard lock(mutex_);
      if (stopping_) break;
    }
    waitBeforeRetry(delaySeconds);
  }
  // The destructor waits for this flag because join() has no time limit.
  std::lock_guard lock(mutex_);
  finished_ = true;
  changed_.notify_all();
}

// True means that the library took the message, not that the broker has it. It takes no lock
// itself, so callers may hold mutex_.
bool MqttLink::publish(const std::string& topic, const std::string& payload, bool retain) {
  return mosquitto_publish(client_, nullptr, topic.c_str(), static_cast<int>(payload.size()), payload.data(),
                           atLeastOnce, retain) == MOSQ_ERR_SUCCESS;
}

void MqttLink::onConnect(int result) {
  // Held to the end, so that no new event can slip in ahead of the queued ones. A refusal is only
  // noted here; run() acts on it once the loop returns.
  std::lock_guard lock(mutex_);
  if (result != 0) {
    refused_ = true;
    refusal_ = mosquitto_connack_string(result);
    return;
  }
  const std::string& topicRoot = root();
  mosquitto_subscribe(client_, nullptr, (topicRoot + "/cmd").c_str(), atLeastOnce);
  publish(topicRoot + "/status", "online", true);
  if (!state_.empty()) publish(topicRoot + "/state", state_, true);
  const std::string events = topicRoot + "/events";
  while (!queued_.empty()) {
    publish(events, queued_.front(), false);
    queued_.pop_front();
  }
  // Called with mutex_ held, so droppedEvent must not call back into the link.
  if (dropped_ > 0 && callbacks_.droppedEvent) publish(events, callbacks_.droppedEvent(dropped_), false);
  dropped_ = 0;
  connected_ = true;
  toldOutage_ = false;
}

void MqttLink::onMessage(const mosquitto_message& message) {
  // mutex_ is not held here, so the command callback may publish its reply at once.
  if (message.topic == nullptr || root() + "/cmd" != message.topic || !callbacks_.command) return;
  callbacks_.command(std::string(static_cast<const char*>(message.payload), static_cast<std::size_t>(message.payloadlen)));
}

void MqttLink::publishEvent(std::string json) {
  std::lock_guard lock(mutex_);
  // An event the library will not take is queued like one given while offline.
  if (connected_ && publish(root() + "/events", json, false)) return;
  queued_.push_back(std::move(json));
  // After 1002 events without a broker the queue holds the 3rd to the 1002nd, and dropped_ is 2.
  if (queued_.size() > queueLimit) {
    queued_.pop_front();
    ++dropped_;
  }
}

void MqttLink::publishState(std::string json) {
  std::lock_guard lock(mutex_);
  // Kept even while connected, because onConnect publishes it again after an outage.
  state_ = std::move(json);
  if (connected_) publish(root() + "/state", state_, true);
}

}  // namespace orx
