#pragma once

// A PulseAudio daemon of the test's own: no system service and no user's session, its runtime folder,
// state and socket in a temporary folder, one null sink (mono, 48 kHz) whose monitor a recording
// (parec) listens to. Only the processes started here are ended here.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/TempDirectory.hpp"
#include "support/process/ChildProcess.hpp"

namespace orx::testing {

class PulseServer {
 public:
  // Starts the daemon and waits until its socket takes connections. Throws std::runtime_error, with
  // the daemon's log, when it does not come up.
  PulseServer();
  ~PulseServer();
  PulseServer(const PulseServer&) = delete;
  PulseServer& operator=(const PulseServer&) = delete;

  // Whether pulseaudio and parec are installed, for the tests to skip without them.
  static bool available();

  // The variables that send a client to this server and nowhere else.
  std::vector<std::pair<std::string, std::optional<std::string>>> clientEnvironment() const;
  std::string serverAddress() const { return "unix:" + socket_.string(); }

  // Records the sink's monitor (all that is played) until stopRecording(), which returns the samples,
  // mono, 16 bits, at `sampleRate`.
  void startRecording();
  std::vector<std::int16_t> stopRecording();

  static constexpr int sampleRate = 48'000;

 private:
  TempDirectory folder_;
  std::filesystem::path socket_;
  std::unique_ptr<ChildProcess> daemon_;
  std::unique_ptr<ChildProcess> recorder_;
};

}  // namespace orx::testing
