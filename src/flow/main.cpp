// ORXTERM: the terminal flow on a real terminal or in a window of its own, with the sound device, the
// system clock and date, and the shell as the command interpreter.

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

#include "BuildInfo.hpp"
#include "console/Console.hpp"
#include "console/SafePointHooks.hpp"
#include "console/StageControls.hpp"
#include "console/posix/LastWords.hpp"
#include "console/posix/ServiceNotifier.hpp"
#include "console/TakeKeys.hpp"
#include "console/terminal/AsciicastRecorder.hpp"
#include "console/terminal/LinuxTerminal.hpp"
#include "console/posix/FileHelpers.hpp"
#include "console/posix/ScreenImageFile.hpp"
#include "console/terminal/ShellCommandRunner.hpp"
#include "console/terminal/TerminalCapabilities.hpp"
#include "console/posix/SystemClock.hpp"
#include "console/posix/SystemDate.hpp"
#include "console/posix/ThreadedTonePlayer.hpp"
#include "flow/CueRunner.hpp"
#include "flow/DataFolder.hpp"
#include "flow/Flow.hpp"
#include "flow/FlowEvents.hpp"
#include "flow/Settings.hpp"
#include "records/PristineRecords.hpp"
#include "records/RecordFile.hpp"
#if ORX_HAVE_CONTROL
#include "control/ControlUrl.hpp"
#include "control/ShowControl.hpp"
#endif
#include "show/ShowFile.hpp"
#include "show/TakeFile.hpp"
#if ORX_HAVE_WINDOW
#include "console/window/FrameLog.hpp"
#include "console/window/PsfFont.hpp"
#include "console/window/PtyCommandRunner.hpp"
#include "console/window/Screenshot.hpp"
#include "console/window/SdlWindow.hpp"
#include "console/window/ConsoleDevices.hpp"

#include <SDL_hints.h>
#endif

namespace {

constexpr int usageFailure = 2;
constexpr int runFailure = 1;
// How long the end of a run stays on the screen before --loop starts over at the title.
constexpr auto loopPause = std::chrono::seconds(3);

int complain(const std::string& message, int status) {
  std::cerr << "orxterm: " << message << "\n";
  return status;
}

// What the flow is shown on: the display (the terminal or window, or a recording around it) and the
// keys and command runner that come with it.
struct Stage {
  orx::Display& display;
  orx::KeySource& keys;
  orx::CommandRunner& commands;
  // Whether the display is gone (the window closed): the end of a run that --loop does not start over.
  std::function<bool()> gone = [] { return false; };
};

// Lines for the operator that the screen cannot show: the causes of the failures the traps caught
// and why the control desk's broker cannot be had. Told at once when standard error is not the
// terminal the screen is drawn on, else kept for the end of the run.
class OperatorLines : public orx::FlowEvents {
 public:
  explicit OperatorLines(bool tellAtOnce) : tellAtOnce_(tellAtOnce) {}

  // From any thread.
  void add(const std::string& line) {
    std::lock_guard lock(mutex_);
    if (tellAtOnce_) {
      std::cerr << "orxterm: " << line << std::endl;
    } else {
      kept_.push_back(line);
    }
  }
  void failure(const orx::FailureReport& report) override {
    add(orx::printableText(report.file.empty() ? report.kind : report.file) + ": " + orx::printableText(report.cause));
  }
  void tellKept() {
    std::lock_guard lock(mutex_);
    for (const std::string& line : kept_) std::cerr << "orxterm: " << line << "\n";
    kept_.clear();
  }

