// Show control's figures on loopback, with a mosquitto broker of the bench's own:
//  - cue latency: from publishing a `type` command to the changed cells written to the terminal;
//  - many props on one broker: orxterm processes on pseudo-terminals, each running a road with
//    control on, the events received against those published, and the processor time they took.

#include <fcntl.h>
#include <mosquitto.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/process/ChildProcess.hpp"
#include "support/process/LoopbackPort.hpp"
#include "support/process/ProgramOnPath.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

double secondsOf(const timeval& time) { return time.tv_sec + time.tv_usec / 1e6; }

// The broker: anonymous on loopback, persistence off, in a folder of its own.
struct Broker {
  explicit Broker(const fs::path& folder) : port(orx::testing::freeLoopbackPort()) {
    fs::create_directories(folder);
    const fs::path config = folder / "mosquitto.conf";
    std::ofstream(config) << "listener " << port << " 127.0.0.1\npersistence false\nallow_anonymous true\n"
                          << "max_queued_messages 100000\nset_tcp_nodelay true\n";
    // The Debian package puts the broker in /usr/sbin, which a user's PATH may lack.
    const fs::path program = orx::testing::programOnPath("mosquitto").value_or("/usr/sbin/mosquitto");
    process = orx::testing::startChild({.arguments = {program.string(), "-c", config.string()}});
    // Until it listens.
    for (int attempt = 0; attempt < 500; ++attempt) {
      if (orx::testing::acceptsConnections(port)) return;
      std::this_thread::sleep_for(10ms);
    }
    throw std::runtime_error("the broker did not start");
  }
  // User and system time so far, from /proc.
  double processorSeconds() const {
    std::ifstream stat("/proc/" + std::to_string(process->pid()) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    std::vector<std::string> values;
    while (fields >> field) values.push_back(field);
    return (std::stod(values.at(11)) + std::stod(values.at(12))) / static_cast<double>(sysconf(_SC_CLK_TCK));
  }
  int port;
  std::unique_ptr<orx::testing::ChildProcess> process;
};

// One orxterm on a pseudo-terminal of 25 rows by 80 columns in a data folder of its own.
struct PropProcess {
  PropProcess(const fs::path& data, const std::vector<std::string>& arguments) {
    winsize size{25, 80, 0, 0};
    int follower = -1;
    if (openpty(&master, &follower, nullptr, nullptr, &size) != 0) throw std::runtime_error("no pseudo-terminal");
    // The other props started later must not hold this one's terminal.
    fcntl(master, F_SETFD, FD_CLOEXEC);
    close(follower);
    process = orx::testing::startChild(
        {.arguments = arguments, .variables = {"TERM=xterm-256color"}, .folder = data, .terminal = ptsname(master)});
    fcntl(master, F_SETFL, O_NONBLOCK);
  }
  ~PropProcess() {
    process->stop(SIGKILL);
    close(master);
  }
  // Reads what it wrote; true when something came.
  bool readOutput() {
    char bytes[65536];
    bool any = false;
    for (;;) {
      const ssize_t length = read(master, bytes, sizeof bytes);
      if (length <= 0) return any;
      output.append(bytes, static_cast<std::size_t>(length));
      any = true;
    }
  }
  void type(std::string_view keys) { (void)!write(master, keys.data(), keys.size()); }

