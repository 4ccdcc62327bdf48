#include "flow/Settings.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string_view>
#include <utility>
#include <stdexcept>
#include <vector>

#include "console/AsciiCase.hpp"

namespace orx {

namespace {

// The line editor takes 255 characters; the command code is also the command line, which the
// command interpreter takes up to 124 characters long.
constexpr std::size_t longestInputCode = 255;
constexpr std::size_t longestCommandCode = 124;
constexpr long longestPassDelayMicroseconds = 1'000'000;
constexpr double slowestTempo = 0.01;
constexpr double fastestTempo = 1000.0;

[[noreturn]] void badValue(std::string_view source, std::string_view value, std::string_view expected) {
  throw UsageError("bad value for " + std::string(source) + ": '" + printableText(value) + "' (" +
                   std::string(expected) + ")");
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isPrintableAscii(char c) { return c >= ' ' && c <= '~'; }

std::string dialNumberFrom(std::string_view source, const std::string& value) {
  constexpr std::string_view pattern = "(NNN)NNN-NNNN";
  const bool fits = value.size() == pattern.size() &&
                    std::equal(pattern.begin(), pattern.end(), value.begin(),
                               [](char p, char c) { return p == 'N' ? isDigit(c) : p == c; });
  if (!fits) badValue(source, value, "a number of the form (NNN)NNN-NNNN");
  return value;
}

int lockThresholdFrom(std::string_view source, const std::string& value) {
  if (value.size() != 1 || !isDigit(value[0])) badValue(source, value, "one digit, 0 to 9");
  return value[0] - '0';
}

// A code as it is held: in capitals. It must be something the operator can type at the code entry.
// The keyboard gives a typed character above ASCII as its code page 437 byte, while the command line
// and the environment give it in the locale's encoding: such a code could never be matched.
std::string codeFrom(std::string_view source, const std::string& value, std::size_t longest) {
  const bool typeable = std::all_of(value.begin(), value.end(), isPrintableAscii);
  if (value.empty() || value.size() > longest || !typeable) {
    badValue(source, value, "1 to " + std::to_string(longest) + " printable ASCII characters");
  }
  return asciiUpperCase(value);
}

std::chrono::microseconds passDelayFrom(std::string_view source, const std::string& value) {
  long microseconds = -1;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), microseconds);
  if (error != std::errc() || end != value.data() + value.size() || microseconds < 0 ||
      microseconds > longestPassDelayMicroseconds) {
    badValue(source, value, "whole microseconds, 0 to 1000000");
  }
  return std::chrono::microseconds(microseconds);
}

double tempoFrom(std::string_view source, const std::string& value) {
  double factor = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), factor);
  if (error != std::errc() || end != value.data() + value.size() || !std::isfinite(factor) ||
      factor < slowestTempo || factor > fastestTempo) {
    badValue(source, value, "a factor from 0.01 to 1000");
  }
  return factor;
}

SoundOutput soundFrom(std::string_view source, const std::string& value) {
  if (value == "auto") return SoundOutput::automatic;
  if (value == "none") return SoundOutput::none;
  badValue(source, value, "auto or none");
}

BlinkMode blinkFrom(std::string_view source, const std::string& value) {
  if (value == "terminal") return BlinkMode::terminal;
  if (value == "soft") return BlinkMode::soft;
  badValue(source, value, "terminal or soft");
}

DisplayChoice displayFrom(std::string_view source, const std::string& value) {
  if (value == "auto") return DisplayChoice::automatic;
  if (value == "terminal") return DisplayChoice::terminal;
  if (value == "window") return DisplayChoice::window;
  badValue(source, value, "auto, terminal or window");
}

int cellWidthFrom(std::string_view source, const std::string& value) {
  if (value == "8") return 8;
  if (value == "9") return 9;
  badValue(source, value, "8 or 9");
}

