#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "console/window/FrameRate.hpp"
#include "console/window/Look.hpp"
#include "console/posix/SoundOutput.hpp"

namespace orx {

// How long the alarm screen stays once its counted pause is over: no longer, until a key is
// pressed, or for a number of seconds.
struct AlarmHold {
  enum class Kind { none, key, seconds };
  Kind kind = Kind::none;
  double seconds = 0;
};

// The four settings of the run, fixed at start-up, and how the alarm's payoff is held. Codes are
// held in capitals.
struct Settings {
  std::string dialNumber = "(202)555-0173";
  std::string inputModeCode = "KOBRA";
  std::string commandCode = "TIVERN";
  int lockThreshold = 5;
  AlarmHold alarmHold;
};

// Where the show's control desk is: the broker's address and the files of a TLS connection. The
// password is never an option.
struct ControlOptions {
  std::optional<std::string> url;  // mqtt://[USER@]HOST[:PORT][/ROOT] or mqtts://...
  std::optional<std::string> caFile;
  std::optional<std::string> certFile;
  std::optional<std::string> keyFile;
  std::optional<std::string> passwordFile;
};

enum class BlinkMode { terminal, soft };
// Where the screen is shown: automatic picks the terminal when standard input and output are one,
// otherwise a window.
enum class DisplayChoice { automatic, terminal, window };

// Who draws the window's looks: the graphics card where there is one (automatic), the processor, or
// OpenGL in any case.
enum class RendererChoice { automatic, software, gl };

// How the window shows the screen.
struct WindowOptions {
  std::optional<std::string> fontFile;  // the default console font when not given
  int cellWidth = 9;
  bool fullscreen = false;
  std::string look = "vga";             // a preset of lookNamed()
  std::vector<std::string> lookOptions;  // NAME=VALUE, in the order given, over the preset
  bool blackBorder = false;             // --border black
  RendererChoice renderer = RendererChoice::automatic;
  std::optional<int> drmDevice;  // on the console: SDL's index of the graphics card, /dev/dri/card<N>
  FrameRate frameRate = vgaFrameRate;      // --frame-rate: the frames presented a second
  std::optional<std::string> frameLogFile;  // --frame-log FILE: a line for each frame presented
};

// Where a run begins: at the title, or for a retake at the warning screen or the subject entry.
enum class FirstScreen { start, warning, subjectEntry };

// A take for the camera: the answers of a take file typed whatever the actor presses, or by themselves.
struct TakeOptions {
  std::optional<std::string> scriptFile;  // --script FILE
  bool anyKeySubmits = false;             // --script-any-key
  bool autoplay = false;                  // --autoplay
  std::uint64_t seed = 0;                 // --seed N: the rhythm of autoplay
};

// Everything the command line and the environment decide.
struct ProgramOptions {
  Settings settings;
  std::optional<std::string> directory;  // -C DIR
  std::chrono::microseconds passDelay{500};
  double tempo = 1.0;
  SoundOutput sound = SoundOutput::automatic;
  std::optional<std::string> wavFile;
  BlinkMode blink = BlinkMode::terminal;
  DisplayChoice display = DisplayChoice::automatic;
  WindowOptions window;
  std::optional<std::string> recordFile;  // --record FILE.cast
  bool loop = false;                      // start over after every end, for a kiosk
  ControlOptions control;
  std::optional<std::string> initFolder;  // --init DIR: make a data folder and end
  std::optional<std::string> showFile;    // --show FILE, in place of orxterm.toml
  bool noShow = false;                    // --no-show: no show file at all
  bool printShow = false;                 // --print-show: print the built-in show file and end
  std::optional<std::string> pristineFolder;  // --pristine DIR: the records every round starts from
  TakeOptions take;
  FirstScreen startAt = FirstScreen::start;  // --start-at SCREEN
  bool showHelp = false;
  bool showVersion = false;
};

// A bad option or value; the message names it.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A bad value in a show file or a take file; the message starts with the file and the line.
class ShowFileError : public UsageError {
 public:
  using UsageError::UsageError;
};

// A setting of a show file: an option's long name without "--", and its value: true or false for an
// option without a value, the value's text otherwise. `origin` is "FILE:LINE", for messages.
struct ShowSetting {
  std::string name;
  std::variant<bool, std::string> value;
  std::string origin;
};

// Reads the options (argv without the program name) over the environment's ORXTERM_* settings, over
// the settings of a show file; an option wins over the environment, which wins over the show file.
// `environment` looks up a variable (nullptr when unset). The show file's settings must name known
// settings of the right kind (see showSettingKind); a bad value there throws ShowFileError.
ProgramOptions parseOptions(const std::vector<std::string>& arguments, const char* (*environment)(const char*),
                            std::span<const ShowSetting> showSettings = {});

// What a show file may set: every option by its long name without "--", as true or false when it takes
// no value; an option that may be given more than once (repeatable) also as an array of its values, in
// their order. The options about the run of the program itself (--show, --help, -C...) only on the
// command line.
enum class ShowSettingKind { flag, value, repeatable, commandLineOnly };
std::optional<ShowSettingKind> showSettingKind(std::string_view name);

// Every setting a show file may hold, in the order of the options, with its built-in value as text
// (empty when it has none: the option is not given by default).
struct ShowSettingEntry {
  std::string name;
  ShowSettingKind kind;
  std::string_view builtIn;
};
std::vector<ShowSettingEntry> showSettingEntries();

std::string usageText();

// The window's look: the preset with the options given over it. The values were checked when they
// were read.
Look windowLook(const WindowOptions& options);

// A text for a message on the terminal: printable ASCII as it is, every other byte as \xNN, so that a
// value given on the command line can neither move the cursor nor break the message's one line.
std::string printableText(std::string_view text);

}  // namespace orx
