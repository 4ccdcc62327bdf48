/*
 * Runs a private PulseAudio daemon and a parec recorder as child processes, with their files in
 * one temporary folder. The constructor writes the daemon's start script, starts it and polls its
 * socket until a connection succeeds. A recording goes to a raw file, which is read back as
 * samples only after parec has ended.
 */
#include "support/PulseServer.hpp"

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

#include "support/process/ProgramOnPath.hpp"

namespace orx::testing {

namespace {

constexpr const char* sinkName = "orxterm_test";

bool takesConnections(const std::filesystem::path& socketPath) {
  const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address is zeroed and the copy stops one byte short, so the path stays terminated.
  std::strncpy(address.sun_path, socketPath.c_str(), sizeof(address.sun_path) - 1);
  const bool connected = ::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
  ::close(descriptor);
  return connected;
}

// A file that cannot be opened gives an empty string, so a missing log or recording does not throw
// here.
std::string fileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

bool PulseServer::available() { return programOnPath("pulseaudio") && programOnPath("parec"); }

PulseServer::PulseServer() : socket_(folder_.path() / "native") {
  const std::filesystem::path script = folder_.path() / "server.pa";
  // The stream is a temporary: it is flushed and closed at the end of this statement, before the
  // daemon reads the script.
  std::ofstream(script) << "load-module module-null-sink sink_name=" << sinkName << " rate=" << sampleRate
                        << " channels=1\n"
                        << "load-module module-native-protocol-unix socket=" << socket_.string()
                        << " auth-anonymous=1\n"
                        << "set-default-sink " << sinkName << "\n";
  // -n: no default configuration, only the script; never a daemon in the background, never idle out.
  daemon_ = startChild({.arguments = {"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                                    "--disable-shm=yes", "--log-target=stderr", "-F", script.string()},
                      .variables = {"HOME=" + folder_.path().string(),
                                    "PULSE_RUNTIME_PATH=" + (folder_.path() / "run").string(),
                                    "PULSE_STATE_PATH=" + (folder_.path() / "state").string()},
                      .output = ProcessStream::file(folder_.path() / "daemon.log")});
  // Up to 200 naps of 50 ms, so about 10 seconds before giving up.
  for (int attempt = 0; attempt < 200 && !takesConnections(socket_); ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (!takesConnections(socket_)) {
    // The daemon is ended before its log is read, so that the message holds all it wrote.
    daemon_.reset();
    throw std::runtime_error("pulseaudio did not come up; its log:\n" + fileText(folder_.path() / "daemon.log"));
  }
}

// The recorder is a client of the daemon and goes first. The folder is a member, removed after
// this body, when neither process writes in it any more.
PulseServer::~PulseServer() {
  recorder_.reset();
  daemon_.reset();
}

std::vector<std::pair<std::string, std::optional<std::string>>> PulseServer::clientEnvironment() const {
  // The client gets a runtime folder apart from the daemon's own.
  return {{"PULSE_SERVER", serverAddress()},
          {"PULSE_RUNTIME_PATH", (folder_.path() / "client-run").string()},
          {"PULSE_SINK", std::string(sinkName)}};
}

void PulseServer::startRecording() {
  recorder_ = startChild({.arguments = {"parec", "--server=" + serverAddress(),
                                      "--device=" + std::string(sinkName) + ".monitor", "--raw", "--format=s16le",
                                      "--rate=" + std::to_string(sampleRate), "--channels=1", "--latency-msec=10"},
                        .output = ProcessStream::file(folder_.path() / "recording.raw"),
                        .errors = ProcessStream::file(folder_.path() / "parec.log")});
  // parec records from the moment its stream is connected: give it that moment.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

std::vector<std::int16_t> PulseServer::stopRecording() {
  // SIGINT asks parec to finish; stop() also waits for its end, so the file no longer grows when
  // it is read below.
  if (recorder_) recorder_->stop(SIGINT);
  recorder_.reset();
  const std::string bytes = fileText(folder_.path() / "recording.raw");
  // An odd last byte is dropped: 5 bytes give 2 samples. The copy takes the bytes as they lie, so
  // s16le matches std::int16_t on a little-endian host.
  std::vector<std::int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

}  // namespace orx::testing
