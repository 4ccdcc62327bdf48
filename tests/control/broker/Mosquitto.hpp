#pragma once

// A real mosquitto broker of the test's own (its port, its folder, persistence off, a password file
// and an ACL), and the broker project's own command-line clients to watch and command through it.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "support/process/ChildProcess.hpp"
#include "support/process/LoopbackPort.hpp"
#include "support/TempDirectory.hpp"

namespace orx::testing {

// The prop's topics are under propRoot; the prop logs in as propUser, the game master as deskUser.
inline constexpr const char* propRoot = "room/prop";
inline constexpr const char* propUser = "prop";
inline constexpr const char* propPassword = "prop-secret";
inline constexpr const char* deskUser = "desk";
inline constexpr const char* deskPassword = "desk-secret";

// Files of a TLS set-up made by openssl in the test: a CA, the broker's certificate for 127.0.0.1, and
// a client certificate for a broker that asks for one.
struct TlsFiles {
  std::filesystem::path ca;
  std::filesystem::path serverCertificate;
  std::filesystem::path serverKey;
  std::filesystem::path clientCertificate;
  std::filesystem::path clientKey;
  bool clientsShowCertificates = false;  // the broker asks every client for its certificate
};
// Makes them in `folder`; none (with the reason in `why`) when openssl cannot.
std::optional<TlsFiles> makeTlsFiles(const std::filesystem::path& folder, std::string& why);

class MosquittoBroker {
 public:
  // Started at once; with `tls`, its one listener speaks TLS.
  explicit MosquittoBroker(std::optional<TlsFiles> tls = std::nullopt);
  ~MosquittoBroker();

  int port() const { return port_; }
  const std::filesystem::path& folder() const { return folder_.path(); }
  bool tls() const { return tls_.has_value(); }
  const std::optional<TlsFiles>& tlsFiles() const { return tls_; }
  void start();
  void stop();
  std::string log() const;
  // Lets the prop log in, or refuses its login from now on (other clients stay welcome).
  void letPropIn(bool allowed);

  // The URL the prop is given.
  std::string propUrl() const;
  // The arguments that connect a client as the game master.
  std::vector<std::string> deskArguments() const;

 private:
  void setPassword(const std::string& user, const std::string& password);

  TempDirectory folder_;
  std::optional<TlsFiles> tls_;
  int port_;
  std::unique_ptr<ChildProcess> process_;
};

struct MqttMessage {
  bool retained = false;
  std::string topic;
  std::string payload;
  // The payload as JSON (null when it is none).
  nlohmann::json json() const;
  std::string event() const;  // the "event" of an event, or ""
};

// mosquitto_sub on every topic under the prop's root, as the game master.
class MqttWatcher {
 public:
  explicit MqttWatcher(const MosquittoBroker& broker);

  std::vector<MqttMessage> messages() const;
  // Waits until a message satisfies `wanted`; true when one came.
  bool waitFor(const std::function<bool(const MqttMessage&)>& wanted,
               std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;
  bool waitForEvent(std::string_view event, std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;
  // The events only, in the order they came.
  std::vector<nlohmann::json> events() const;
  // Waits until the watcher is subscribed (a probe it publishes comes back).
  void waitUntilSubscribed(const MosquittoBroker& broker) const;

 private:
  TempDirectory folder_;
  std::unique_ptr<ChildProcess> process_;
};

// mosquitto_pub of one command to ROOT/cmd as the game master; its exit status.
int publishCommand(const MosquittoBroker& broker, const std::string& payload);
// Many commands in one go, one message each, as fast as the client sends them.
int publishCommands(const MosquittoBroker& broker, const std::vector<std::string>& payloads);

}  // namespace orx::testing