 private:
  std::mutex mutex_;
  bool tellAtOnce_;
  std::vector<std::string> kept_;
};

// What works beside the flow: the control desk (cues and events), the service manager's
// watchdog, and the operator's lines.
struct Beside {
  OperatorLines& lines;
  orx::CueSource* cues = nullptr;
  orx::FlowEvents* desk = nullptr;
  orx::SafePointHook* service = nullptr;
};

// The pause between two rounds, still a wait of the flow for what acts beside it.
void pauseBetweenRounds(orx::SafePointHook* hooks) {
  orx::Clock& clock = orx::systemClock();
  const orx::Nanoseconds deadline = clock.now() + loopPause;
  while (clock.now() < deadline) {
    if (hooks != nullptr && hooks->reached(orx::SafePoint::pausePass) == orx::SafePointAnswer::endPause) return;
    clock.sleepUntil(std::min(deadline, clock.now() + (hooks != nullptr ? hooks->interval() : loopPause)));
  }
}

// A take of --script: its answers, and for a run begun at the subject entry the access code that the
// warning screen took, the take's first answer.
struct Take {
  orx::TakeScript script;
  std::optional<std::string> accessCode;
};

// What the run shows: the options, the show file's texts and the take.
struct Production {
  const orx::ProgramOptions& options;
  const orx::ScreenTexts& texts;
  const std::optional<Take>& take;
};

// Runs the flow on the stage, and with --loop again after every end, each round from the title with a
// fresh state and, with --pristine, fresh records; a reset from the control desk starts the next round
// at once, a quit ends them. Every round starts here. Returns the exit status.
int runRounds(const Production& production, const Stage& stage, orx::TonePlayer& tones, const Beside& beside) {
  const orx::ProgramOptions& options = production.options;
  const orx::TerminalScreen first = orx::screenOf(options.startAt);
  orx::SystemDate date;
  orx::RecordFile records(".");
  orx::InjectedKeys keyboard(stage.keys);
  orx::BlankableDisplay display(stage.display);
  orx::FlowEventsFanOut events;
  events.add(beside.lines);
  if (beside.desk != nullptr) events.add(*beside.desk);
  orx::SafePointHooks hooks;
  if (beside.service != nullptr) hooks.add(*beside.service);
  std::optional<orx::CueRunner> cues;
  if (beside.cues != nullptr) hooks.add(cues.emplace(*beside.cues, keyboard, display));
  orx::SafePointHook* hook = hooks.empty() ? nullptr : &hooks;

  for (int run = 1;; ++run) {
    if (options.pristineFolder) orx::restorePristineRecords(*options.pristineFolder, ".");
    // Every round is the take again, from its first answer; keys the desk types pass through it as the
    // keyboard's do.
    std::optional<orx::TakeKeys> takeKeys;
    if (production.take) takeKeys.emplace(keyboard, orx::systemClock(), production.take->script);
    orx::KeySource& keys = takeKeys ? static_cast<orx::KeySource&>(*takeKeys) : keyboard;
    orx::Console console(orx::ConsoleServices{
        display, keys, orx::systemClock(), tones, date, stage.commands, orx::screenImagesIn("."),
        [&records] { records.closeAllFiles(); }, hook});
    orx::Flow flow{console, records, options.settings, options.passDelay, {}, orx::ErrorTrap::titleTrap, {},
                   production.texts, events};
    if (production.take && production.take->accessCode) flow.state.accessCode = *production.take->accessCode;
    orx::prepareStartAt(flow, first);
    if (cues) cues->attach(&flow);
    events.runStarted(run);
    try {
      const int status = orx::runFlow(flow, first);
      if (cues) cues->attach(nullptr);
      if (!options.loop || stage.gone()) return status;
      pauseBetweenRounds(hook);
    } catch (const orx::RunInterrupted& interrupted) {
      if (cues) cues->attach(nullptr);
      if (interrupted.how == orx::RunEndHow::quit) return 0;
    }
    keyboard.discardKeys();  // typed during the pause: not for the new round
  }
}

// The recording around the display, when there is one.
class RecordedDisplay {
 public:
  // The tones are recorded too, from the player's thread, until finish().
  RecordedDisplay(orx::Display& shown, std::optional<orx::AsciicastFile> recording, orx::ThreadedTonePlayer& tones)
      : shown_(shown), tones_(tones) {
    if (!recording) return;
    recorder_.emplace(shown, orx::systemClock(), std::move(*recording));
    tones_.listenToSpeaker([this](int frequency, orx::Nanoseconds start, orx::Nanoseconds length) {
      recorder_->recordTone(frequency, start, length);
    });
  }
  ~RecordedDisplay() { tones_.listenToSpeaker({}); }
  orx::Display& display() { return recorder_ ? static_cast<orx::Display&>(*recorder_) : shown_; }
  // A recording that could not be written is reported (it throws).
  void finish() {
    tones_.listenToSpeaker({});
    if (recorder_) recorder_->finish();
  }