std::string fileNameFrom(std::string_view source, const std::string& value) {
  if (value.empty()) badValue(source, value, "a file name");
  return value;
}

std::string lookFrom(std::string_view source, const std::string& value) {
  try {
    lookNamed(value);
  } catch (const std::invalid_argument& expected) {
    badValue(source, value, expected.what());
  }
  return value;
}

std::string lookOptionFrom(std::string_view source, const std::string& value) {
  try {
    Look look;
    setLookOption(look, value);
  } catch (const std::invalid_argument& expected) {
    badValue(source, value, expected.what());
  }
  return value;
}

bool blackBorderFrom(std::string_view source, const std::string& value) {
  if (value == "black") return true;
  if (value == "screen") return false;
  badValue(source, value, "black or screen");
}

RendererChoice rendererFrom(std::string_view source, const std::string& value) {
  if (value == "auto") return RendererChoice::automatic;
  if (value == "software") return RendererChoice::software;
  if (value == "gl") return RendererChoice::gl;
  badValue(source, value, "auto, software or gl");
}

void setDirectory(ProgramOptions& o, std::string_view source, const std::string& value) {
  o.directory = fileNameFrom(source, value);
}
void setDisplay(ProgramOptions& o, std::string_view source, const std::string& value) {
  o.display = displayFrom(source, value);
}
void setDialNumber(ProgramOptions& o, std::string_view source, const std::string& value) {
  o.settings.dialNumber = dialNumberFrom(source, value);
}
void setLockThreshold(ProgramOptions& o, std::string_view source, const std::string& value) {
  o.settings.lockThreshold = lockThresholdFrom(source, value);
}
void setInputCode(ProgramOptions& o, std::string_view source, const std::string& value) {
  o.settings.inputModeCode = codeFrom(source, value, longestInputCode);
}
void setCommandCode(ProgramOptions& o, std::string_view source, const std::string& value) {
  o.settings.commandCode = codeFrom(source, value, longestCommandCode);
}

using Setter = void (*)(ProgramOptions&, std::string_view source, const std::string& value);

struct EnvironmentSetting {
  const char* variable;
  Setter set;
};

constexpr std::array<EnvironmentSetting, 5> environmentSettings{{
    {"ORXTERM_DISPLAY", setDisplay},
    {"ORXTERM_DIAL_NUMBER", setDialNumber},
    {"ORXTERM_LOCK_THRESHOLD", setLockThreshold},
    {"ORXTERM_INPUT_CODE", setInputCode},
    {"ORXTERM_COMMAND_CODE", setCommandCode},
}};

struct ValueOption {
  std::string_view name;
  Setter set;
};

constexpr std::array<ValueOption, 20> valueOptions{{
    {"-C", setDirectory},
    {"--dir", setDirectory},
    {"--dial-number", setDialNumber},
    {"--lock-threshold", setLockThreshold},
    {"--input-code", setInputCode},
    {"--command-code", setCommandCode},
    {"--pass-delay", [](ProgramOptions& o, std::string_view s, const std::string& v) { o.passDelay = passDelayFrom(s, v); }},
    {"--tempo", [](ProgramOptions& o, std::string_view s, const std::string& v) { o.tempo = tempoFrom(s, v); }},
    {"--sound", [](ProgramOptions& o, std::string_view s, const std::string& v) { o.sound = soundFrom(s, v); }},
    {"--wav", [](ProgramOptions& o, std::string_view s, const std::string& v) { o.wavFile = fileNameFrom(s, v); }},
    {"--blink", [](ProgramOptions& o, std::string_view s, const std::string& v) { o.blink = blinkFrom(s, v); }},
    {"--display", setDisplay},
    {"--font", [](ProgramOptions& o, std::string_view s, const std::string& v) { o.window.fontFile = fileNameFrom(s, v); }},
    {"--cell-width", [](ProgramOptions& o, std::string_view s, const std::string& v) { o.window.cellWidth = cellWidthFrom(s, v); }},
    {"--look", [](ProgramOptions& o, std::string_view s, const std::string& v) { o.window.look = lookFrom(s, v); }},
    {"--look-option",
     [](ProgramOptions& o, std::string_view s, const std::string& v) { o.window.lookOptions.push_back(lookOptionFrom(s, v)); }},
    {"--border", [](ProgramOptions& o, std::string_view s, const std::string& v) { o.window.blackBorder = blackBorderFrom(s, v); }},
    {"--renderer", [](ProgramOptions& o, std::string_view s, const std::string& v) { o.window.renderer = rendererFrom(s, v); }},
    {"--record", [](ProgramOptions& o, std::string_view s, const std::string& v) { o.recordFile = fileNameFrom(s, v); }},
    {"--init", [](ProgramOptions& o, std::string_view s, const std::string& v) { o.initFolder = fileNameFrom(s, v); }},
}};

