#include "Mosquitto.hpp"

#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/process/ProgramOnPath.hpp"

namespace orx::testing {

namespace {

using namespace std::chrono_literals;

std::string readText(const std::filesystem::path& path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

void writeText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream file(path);
  file << text;
}

std::string currentUserName() {
  const passwd* entry = getpwuid(geteuid());
  return entry != nullptr ? entry->pw_name : "root";
}

}  // namespace

std::optional<TlsFiles> makeTlsFiles(const std::filesystem::path& folder, std::string& why) {
  const TlsFiles files{folder / "ca.crt", folder / "server.crt", folder / "server.key", folder / "client.crt",
                       folder / "client.key"};
  const std::string caKey = (folder / "ca.key").string();
  const std::string request = (folder / "server.csr").string();
  const std::string extensions = (folder / "server.ext").string();
  writeText(extensions, "subjectAltName=IP:127.0.0.1,DNS:localhost\n");
  const std::vector<std::vector<std::string>> steps = {
      {"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=orxterm test CA",
       "-keyout", caKey, "-out", files.ca.string()},
      {"openssl", "req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout",
       files.serverKey.string(), "-out", request},
      {"openssl", "x509", "-req", "-in", request, "-CA", files.ca.string(), "-CAkey", caKey, "-CAcreateserial",
       "-days", "2", "-extfile", extensions, "-out", files.serverCertificate.string()},
      {"openssl", "req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=prop", "-keyout", files.clientKey.string(),
       "-out", request},
      {"openssl", "x509", "-req", "-in", request, "-CA", files.ca.string(), "-CAkey", caKey, "-CAcreateserial",
       "-days", "2", "-out", files.clientCertificate.string()},
  };
  for (const auto& step : steps) {
    const RunResult result = runToEnd(step, 30s);
    if (result.exitStatus != 0) {
      why = "openssl failed: " + result.output;
      return std::nullopt;
    }
  }
  return files;
}

MosquittoBroker::MosquittoBroker(std::optional<TlsFiles> tls) : tls_(std::move(tls)), port_(freeLoopbackPort()) {
  const std::filesystem::path passwords = folder() / "passwords";
  for (const auto& [user, password] : {std::pair{propUser, propPassword}, {deskUser, deskPassword}}) {
    setPassword(user, password);
  }
  // The prop may write only its own reports and read only its commands.
  const std::string root = propRoot;
  writeText(folder() / "acl", "user " + std::string(propUser) + "\n" +
                                  "topic write " + root + "/status\n" +
                                  "topic write " + root + "/state\n" +
                                  "topic write " + root + "/events\n" +
                                  "topic read " + root + "/cmd\n\n" +
                                  "user " + std::string(deskUser) + "\n" +
                                  "topic readwrite " + root + "/#\n");
  std::string config = "listener " + std::to_string(port_) + " 127.0.0.1\n" +
                       "persistence false\n"
                       // A burst of queued events must reach a watcher that takes them slower than they come.
                       "max_queued_messages 10000\n"
                       "allow_anonymous false\n"
                       "password_file " + passwords.string() + "\n" +
                       "acl_file " + (folder() / "acl").string() + "\n" +
                       "user " + currentUserName() + "\n" +
                       "log_dest stdout\n";
  if (tls_) {
    config += "cafile " + tls_->ca.string() + "\ncertfile " + tls_->serverCertificate.string() + "\nkeyfile " +
              tls_->serverKey.string() + "\n";
    if (tls_->clientsShowCertificates) config += "require_certificate true\n";
  }
  writeText(folder() / "mosquitto.conf", config);
  start();
}

MosquittoBroker::~MosquittoBroker() { stop(); }

void MosquittoBroker::start() {
  // The Debian package puts the broker in /usr/sbin, which a user's PATH may lack.
  const std::filesystem::path broker = programOnPath("mosquitto").value_or("/usr/sbin/mosquitto");
  // Its log runs on over restarts.
  process_ = startChild({.arguments = {broker.string(), "-c", (folder() / "mosquitto.conf").string()},
                         .output = ProcessStream::appendedTo(folder() / "log")});
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!acceptsConnections(port_)) {
    if (process_->exitStatusWithin(0ms) || std::chrono::steady_clock::now() > deadline) {
      throw std::runtime_error("the broker did not start: " + log());
    }
    std::this_thread::sleep_for(20ms);
  }
}

void MosquittoBroker::setPassword(const std::string& user, const std::string& password) {
  const std::filesystem::path passwords = folder() / "passwords";
  std::vector<std::string> arguments{"mosquitto_passwd", "-b"};
  if (!std::filesystem::exists(passwords)) arguments.push_back("-c");
  arguments.insert(arguments.end(), {passwords.string(), user, password});
  if (runToEnd(arguments, 30s).exitStatus != 0) throw std::runtime_error("mosquitto_passwd failed");
}