 private:
  orx::Display& shown_;
  orx::ThreadedTonePlayer& tones_;
  std::optional<orx::RecordingDisplay> recorder_;
};

void tellReports(const std::vector<std::string>& reports) {
  for (const std::string& report : reports) complain(report, 0);
}

// The flow on the terminal. The terminal is given back (its destructor) before this returns, also
// when something throws.
int runOnTerminal(const Production& production, orx::ThreadedTonePlayer& tones,
                  std::optional<orx::AsciicastFile> recording, const Beside& beside) {
  const orx::ProgramOptions& options = production.options;
  orx::LinuxTerminal terminal(STDIN_FILENO, STDOUT_FILENO,
                              {orx::colourTermAllowsTrueColor(std::getenv("COLORTERM")),
                               options.blink == orx::BlinkMode::soft,
                               orx::terminalErasesInBackgroundColour(std::getenv("TERM"))});
  orx::installTerminalSignalHandlers(terminal);
  RecordedDisplay recorded(terminal, std::move(recording), tones);
  orx::ShellCommandRunner commands(terminal);
  int status = runRounds(production, {recorded.display(), terminal, commands}, tones, beside);
  recorded.finish();
  // What the screen could not tell is told once the terminal is the user's again.
  terminal.restore();
  tellReports(commands.reports());
  beside.lines.tellKept();
  if (const int error = terminal.restoreError(); error != 0) {
    status = complain(std::string("cannot give the terminal back its modes: ") + std::strerror(error), runFailure);
  }
  return status;
}

#if ORX_HAVE_WINDOW
// The font, or a message that names the file, what is wrong with it, and for the default font the
// package it comes with.
std::variant<orx::PsfFont, std::string> windowFont(const orx::WindowOptions& window) {
  try {
    return orx::PsfFont::load(window.fontFile ? std::filesystem::path(*window.fontFile) : orx::defaultFontFile());
  } catch (const orx::FontError& error) {
    std::string message = orx::printableText(error.what());
    if (!window.fontFile) {
      message += " (the default font comes with the Debian package " + std::string(orx::defaultFontPackage) +
                 "; or name one with --font FILE)";
    }
    return message;
  }
}

orx::WindowRenderer windowRenderer(orx::RendererChoice choice) {
  switch (choice) {
    case orx::RendererChoice::software: return orx::WindowRenderer::software;
    case orx::RendererChoice::gl: return orx::WindowRenderer::gl;
    case orx::RendererChoice::automatic: break;
  }
  return orx::WindowRenderer::automatic;
}

// Print Screen in the window: the picture in `folder`, or a message on why it could not be saved.
void savePrintScreen(const orx::Picture& picture, const std::filesystem::path& folder) {
  try {
    orx::saveScreenshot(picture, folder.empty() ? "." : folder, std::chrono::system_clock::now());
  } catch (const std::exception& error) {
    complain(std::string("cannot save the picture: ") + error.what(), 0);
  }
}

// The flow in a window of its own.
int runInWindow(const Production& production, std::unique_ptr<orx::SdlWindow> window, orx::ThreadedTonePlayer& tones,
                std::optional<orx::AsciicastFile> recording, const Beside& beside) {
  RecordedDisplay recorded(*window, std::move(recording), tones);
  orx::PtyCommandRunner commands(*window, recorded.display());
  const orx::SdlWindow& shown = *window;
  const int status =
      runRounds(production, {recorded.display(), *window, commands, [&shown] { return shown.closed(); }}, tones,
                beside);
  recorded.finish();
  const bool displayLost = window->displayLost();
  window.reset();
  // As a hang-up ends the run on the terminal: the records are written, and the status is 0.
  if (displayLost) complain("the display was lost; the run ended", 0);
  tellReports(commands.reports());
  beside.lines.tellKept();
  return status;
}
#endif

const char* environmentVariable(const char* name) { return std::getenv(name); }

// The show file in force: the one --show names, else orxterm.toml when the data folder holds one.
std::optional<std::filesystem::path> showFileOf(const orx::ProgramOptions& options) {
  if (options.noShow) return std::nullopt;
  if (options.showFile) return *options.showFile;
  std::error_code failure;
  if (std::filesystem::exists(orx::defaultShowFileName, failure)) return std::string(orx::defaultShowFileName);
  return std::nullopt;
}

// The pristine records of --pristine must be there before the run begins.
std::optional<std::string> pristineRefusal(const std::string& folder) {
  try {
    if (orx::recordFileNames(folder).empty()) return "--pristine " + folder + ": the folder holds no record file";
  } catch (const orx::PristineRecordsError& error) {
    return "--pristine: " + std::string(error.what());
  }
  return std::nullopt;
}

// The take of --script, read from the data folder like the show file. A run begun at the subject entry
// skips the warning screen's answer, the first: it stands as the access code typed there.
std::optional<Take> takeOf(const orx::ProgramOptions& options) {
  if (!options.take.scriptFile) {
    if (options.take.autoplay || options.take.anyKeySubmits) {
      throw orx::UsageError("--autoplay and --script-any-key type the answers of --script FILE: name one");
    }
    return std::nullopt;
  }
  Take take{{orx::readTakeFile(*options.take.scriptFile), options.take.anyKeySubmits, options.take.autoplay,
             options.take.seed},
            std::nullopt};
  std::vector<std::string>& answers = take.script.answers;
  if (options.startAt == orx::FirstScreen::subjectEntry && !answers.empty()) {
    take.accessCode = answers.front();
    answers.erase(answers.begin());
  }
  return take;
}

#if ORX_HAVE_CONTROL
std::string hostName() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
  return name;
}