// The options that take no value.
struct FlagOption {
  std::string_view name;
  void (*set)(ProgramOptions&);
};

constexpr std::array<FlagOption, 7> flagOptions{{
    {"--help", [](ProgramOptions& o) { o.showHelp = true; }},
    {"-h", [](ProgramOptions& o) { o.showHelp = true; }},
    {"--version", [](ProgramOptions& o) { o.showVersion = true; }},
    {"--fullscreen", [](ProgramOptions& o) { o.window.fullscreen = true; }},
    {"--crt", [](ProgramOptions& o) { o.window.look = "crt"; }},
    {"--loop", [](ProgramOptions& o) { o.loop = true; }},
    {"--fast",
     [](ProgramOptions& o) {
       o.passDelay = std::chrono::microseconds(0);
       o.tempo = 100.0;
       o.sound = SoundOutput::none;
     }},
}};

template <typename Option, std::size_t count>
const Option* findOption(const std::array<Option, count>& options, std::string_view name) {
  const auto found =
      std::find_if(options.begin(), options.end(), [name](const Option& option) { return option.name == name; });
  return found == options.end() ? nullptr : &*found;
}

}  // namespace

ProgramOptions parseOptions(const std::vector<std::string>& arguments,
                            const char* (*environment)(const char*)) {
  ProgramOptions options;
  // An option wins over the environment, also over a bad value there: that is refused only when no
  // option gives the same setting.
  std::vector<std::pair<Setter, UsageError>> environmentRefusals;
  for (const EnvironmentSetting& setting : environmentSettings) {
    const char* value = environment(setting.variable);
    if (value == nullptr) continue;
    try {
      setting.set(options, setting.variable, value);
    } catch (const UsageError& refusal) {
      environmentRefusals.emplace_back(setting.set, refusal);
    }
  }
  std::vector<Setter> givenByOption;

  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // "--name VALUE" or "--name=VALUE"; the options without a value take no "=".
    const std::size_t equals = argument.rfind("--", 0) == 0 ? argument.find('=') : std::string::npos;
    const std::string name = argument.substr(0, equals);
    if (const FlagOption* flag = findOption(flagOptions, name)) {
      if (equals != std::string::npos) throw UsageError("option " + name + " takes no value");
      flag->set(options);
      continue;
    }
    const ValueOption* option = findOption(valueOptions, name);
    if (option == nullptr) {
      throw UsageError(argument.rfind('-', 0) == 0 ? "unknown option: " + printableText(name)
                                                   : "unexpected argument: " + printableText(argument));
    }
    givenByOption.push_back(option->set);
    if (equals != std::string::npos) {
      option->set(options, name, argument.substr(equals + 1));
    } else if (i + 1 < arguments.size()) {
      option->set(options, name, arguments[++i]);
    } else {
      throw UsageError("option " + name + " needs a value");
    }
  }
  for (const auto& [set, refusal] : environmentRefusals) {
    if (std::find(givenByOption.begin(), givenByOption.end(), set) == givenByOption.end()) throw refusal;
  }
  return options;
}