void MosquittoBroker::letPropIn(bool allowed) {
  setPassword(propUser, allowed ? propPassword : std::string(propPassword) + "-refused");
  // The broker reads its password file again on SIGHUP.
  if (process_) process_->signal(SIGHUP);
}

void MosquittoBroker::stop() {
  if (process_) process_->stop(SIGTERM, 10s);
  process_.reset();
}

std::string MosquittoBroker::log() const { return readText(folder() / "log"); }

std::string MosquittoBroker::propUrl() const {
  return std::string(tls_ ? "mqtts://" : "mqtt://") + propUser + "@127.0.0.1:" + std::to_string(port_) + "/" +
         propRoot;
}

std::vector<std::string> MosquittoBroker::deskArguments() const {
  std::vector<std::string> arguments{"-h", "127.0.0.1", "-p", std::to_string(port_), "-u", deskUser,
                                     "-P", deskPassword, "-q", "1"};
  if (tls_) arguments.insert(arguments.end(), {"--cafile", tls_->ca.string()});
  if (tls_ && tls_->clientsShowCertificates) {
    arguments.insert(arguments.end(), {"--cert", tls_->clientCertificate.string(), "--key", tls_->clientKey.string()});
  }
  return arguments;
}

nlohmann::json MqttMessage::json() const { return nlohmann::json::parse(payload, nullptr, false); }

std::string MqttMessage::event() const {
  const nlohmann::json parsed = json();
  return parsed.is_object() && parsed.contains("event") ? parsed["event"].get<std::string>() : "";
}

MqttWatcher::MqttWatcher(const MosquittoBroker& broker) {
  std::vector<std::string> arguments{"mosquitto_sub"};
  const auto desk = broker.deskArguments();
  arguments.insert(arguments.end(), desk.begin(), desk.end());
  arguments.insert(arguments.end(), {"-t", std::string(propRoot) + "/#", "-F", "%r %t %p"});
  process_ = startChild({.arguments = arguments, .output = ProcessStream::file(folder_.path() / "messages")});
}

std::vector<MqttMessage> MqttWatcher::messages() const {
  std::vector<MqttMessage> found;
  std::istringstream lines(readText(folder_.path() / "messages"));
  std::string line;
  // A last line without its end is still being written.
  while (std::getline(lines, line) && !lines.eof()) {
    const std::size_t first = line.find(' ');
    const std::size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
    if (second == std::string::npos) continue;
    found.push_back({line.substr(0, first) == "1", line.substr(first + 1, second - first - 1), line.substr(second + 1)});
  }
  return found;
}

bool MqttWatcher::waitFor(const std::function<bool(const MqttMessage&)>& wanted,
                          std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    for (const MqttMessage& message : messages()) {
      if (wanted(message)) return true;
    }
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
}

bool MqttWatcher::waitForEvent(std::string_view event, std::chrono::milliseconds timeout) const {
  return waitFor([&](const MqttMessage& message) { return message.event() == event; }, timeout);
}

std::vector<nlohmann::json> MqttWatcher::events() const {
  std::vector<nlohmann::json> found;
  for (const MqttMessage& message : messages()) {
    if (message.topic != std::string(propRoot) + "/events") continue;
    nlohmann::json event = message.json();
    if (!event.is_object()) throw std::runtime_error("an event that is no JSON object: " + message.payload);
    found.push_back(std::move(event));
  }
  return found;
}

void MqttWatcher::waitUntilSubscribed(const MosquittoBroker& broker) const {
  const std::string probeTopic = std::string(propRoot) + "/probe";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::vector<std::string> arguments{"mosquitto_pub"};
    const auto desk = broker.deskArguments();
    arguments.insert(arguments.end(), desk.begin(), desk.end());
    arguments.insert(arguments.end(), {"-t", probeTopic, "-m", "probe"});
    runToEnd(arguments, 30s);
    if (waitFor([&](const MqttMessage& message) { return message.topic == probeTopic; }, 100ms)) return;
  }
  throw std::runtime_error("the watcher never subscribed");
}

int publishCommand(const MosquittoBroker& broker, const std::string& payload) {
  std::vector<std::string> arguments{"mosquitto_pub"};
  const auto desk = broker.deskArguments();
  arguments.insert(arguments.end(), desk.begin(), desk.end());
  arguments.insert(arguments.end(), {"-t", std::string(propRoot) + "/cmd", "-m", payload});
  return runToEnd(arguments, 30s).exitStatus;
}

int publishCommands(const MosquittoBroker& broker, const std::vector<std::string>& payloads) {
  std::string lines;
  for (const std::string& payload : payloads) lines += payload + "\n";
  std::vector<std::string> arguments{"mosquitto_pub"};
  const auto desk = broker.deskArguments();
  arguments.insert(arguments.end(), desk.begin(), desk.end());
  arguments.insert(arguments.end(), {"-t", std::string(propRoot) + "/cmd", "-l"});
  return runToEnd({.arguments = arguments, .input = ProcessStream::text(lines)}, 30s).exitStatus;
}

}  // namespace orx::testing
