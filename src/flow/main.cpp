// ORXTERM: the terminal flow on a real terminal, with the sound device, the system clock and date,
// and the shell as the command interpreter.

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "BuildInfo.hpp"
#include "console/Console.hpp"
#include "console/terminal/AsciicastRecorder.hpp"
#include "console/terminal/LinuxTerminal.hpp"
#include "console/posix/FileHelpers.hpp"
#include "console/posix/ScreenImageFile.hpp"
#include "console/terminal/ShellCommandRunner.hpp"
#include "console/posix/SystemClock.hpp"
#include "console/posix/SystemDate.hpp"
#include "console/posix/ThreadedTonePlayer.hpp"
#include "flow/DataFolder.hpp"
#include "flow/Flow.hpp"
#include "flow/Settings.hpp"
#include "records/RecordFile.hpp"

namespace {

constexpr int usageFailure = 2;
constexpr int runFailure = 1;

int complain(const std::string& message, int status) {
  std::cerr << "orxterm: " << message << "\n";
  return status;
}

// The flow on the terminal, recorded into `recording` when there is one. The terminal is given back
// (its destructor) before this returns, also when something throws.
int runOnTerminal(const orx::ProgramOptions& options, orx::TonePlayer& tones,
                  std::optional<orx::AsciicastFile> recording) {
  orx::LinuxTerminal terminal(STDIN_FILENO, STDOUT_FILENO,
                              {orx::colourTermAllowsTrueColor(std::getenv("COLORTERM")),
                               options.blink == orx::BlinkMode::soft});
  orx::installTerminalSignalHandlers(terminal);
  orx::catchFileSizeSignal();
  std::optional<orx::RecordingDisplay> recorder;
  if (recording) recorder.emplace(terminal, orx::systemClock(), std::move(*recording));
  orx::Display& display = recorder ? static_cast<orx::Display&>(*recorder) : terminal;
  orx::ShellCommandRunner commands(terminal);
  orx::SystemDate date;
  orx::RecordFile records(".");
  orx::Console console(orx::ConsoleServices{
      display, terminal, orx::systemClock(), tones, date, commands,
      orx::screenImagesIn("."),
      [&records] { records.closeAllFiles(); }});
  orx::Flow flow{console, records, options.settings, options.passDelay, {}, orx::ErrorTrap::titleTrap, {}};
  int status = orx::runFlow(flow);
  if (recorder) recorder->finish();  // a recording that could not be written is reported
  // What the screen could not tell is told once the terminal is the user's again.
  terminal.restore();
  for (const std::string& report : commands.reports()) complain(report, 0);
  if (const int error = terminal.restoreError(); error != 0) {
    status = complain(std::string("cannot give the terminal back its modes: ") + std::strerror(error), runFailure);
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  orx::ProgramOptions options;
  try {
    options = orx::parseOptions(std::vector<std::string>(argv + 1, argv + argc),
                                [](const char* name) -> const char* { return std::getenv(name); });
  } catch (const orx::UsageError& error) {
    return complain(std::string(error.what()) + " (orxterm --help lists the options)", usageFailure);
  }
  if (options.showHelp) {
    std::cout << orx::usageText();
    return 0;
  }
  if (options.showVersion) {
    std::cout << "orxterm " << orx::programVersion << "\n";
    return 0;
  }
  if (options.initFolder) return orx::initDataFolder(*options.initFolder, orx::demoDataFolder(), std::cout, std::cerr);
  if (options.directory && chdir(options.directory->c_str()) != 0) {
    return complain("cannot change to " + orx::printableText(*options.directory) + ": " + std::strerror(errno),
                    usageFailure);
  }
  if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) {
    return complain("standard input and output must be a terminal", usageFailure);
  }

  std::unique_ptr<orx::ThreadedTonePlayer> tones;
  try {
    tones = orx::makeTonePlayer({options.sound == orx::SoundOutput::automatic, options.wavFile, options.tempo});
  } catch (const std::exception& error) {
    return complain(error.what(), usageFailure);
  }

  // Created before the terminal is touched, so that a file that cannot be created leaves it as it was.
  std::optional<orx::AsciicastFile> recording;
  try {
    if (options.recordFile) recording.emplace(*options.recordFile);
  } catch (const std::system_error& error) {
    return complain("cannot create " + orx::printableText(*options.recordFile) + ": " + error.code().message(),
                    usageFailure);
  }

  try {
    const int status = runOnTerminal(options, *tones, std::move(recording));
    // The WAV file is complete only once the player is closed; a file that could not be written is
    // reported, not passed over.
    tones->close();
    orx::adviseInitWhenNoTitle(".", std::cerr);
    return status;
  } catch (const std::exception& error) {
    return complain(error.what(), runFailure);
  }
}