Look windowLook(const WindowOptions& options) {
  Look look = lookNamed(options.look);
  for (const std::string& option : options.lookOptions) setLookOption(look, option);
  return look;
}

std::string printableText(std::string_view text) {
  static constexpr char hexDigits[] = "0123456789abcdef";
  std::string shown;
  for (const char c : text) {
    if (isPrintableAscii(c)) {
      shown.push_back(c);
      continue;
    }
    const auto byte = static_cast<unsigned char>(c);
    shown += "\\x";
    shown.push_back(hexDigits[byte >> 4]);
    shown.push_back(hexDigits[byte & 15]);
  }
  return shown;
}

std::string usageText() {
  return "Usage: orxterm [options]\n"
         "Stages a dial-up connection to the ORVALIS records terminal. Runs in the data directory\n"
         "(the current directory), which holds USR.SCR and the record files.\n"
         "\n"
         "  -C, --dir DIR              change to DIR first\n"
         "  --dial-number TEXT         the number dialled, (NNN)NNN-NNNN (default (202)555-0173)\n"
         "  --lock-threshold DIGIT     the special-access lock's threshold, 0-9 (default 5)\n"
         "  --input-code CODE          the input-mode code (default KOBRA)\n"
         "  --command-code CODE        the command code and command line (default TIVERN)\n"
         "  --pass-delay MICROSECONDS  the wait of each pause pass (default 500)\n"
         "  --tempo FACTOR             run the tone clock FACTOR times faster (default 1)\n"
         "  --sound auto|none          play tones on the sound device, or stay silent (default auto)\n"
         "  --wav FILE                 also write the tones to a WAV file\n"
         "  --blink terminal|soft      let the terminal blink, or blink by redrawing (default terminal)\n"
         "  --fast                     the same as --pass-delay 0 --tempo 100 --sound none\n"
         "  --display auto|terminal|window\n"
         "                             show the screen in this terminal or in a window of its own\n"
         "                             (default auto: the terminal when there is one)\n"
         "  --font FILE                the window's PSF console font (default the VGA font of console-data)\n"
         "  --cell-width 8|9           the window's cell width in pixels (default 9)\n"
         "  --fullscreen               start the window full screen (Alt+Enter switches)\n"
         "  --look vga|crt|green|amber|white\n"
         "                             the window's look: the sharp VGA picture (default), a colour\n"
         "                             monitor, or a green, amber or white monochrome monitor\n"
         "  --crt                      the same as --look crt\n"
         "  --look-option NAME=VALUE   change one effect of the look (repeatable): scanlines, bloom,\n"
         "                             curvature, vignette, noise, flicker 0-1; brightness, contrast\n"
         "                             0-2; persistence (afterglow) 0-1000 ms; mask none|aperture|\n"
         "                             slot|shadow\n"
         "  --border screen|black      around the window's picture, the screen's border colour\n"
         "                             (default) or black\n"
         "  --renderer auto|software|gl\n"
         "                             draw the look on the graphics card with OpenGL, or on the\n"
         "                             processor (default auto: OpenGL where it runs on a card)\n"
         "  --record FILE.cast         record the run as an asciicast v2 file\n"
         "  --loop                     start over at the title after every end (a kiosk)\n"
         "  --init DIR                 make DIR a data folder with the demo's title and records, and end\n"
         "  -h, --help                 show this text\n"
         "  --version                  show the version\n"
         "\n"
         "The four settings can also come from ORXTERM_DIAL_NUMBER, ORXTERM_LOCK_THRESHOLD,\n"
         "ORXTERM_INPUT_CODE and ORXTERM_COMMAND_CODE, which keeps the codes out of the process\n"
         "list, and the display from ORXTERM_DISPLAY; an option wins over the environment. Codes are\n"
         "taken in capitals.\n";
}

}  // namespace orx