// The link's options from the command line and the environment, or the message that refuses them.
// The password is taken out of the environment, so that no command run from the flow sees it.
std::variant<orx::MqttLinkOptions, std::string> controlLinkOptions(const orx::ControlOptions& control) {
  orx::MqttLinkOptions link;
  try {
    link.endpoint = orx::parseControlUrl(*control.url, hostName());
  } catch (const orx::ControlUrlError& error) {
    return "bad value for --control: '" + orx::printableText(orx::withoutPassword(*control.url)) + "': " + error.what();
  }
  if (const char* password = std::getenv("ORXTERM_CONTROL_PASSWORD")) link.password = password;
  unsetenv("ORXTERM_CONTROL_PASSWORD");
  if (control.passwordFile) {
    try {
      std::string text = orx::readFile(*control.passwordFile, 4096);
      text = text.substr(0, text.find_first_of("\r\n"));
      link.password = std::move(text);
    } catch (const std::system_error& error) {
      return "cannot read the password file " + orx::printableText(*control.passwordFile) + ": " +
             error.code().message();
    }
  }
  if (link.password && !link.endpoint.user) return "--control: a password needs a user name in the URL (USER@HOST)";
  if (!link.endpoint.tls && (control.caFile || control.certFile || control.keyFile)) {
    return "--control-ca, --control-cert and --control-key need an mqtts:// URL";
  }
  if (control.certFile.has_value() != control.keyFile.has_value()) {
    return "--control-cert and --control-key go together";
  }
  link.caFile = control.caFile;
  link.certFile = control.certFile;
  link.keyFile = control.keyFile;
  link.clientId = "orxterm-" + hostName() + "-" + std::to_string(getpid());
  return link;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  orx::ProgramOptions options;
  try {
    options = orx::parseOptions(arguments, environmentVariable);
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
  if (options.printShow) {
    std::cout << orx::builtInShowFile();
    return 0;
  }
  if (options.initFolder) return orx::initDataFolder(*options.initFolder, orx::demoDataFolder(), std::cout, std::cerr);
  // Print Screen's pictures go where orxterm was started, not into the data folder of -C.
  std::error_code noFolder;
  const std::filesystem::path startFolder = std::filesystem::current_path(noFolder);
  if (options.directory && chdir(options.directory->c_str()) != 0) {
    return complain("cannot change to " + orx::printableText(*options.directory) + ": " + std::strerror(errno),
                    usageFailure);
  }
  // The show file sits in the data folder; its settings give way to the environment and the options.
  orx::Show show;
  if (const auto showFile = showFileOf(options)) {
    try {
      show = orx::readShowFile(*showFile);
      options = orx::parseOptions(arguments, environmentVariable, show.settings);
    } catch (const orx::UsageError& error) {
      return complain(error.what(), usageFailure);
    }
  }
  if (options.pristineFolder) {
    if (const auto refusal = pristineRefusal(*options.pristineFolder)) {
      return complain(orx::printableText(*refusal), usageFailure);
    }
  }
  std::optional<Take> take;
  try {
    take = takeOf(options);
  } catch (const orx::UsageError& error) {
    return complain(error.what(), usageFailure);
  }
  const Production production{options, show.texts, take};
  // Its files are taken in the data folder, as those of --wav and --record are.
#if ORX_HAVE_CONTROL
  std::optional<orx::MqttLinkOptions> control;
  if (options.control.url) {
    std::variant<orx::MqttLinkOptions, std::string> made = controlLinkOptions(options.control);
    if (auto* failure = std::get_if<std::string>(&made)) return complain(*failure, usageFailure);
    control = std::move(std::get<orx::MqttLinkOptions>(made));
  }
#else
  if (options.control.url) {
    return complain("this orxterm is built without show control (libmosquitto, nlohmann-json): --control cannot be used",
                    usageFailure);
  }
#endif
  const bool onTerminal = isatty(STDIN_FILENO) != 0 && isatty(STDOUT_FILENO) != 0;
  if (options.display == orx::DisplayChoice::terminal && !onTerminal) {
    return complain("--display terminal: standard input and output must be a terminal", usageFailure);
  }
  const bool inWindow = options.display == orx::DisplayChoice::window ||
                        (options.display == orx::DisplayChoice::automatic && !onTerminal);
#if ORX_HAVE_WINDOW
  std::optional<orx::PsfFont> font;  // before the window, which draws with it to its end
  std::optional<orx::FrameLog> frameLog;  // before the window, which writes to it to its end
  std::unique_ptr<orx::SdlWindow> window;
  if (inWindow) {
    auto loaded = windowFont(options.window);
    if (auto* failure = std::get_if<std::string>(&loaded)) return complain(*failure, usageFailure);
    font.emplace(std::move(std::get<orx::PsfFont>(loaded)));
    if (options.window.drmDevice) {
      SDL_SetHint(SDL_HINT_KMSDRM_DEVICE_INDEX, std::to_string(*options.window.drmDevice).c_str());
    }
    // On the console a device the user may not open would give a window without a picture or keys.
    if (orx::windowGoesToTheConsole([](const char* name) -> const char* { return std::getenv(name); })) {
      if (auto refused = orx::consoleDeviceRefusal("/dev", options.window.drmDevice)) {
        return complain(*refused, usageFailure);
      }
    }
    if (options.window.frameLogFile) {
      try {
        frameLog.emplace(*options.window.frameLogFile, options.window.frameRate);
      } catch (const std::system_error& error) {
        return complain("cannot open " + orx::printableText(*options.window.frameLogFile) + ": " +
                            error.code().message(),
                        usageFailure);
      }
    }
  }
#else
  if (inWindow) {
    return complain(onTerminal || options.display == orx::DisplayChoice::window
                        ? "this orxterm is built without the window display (SDL2): use --display terminal"
                        : "standard input and output are not a terminal, and this orxterm is built without the "
                          "window display (SDL2): run it in a terminal",
                    usageFailure);
  }
#endif

  std::unique_ptr<orx::ThreadedTonePlayer> tones;
  try {
    // Told before the screen is drawn, so that it stands in the terminal's scroll-back or the journal.
    tones = orx::makeTonePlayer({options.sound, options.wavFile, options.tempo},
                                [](const std::string& notice) { complain(notice, 0); });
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

#if ORX_HAVE_WINDOW
  if (inWindow) {
    try {
      std::function<void(const orx::PresentedFrame&)> logFrame;
      if (frameLog) logFrame = [&frameLog](const orx::PresentedFrame& presented) { frameLog->add(presented); };
      window = std::make_unique<orx::SdlWindow>(orx::SdlWindow::Options{
          *font, options.window.cellWidth, options.window.fullscreen, orx::windowLook(options.window),
          options.window.blackBorder, 0, 0,
          [&startFolder](const orx::Picture& picture) { savePrintScreen(picture, startFolder); }, tones.get(),
          windowRenderer(options.window.renderer), options.window.frameRate, std::move(logFrame)});
    } catch (const orx::WindowError& error) {
      if (options.display == orx::DisplayChoice::window) {
        return complain(std::string("cannot open the window: ") + error.what(), usageFailure);
      }
      return complain(std::string("standard input and output are not a terminal, and no window can be opened: ") +
                          error.what(),
                      usageFailure);
    }
  }
#endif

  // Standard error that is the screen's terminal waits for the end of the run.
  OperatorLines lines(inWindow || isatty(STDERR_FILENO) == 0);
  Beside beside{lines};
  const std::unique_ptr<orx::ServiceNotifier> service = orx::ServiceNotifier::fromEnvironment();
  beside.service = service.get();
#if ORX_HAVE_CONTROL
  std::unique_ptr<orx::ShowControl> desk;
  if (control) {
    try {
      desk = std::make_unique<orx::ShowControl>(std::move(*control), [&lines](const std::string& line) { lines.add(line); });
    } catch (const std::exception& error) {
      return complain(std::string("--control: ") + error.what(), usageFailure);
    }
    beside.cues = desk.get();
    beside.desk = desk.get();
  }
  // Before the desk goes, after it came.
  std::optional<orx::LastWords> lastWords;
  if (desk) lastWords.emplace([&desk](int signalNumber) { desk->endedBySignal(signalNumber); });
#endif

  try {
    orx::catchFileSizeSignal();
#if ORX_HAVE_WINDOW
    const int status = window ? runInWindow(production, std::move(window), *tones, std::move(recording), beside)
                              : runOnTerminal(production, *tones, std::move(recording), beside);
#else
    const int status = runOnTerminal(production, *tones, std::move(recording), beside);
#endif
    // The WAV file is complete only once the player is closed; a file that could not be written is
    // reported, not passed over.
    tones->close();
#if ORX_HAVE_WINDOW
    if (frameLog && frameLog->failure()) {
      return complain("cannot write " + orx::printableText(*options.window.frameLogFile) + ": " + *frameLog->failure(),
                      runFailure);
    }
#endif
    orx::adviseInitWhenNoTitle(".", std::cerr);
    return status;
  } catch (const orx::PristineRecordsError& error) {
    return complain("--pristine: " + orx::printableText(error.what()), runFailure);
  } catch (const std::exception& error) {
    return complain(error.what(), runFailure);
  }
}