  std::unique_ptr<orx::testing::ChildProcess> process;
  int master = -1;
  std::string output;
  bool ended = false;
  int stage = 0;
};

fs::path makeDataFolder(const fs::path& folder) {
  fs::create_directories(folder);
  for (const char* name : {"USR.SCR", "HALLORAN.DAT", "HALLORAN.HST", "HALLORAN.INV", "ALARM.DAT"}) {
    fs::copy_file(fs::path(ORX_SOURCE_DIR) / "demo" / name, folder / name);
  }
  return folder;
}

// A libmosquitto client of the bench's own.
struct Client {
  explicit Client(int port, const char* id) {
    client = mosquitto_new(id, true, this);
    mosquitto_int_option(client, MOSQ_OPT_TCP_NODELAY, 1);
    mosquitto_message_callback_set(client, [](mosquitto*, void* self, const mosquitto_message* message) {
      auto* me = static_cast<Client*>(self);
      std::lock_guard lock(me->mutex);
      me->received.emplace_back(message->topic,
                                std::string(static_cast<const char*>(message->payload),
                                            static_cast<std::size_t>(message->payloadlen)));
    });
    if (mosquitto_connect(client, "127.0.0.1", port, 30) != MOSQ_ERR_SUCCESS) throw std::runtime_error("no broker");
    mosquitto_loop_start(client);
  }
  ~Client() {
    mosquitto_disconnect(client);
    mosquitto_loop_stop(client, false);
    mosquitto_destroy(client);
  }
  void publish(const std::string& topic, const std::string& payload) {
    mosquitto_publish(client, nullptr, topic.c_str(), static_cast<int>(payload.size()), payload.data(), 1, false);
  }
  mosquitto* client;
  std::mutex mutex;
  std::vector<std::pair<std::string, std::string>> received;
};

double percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<std::size_t>(fraction * static_cast<double>(values.size())))];
}

bool waitForOutput(PropProcess& prop, std::string_view text, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    pollfd ready{prop.master, POLLIN, 0};
    poll(&ready, 1, 10);
    prop.readOutput();
    if (prop.output.find(text) != std::string::npos) return true;
  }
  return false;
}

void cueLatency(const fs::path& folder) {
  Broker broker(folder);
  const std::string url = "mqtt://127.0.0.1:" + std::to_string(broker.port) + "/bench/latency";
  PropProcess prop(makeDataFolder(folder / "latency"), {ORXTERM_BINARY, "--fast", "--control", url});
  if (!waitForOutput(prop, "ACCESS CODE", 20s)) throw std::runtime_error("no warning screen");
  Client desk(broker.port, "bench-desk");
  std::this_thread::sleep_for(500ms);  // the prop's connection is up
  prop.readOutput();
  std::vector<double> latencies;
  constexpr int samples = 300;
  for (int i = 0; i < samples; ++i) {
    const char letter = static_cast<char>('A' + i % 26);
    prop.output.clear();
    // Esc clears the line before it is full; its own output is waited for first.
    if (i % 100 == 99) {
      desk.publish("bench/latency/cmd", R"({"cmd": "key", "key": "Esc"})");
      std::this_thread::sleep_for(50ms);
      prop.readOutput();
      prop.output.clear();
    }
    const auto sent = Clock::now();
    desk.publish("bench/latency/cmd", nlohmann::json{{"cmd", "type"}, {"text", std::string(1, letter)}}.dump());
    if (!waitForOutput(prop, std::string(1, letter), 2s)) {
      throw std::runtime_error("cue " + std::to_string(i) + " never showed: " + prop.output.substr(0, 200));
    }
    latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
    std::this_thread::sleep_for(25ms);  // within the 50 commands a second the prop takes
  }
  std::printf("cue latency (type on loopback to its cells written to the terminal, %d cues): median %.2f ms, "
              "99th percentile %.2f ms, maximum %.2f ms (goal: 99th percentile under 10 ms)\n",
              samples, percentile(latencies, 0.5), percentile(latencies, 0.99),
              *std::max_element(latencies.begin(), latencies.end()));
}

