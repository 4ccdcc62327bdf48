#pragma once

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/window/Look.hpp"

namespace orx {

// The four settings of the run, fixed at start-up. Codes are held in capitals.
struct Settings {
  std::string dialNumber = "(202)555-0173";
  std::string inputModeCode = "KOBRA";
  std::string commandCode = "TIVERN";
  int lockThreshold = 5;
};

enum class SoundOutput { automatic, none };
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
  std::optional<std::string> initFolder;  // --init DIR: make a data folder and end
  bool showHelp = false;
  bool showVersion = false;
};

// A bad option or value; the message names it.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads the options (argv without the program name) over the environment's ORXTERM_* settings; an
// option wins over the environment. `environment` looks up a variable (nullptr when unset).
ProgramOptions parseOptions(const std::vector<std::string>& arguments,
                            const char* (*environment)(const char*));

std::string usageText();

// The window's look: the preset with the options given over it. The values were checked when they
// were read.
Look windowLook(const WindowOptions& options);

// A text for a message on the terminal: printable ASCII as it is, every other byte as \xNN, so that a
// value given on the command line can neither move the cursor nor break the message's one line.
std::string printableText(std::string_view text);

}  // namespace orx