void manyProps(const fs::path& folder, int count) {
  Broker broker(folder);
  Client watcher(broker.port, "bench-watcher");
  mosquitto_subscribe(watcher.client, nullptr, "bench/+/events", 1);
  std::this_thread::sleep_for(300ms);
  const double brokerBefore = broker.processorSeconds();
  // The props are the only children waited for from here on (the broker is waited for at its end).
  rusage childrenBefore{};
  getrusage(RUSAGE_CHILDREN, &childrenBefore);
  std::vector<std::unique_ptr<PropProcess>> props;
  const auto start = Clock::now();
  for (int i = 0; i < count; ++i) {
    const std::string url = "mqtt://127.0.0.1:" + std::to_string(broker.port) + "/bench/prop" + std::to_string(i);
    props.push_back(std::make_unique<PropProcess>(makeDataFolder(folder / ("prop" + std::to_string(i))),
                                                  std::vector<std::string>{ORXTERM_BINARY, "--fast", "--sound",
                                                                           "none", "--control", url}));
  }
  // Each prop's road: a code, a subject, no history, no other check: sign-off.
  const std::vector<std::pair<std::string, std::string>> road = {
      {"ACCESS CODE", "1\r"}, {"last name", "HALLORAN\rM\r1\r"}, {"(Y/N)", "N"}, {"ANOTHER CHECK", "N\r"}};
  int running = count;
  int failed = 0;
  const auto deadline = Clock::now() + 120s;
  while (running > 0 && Clock::now() < deadline) {
    std::vector<pollfd> ready;
    for (const auto& prop : props) ready.push_back({prop->master, POLLIN, 0});
    poll(ready.data(), ready.size(), 20);
    for (auto& prop : props) {
      if (prop->ended) continue;
      prop->readOutput();
      if (prop->stage < static_cast<int>(road.size()) && prop->output.find(road[prop->stage].first) != std::string::npos) {
        prop->output.clear();
        prop->type(road[prop->stage++].second);
      }
      if (const std::optional<int> status = prop->process->exitStatusWithin(0ms)) {
        prop->ended = true;
        --running;
        if (*status != 0) ++failed;
      }
    }
  }
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  std::this_thread::sleep_for(2s);  // the last events on their way
  const double brokerSeconds = broker.processorSeconds() - brokerBefore;
  rusage children{};
  getrusage(RUSAGE_CHILDREN, &children);
  const double propSeconds = secondsOf(children.ru_utime) + secondsOf(children.ru_stime) -
                             secondsOf(childrenBefore.ru_utime) - secondsOf(childrenBefore.ru_stime);
  std::set<std::pair<std::string, long>> seen;
  long published = 0;
  {
    std::lock_guard lock(watcher.mutex);
    for (const auto& [topic, payload] : watcher.received) {
      const nlohmann::json event = nlohmann::json::parse(payload, nullptr, false);
      if (event.is_object()) seen.emplace(topic, event.value("seq", 0L));
    }
  }
  // Each road publishes its events numbered from 1: the highest number of each prop is how many.
  std::map<std::string, long> highest;
  for (const auto& [topic, seq] : seen) highest[topic] = std::max(highest[topic], seq);
  for (const auto& [topic, seq] : highest) published += seq;
  published += static_cast<long>(count - static_cast<int>(highest.size())) * 11;  // a prop never heard from
  const long received = static_cast<long>(seen.size());
  std::printf("%d props on one broker, each a road of 11 events with --fast --sound none: %d ended in %.1f s (%d "
              "failed, %d still running); events published %ld, received %ld, lost %ld (goal 0); processor: "
              "broker %.2f s, props %.2f s together (%.3f s each)\n",
              count, count - running, wall, failed, running, published, received, published - received, brokerSeconds,
              propSeconds, propSeconds / count);
}

}  // namespace

int main(int argc, char** argv) {
  const int props = argc > 1 ? std::atoi(argv[1]) : 100;
  mosquitto_lib_init();
  // A folder of its own in the system's temporary folder.
  std::string pattern = (fs::temp_directory_path() / "orx-control-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    std::fprintf(stderr, "control_bench: cannot make a folder in %s\n", fs::temp_directory_path().c_str());
    return 1;
  }
  const fs::path folder = pattern;
  try {
    cueLatency(folder / "latency");
    manyProps(folder / "many", props);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "control_bench: %s\n", error.what());
    fs::remove_all(folder);
    return 1;
  }
  fs::remove_all(folder);
  mosquitto_lib_cleanup();
  return 0;
}
