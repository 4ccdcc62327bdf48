/*
 * Turns the show file's settings, the environment and the command line into one ProgramOptions,
 * refusing values that do not fit. A setting with a value has a checker, which turns its text into
 * a typed value or throws UsageError, and a setter that stores the result; table rows tie names to
 * setters. parseOptions applies the sources from weakest to strongest on the same object, so a
 * later one overwrites an earlier one. The same tables tell which names a show file may use and
 * what their built-in values are, so a new option needs a row there and its lines in the usage
 * text.
 */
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
// One second. The refusal in passDelayFrom spells this limit out by hand, so the two change
// together.
constexpr long longestPassDelayMicroseconds = 1'000'000;
// Both tempo bounds are themselves allowed, and both are repeated as words in the refusal of
// tempoFrom.
constexpr double slowestTempo = 0.01;
constexpr double fastestTempo = 1000.0;

// Being noreturn, it lets the checkers below end on a call to it without a return value, and lets
// them use a checked value after it without an else. The source is whatever name the user wrote:
// an option, an environment variable or a show file's setting.
[[noreturn]] void badValue(std::string_view source, std::string_view value, std::string_view expected) {
  // The value passes through printableText, so control characters or bytes above ASCII in it reach
  // the message only as hex escapes.
  throw UsageError("bad value for " + std::string(source) + ": '" + printableText(value) + "' (" +
                   std::string(expected) + ")");
}

// Compares characters directly, so the locale has no say in what counts as a digit.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Space to tilde. A byte above 127 fails whether char is signed (it is negative, below the space)
// or unsigned (it is above the tilde).
bool isPrintableAscii(char c) { return c >= ' ' && c <= '~'; }

std::string dialNumberFrom(std::string_view source, const std::string& value) {
  // N stands for a digit here and every other character for itself, so (202)555-0173 fits and
  // 202-555-0173 does not.
  constexpr std::string_view pattern = "(NNN)NNN-NNNN";
  // The length is compared first because std::equal with three iterators reads 13 characters of
  // the value without checking where it ends.
  const bool fits = value.size() == pattern.size() &&
                    std::equal(pattern.begin(), pattern.end(), value.begin(),
                               [](char p, char c) { return p == 'N' ? isDigit(c) : p == c; });
  if (!fits) badValue(source, value, "a number of the form (NNN)NNN-NNNN");
  return value;
}

int lockThresholdFrom(std::string_view source, const std::string& value) {
  // The length test runs before value[0] is looked at, and it also refuses 10 or 05: one character
  // is the whole form.
  if (value.size() != 1 || !isDigit(value[0])) badValue(source, value, "one digit, 0 to 9");
  return value[0] - '0';
}

// A code as it is held: in capitals. It must be something the operator can type at the code entry.
// The keyboard gives a typed character above ASCII as its code page 437 byte, while the command line
// and the environment give it in the locale's encoding: such a code could never be matched.
std::string codeFrom(std::string_view source, const std::string& value, std::size_t longest) {
  // True for an empty value too, which is why emptiness has a test of its own below.
  const bool typeable = std::all_of(value.begin(), value.end(), isPrintableAscii);
  if (value.empty() || value.size() > longest || !typeable) {
    badValue(source, value, "1 to " + std::to_string(longest) + " printable ASCII characters");
  }
  // The caller gets the capitals, not the text as given: kobra is held as KOBRA, so whatever is
  // compared with it must be in capitals as well.
  return asciiUpperCase(value);
}

// The number must fill the whole value: from_chars skips no leading space and stops at the first
// character it cannot use, so 500us or 1e3 leaves end short of the value's end and is refused. An
// empty value comes back as an error.
std::chrono::microseconds passDelayFrom(std::string_view source, const std::string& value) {
  long microseconds = -1;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), microseconds);
  if (error != std::errc() || end != value.data() + value.size() || microseconds < 0 ||
      microseconds > longestPassDelayMicroseconds) {
    badValue(source, value, "whole microseconds, 0 to 1000000");
  }
  return std::chrono::microseconds(microseconds);
}

// Unlike the pass delay, this takes fractions and exponents: 0.5 and 1e3 are both good, and 1e3 is
// just the upper bound.
double tempoFrom(std::string_view source, const std::string& value) {
  double factor = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), factor);
  // from_chars also reads the words nan and inf. A NaN would slip through both range comparisons,
  // since each is false for it, so isfinite has to refuse it.
  if (error != std::errc() || end != value.data() + value.size() || !std::isfinite(factor) ||
      factor < slowestTempo || factor > fastestTempo) {
    badValue(source, value, "a factor from 0.01 to 1000");
  }
  return factor;
}

// The words are matched exactly, small letters included: ALSA is refused. The same holds for the
// other checkers that choose from a list of words.
SoundOutput soundFrom(std::string_view source, const std::string& value) {
  if (value == "auto") return SoundOutput::automatic;
  if (value == "pulse") return SoundOutput::pulse;
  if (value == "alsa") return SoundOutput::alsa;
  if (value == "none") return SoundOutput::none;
  badValue(source, value, "auto, pulse, alsa or none");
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

// Compared as text and not parsed, so only these two spellings pass: 09 or 9.0 is refused.
int cellWidthFrom(std::string_view source, const std::string& value) {
  if (value == "8") return 8;
  if (value == "9") return 9;
  badValue(source, value, "8 or 9");
}

// SDL's device index on the console: the N of /dev/dri/cardN.
int drmDeviceFrom(std::string_view source, const std::string& value) {
  // The limit appears again in the refusal below as words.
  constexpr int highestDrmDevice = 63;
  int index = -1;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), index);
  if (error != std::errc() || end != value.data() + value.size() || index < 0 || index > highestDrmDevice) {
    badValue(source, value, "the number of a graphics card, 0 to 63 (/dev/dri/cardN)");
  }
  return index;
}

// The whole range of 64 bits is allowed, so the range check is left to from_chars:
// 18446744073709551616 is one too many and comes back as an error. A minus sign is no part of an
// unsigned number there, so -1 is refused too instead of wrapping round.
std::uint64_t seedFrom(std::string_view source, const std::string& value) {
  std::uint64_t seed = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seed);
  if (error != std::errc() || end != value.data() + value.size()) {
    badValue(source, value, "a whole number from 0 to 18446744073709551615");
  }
  return seed;
}

// These names start with capitals, unlike the words of the other choices, and are matched that
// way.
FirstScreen firstScreenFrom(std::string_view source, const std::string& value) {
  if (value == "Start") return FirstScreen::start;
  if (value == "Warning") return FirstScreen::warning;
  if (value == "SubjectEntry") return FirstScreen::subjectEntry;
  badValue(source, value, "Start, Warning or SubjectEntry");
}

// Only an empty name is refused; whether the file or folder exists is not looked at here. It
// serves folders as well as files.
std::string fileNameFrom(std::string_view source, const std::string& value) {
  if (value.empty()) badValue(source, value, "a file name");
  return value;
}

std::string lookFrom(std::string_view source, const std::string& value) {
  try {
    // Called only for the exception it throws on an unknown name; the look it returns is dropped.
    // The name itself is kept, and windowLook builds the look from it once every source has been
    // read.
    lookNamed(value);
  } catch (const std::invalid_argument& expected) {
    // The text of the exception becomes the part in brackets that tells what was expected, so it
    // has to read well there.
    badValue(source, value, expected.what());
  }
  return value;
}

std::string lookOptionFrom(std::string_view source, const std::string& value) {
  try {
    // A scratch look, thrown away after the trial. The option stays text until windowLook applies
    // it, because a later --look may still change the look it belongs to.
    Look look;
    setLookOption(look, value);
  } catch (const std::invalid_argument& expected) {
    badValue(source, value, expected.what());
  }
  return value;
}

// True means the black border, false the screen's own border colour.
bool blackBorderFrom(std::string_view source, const std::string& value) {
  if (value == "black") return true;
  if (value == "screen") return false;
  badValue(source, value, "black or screen");
}

FrameRate frameRateFrom(std::string_view source, const std::string& value) {
  const std::optional<FrameRate> rate = frameRateNamed(value);
  // badValue does not return, so the optional holds a rate when it is dereferenced below.
  if (!rate) badValue(source, value, frameRateNames);
  return *rate;
}

RendererChoice rendererFrom(std::string_view source, const std::string& value) {
  if (value == "auto") return RendererChoice::automatic;
  if (value == "software") return RendererChoice::software;
  if (value == "gl") return RendererChoice::gl;
  badValue(source, value, "auto, software or gl");
}

AlarmHold alarmHoldFrom(std::string_view source, const std::string& value) {
  // The word is tried before the number. The 0 only fills the seconds field, since the kind is
  // key.
  if (value == "key") return {AlarmHold::Kind::key, 0};
  double seconds = -1;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
  // Whole and fractional seconds up to a day (86400) are taken, both ends included. A value of 0
  // still gives the kind seconds, so it differs from a hold that was never set.
  if (value.empty() || error != std::errc() || end != value.data() + value.size() || !std::isfinite(seconds) ||
      seconds < 0 || seconds > 86400) {
    badValue(source, value, "key, or seconds from 0 to 86400");
  }
  return {AlarmHold::Kind::seconds, seconds};
}

// Checked for its form where it is used: that needs the show control, which may be left out.
std::string controlUrlFrom(std::string_view source, const std::string& value) {
  if (value.empty()) badValue(source, value, "mqtt://[USER@]HOST[:PORT][/ROOT] or mqtts://...");
  return value;
}

// The checker runs before the assignment here and in the setters below, so a refused value throws
// and leaves the field as it was.
void setDirectory(ProgramOptions& o, std::string_view source, const std::string& value) {
  o.directory = fileNameFrom(source, value);
}
// A named function rather than a lambda in the table, because the environment table and the option
// table must hold the same pointer: parseOptions compares setters to see that an option replaces a
// variable. The same goes for the other setters that both tables use.
void setDisplay(ProgramOptions& o, std::string_view source, const std::string& value) {
  o.display = displayFrom(source, value);
}
void setDialNumber(ProgramOptions& o, std::string_view source, const std::string& value) {
  o.settings.dialNumber = dialNumberFrom(source, value);
}
void setLockThreshold(ProgramOptions& o, std::string_view source, const std::string& value) {
  o.settings.lockThreshold = lockThresholdFrom(source, value);
}
// Differs from the command code only in its limit: 255 characters here, 124 there.
void setInputCode(ProgramOptions& o, std::string_view source, const std::string& value) {
  o.settings.inputModeCode = codeFrom(source, value, longestInputCode);
}
void setCommandCode(ProgramOptions& o, std::string_view source, const std::string& value) {
  o.settings.commandCode = codeFrom(source, value, longestCommandCode);
}
void setControl(ProgramOptions& o, std::string_view source, const std::string& value) {
  o.control.url = controlUrlFrom(source, value);
}

using Setter = void (*)(ProgramOptions&, std::string_view source, const std::string& value);

struct EnvironmentSetting {
  // A C string, since it is handed as it is to the lookup function that parseOptions is given.
  const char* variable;
  Setter set;
};

// When several variables hold bad values and no option replaces them, the one that stands first
// here is reported.
constexpr std::array<EnvironmentSetting, 6> environmentSettings{{
    {"ORXTERM_DISPLAY", setDisplay},
    {"ORXTERM_CONTROL", setControl},
    {"ORXTERM_DIAL_NUMBER", setDialNumber},
    {"ORXTERM_LOCK_THRESHOLD", setLockThreshold},
    {"ORXTERM_INPUT_CODE", setInputCode},
    {"ORXTERM_COMMAND_CODE", setCommandCode},
}};

// An option with a value; `builtIn` is its value when it is not given (none when it then stays unset),
// which the built-in show file prints. A repeatable one adds each value it is given.
struct ValueOption {
  // Written with its dashes, as on the command line. Only a name with two dashes can be reached
  // from a show file.
  std::string_view name;
  Setter set;
  // For display only: parseOptions never applies it. An option that is not given keeps what
  // ProgramOptions starts with, so the two must be kept equal by hand.
  std::string_view builtIn = {};
  // Changes only the kind that is reported to the show file's reader. The adding itself is done by
  // the setter, which must append instead of assigning.
  bool repeatable = false;
};

// The count must match the rows: with too few, the array would end in rows with an empty name and
// a null setter, and an empty argument would find one of them. The order of the rows is the order
// in which showSettingEntries lists them. A lambda without captures converts to the plain function
// pointer that Setter is.
constexpr std::array<ValueOption, 34> valueOptions{{
    {"-C", setDirectory},
    {"--dir", setDirectory},
    {"--dial-number", setDialNumber, "(202)555-0173"},
    {"--lock-threshold", setLockThreshold, "5"},
    {"--input-code", setInputCode, "KOBRA"},
    {"--command-code", setCommandCode, "TIVERN"},
    {"--pass-delay", [](ProgramOptions& o, std::string_view s, const std::string& v) { o.passDelay = passDelayFrom(s, v); }, "500"},
    {"--tempo", [](ProgramOptions& o, std::string_view s, const std::string& v) { o.tempo = tempoFrom(s, v); }, "1"},
    {"--sound", [](ProgramOptions& o, std::string_view s, const std::string& v) { o.sound = soundFrom(s, v); }, "auto"},
    {"--wav", [](ProgramOptions& o, std::string_view s, const std::string& v) { o.wavFile = fileNameFrom(s, v); }},
    {"--blink", [](ProgramOptions& o, std::string_view s, const std::string& v) { o.blink = blinkFrom(s, v); }, "terminal"},
    {"--display", setDisplay, "auto"},
    {"--font", [](ProgramOptions& o, std::string_view s, const std::string& v) { o.window.fontFile = fileNameFrom(s, v); }},
    {"--cell-width", [](ProgramOptions& o, std::string_view s, const std::string& v) { o.window.cellWidth = cellWidthFrom(s, v); }, "9"},
    {"--look", [](ProgramOptions& o, std::string_view s, const std::string& v) { o.window.look = lookFrom(s, v); }, "vga"},
    {"--look-option",
     [](ProgramOptions& o, std::string_view s, const std::string& v) { o.window.lookOptions.push_back(lookOptionFrom(s, v)); },
     {}, true},
    {"--border", [](ProgramOptions& o, std::string_view s, const std::string& v) { o.window.blackBorder = blackBorderFrom(s, v); }, "screen"},
    {"--renderer", [](ProgramOptions& o, std::string_view s, const std::string& v) { o.window.renderer = rendererFrom(s, v); }, "auto"},
    {"--frame-rate", [](ProgramOptions& o, std::string_view s, const std::string& v) { o.window.frameRate = frameRateFrom(s, v); }, "70"},
    {"--frame-log", [](ProgramOptions& o, std::string_view s, const std::string& v) { o.window.frameLogFile = fileNameFrom(s, v); }},
    {"--drm-device", [](ProgramOptions& o, std::string_view s, const std::string& v) { o.window.drmDevice = drmDeviceFrom(s, v); }},
    {"--record", [](ProgramOptions& o, std::string_view s, const std::string& v) { o.recordFile = fileNameFrom(s, v); }},
    {"--init", [](ProgramOptions& o, std::string_view s, const std::string& v) { o.initFolder = fileNameFrom(s, v); }},
    {"--show", [](ProgramOptions& o, std::string_view s, const std::string& v) { o.showFile = fileNameFrom(s, v); }},
    {"--pristine", [](ProgramOptions& o, std::string_view s, const std::string& v) { o.pristineFolder = fileNameFrom(s, v); }},
    {"--script", [](ProgramOptions& o, std::string_view s, const std::string& v) { o.take.scriptFile = fileNameFrom(s, v); }},
    {"--seed", [](ProgramOptions& o, std::string_view s, const std::string& v) { o.take.seed = seedFrom(s, v); }, "0"},
    {"--start-at", [](ProgramOptions& o, std::string_view s, const std::string& v) { o.startAt = firstScreenFrom(s, v); }, "Start"},
    {"--alarm-hold", [](ProgramOptions& o, std::string_view s, const std::string& v) { o.settings.alarmHold = alarmHoldFrom(s, v); }},
    {"--control", setControl},
    {"--control-ca", [](ProgramOptions& o, std::string_view s, const std::string& v) { o.control.caFile = fileNameFrom(s, v); }},
    {"--control-cert", [](ProgramOptions& o, std::string_view s, const std::string& v) { o.control.certFile = fileNameFrom(s, v); }},
    {"--control-key", [](ProgramOptions& o, std::string_view s, const std::string& v) { o.control.keyFile = fileNameFrom(s, v); }},
    {"--control-password-file", [](ProgramOptions& o, std::string_view s, const std::string& v) { o.control.passwordFile = fileNameFrom(s, v); }},
}};

// The options that take no value.
struct FlagOption {
  std::string_view name;
  // Takes no source and no value, as there is nothing to check or refuse.
  void (*set)(ProgramOptions&);
};

// No name may stand both here and among the valued options: the command line looks here first, and
// applyShowSettings would ask such a setting to be a bool and a string at once.
constexpr std::array<FlagOption, 11> flagOptions{{
    {"--help", [](ProgramOptions& o) { o.showHelp = true; }},
    {"-h", [](ProgramOptions& o) { o.showHelp = true; }},
    {"--version", [](ProgramOptions& o) { o.showVersion = true; }},
    {"--fullscreen", [](ProgramOptions& o) { o.window.fullscreen = true; }},
    {"--crt", [](ProgramOptions& o) { o.window.look = "crt"; }},
    {"--loop", [](ProgramOptions& o) { o.loop = true; }},
    {"--no-show", [](ProgramOptions& o) { o.noShow = true; }},
    {"--print-show", [](ProgramOptions& o) { o.printShow = true; }},
    {"--script-any-key", [](ProgramOptions& o) { o.take.anyKeySubmits = true; }},
    {"--autoplay", [](ProgramOptions& o) { o.take.autoplay = true; }},
    {"--fast",
     [](ProgramOptions& o) {
       // These three are plain assignments, so position matters: --fast --tempo 2 ends with a
       // tempo of 2, while --tempo 2 --fast ends with 100.
       o.passDelay = std::chrono::microseconds(0);
       o.tempo = 100.0;
       o.sound = SoundOutput::none;
     }},
}};

// The options about running the program itself rather than the show: never in a show file.
constexpr std::array<std::string_view, 7> commandLineOnlyOptions{
    "--show", "--no-show", "--print-show", "--init", "--help", "--version", "--dir"};

// A linear search for the exact name; abbreviations do not match. The pointer leads into one of
// the constant tables, so it stays valid for the whole run, and it is null when the name is
// unknown.
template <typename Option, std::size_t count>
const Option* findOption(const std::array<Option, count>& options, std::string_view name) {
  const auto found =
      std::find_if(options.begin(), options.end(), [name](const Option& option) { return option.name == name; });
  return found == options.end() ? nullptr : &*found;
}

// tempo becomes --tempo. A one-letter name such as h becomes --h, which is in no table, so the
// short options cannot be given in a show file.
std::string longOption(std::string_view showName) { return "--" + std::string(showName); }

bool isCommandLineOnly(std::string_view option) {
  return std::find(commandLineOnlyOptions.begin(), commandLineOnlyOptions.end(), option) !=
         commandLineOnlyOptions.end();
}

// The show file's settings, each by the option of its name, before the environment and the options.
void applyShowSettings(ProgramOptions& options, std::span<const ShowSetting> showSettings) {
  // Applied in the order given, so of two settings that write the same field the later one stands,
  // and a repeatable one appends each time.
  for (const ShowSetting& setting : showSettings) {
    const std::string option = longOption(setting.name);
    const FlagOption* flag = findOption(flagOptions, option);
    const ValueOption* valued = findOption(valueOptions, option);
    // get_if gives null when the value holds another type, which the test below uses to compare
    // the form of the value with the kind of the option.
    const auto* on = std::get_if<bool>(&setting.value);
    const auto* text = std::get_if<std::string>(&setting.value);
    // Refuses three cases with one message: a name kept for the command line, a name in neither
    // table, and a value of the wrong form, such as loop given as text or wav given as true. After
    // it, a flag has its bool and a valued option its text, so both can be dereferenced.
    if (isCommandLineOnly(option) || (flag == nullptr && valued == nullptr) || (flag != nullptr && on == nullptr) ||
        (valued != nullptr && text == nullptr)) {
      throw ShowFileError(setting.origin + ": settings." + printableText(setting.name) +
                          " is no setting a show file can give in this form");
    }
    try {
      // A false flag does nothing: it leaves the field alone and does not switch off what an
      // earlier setting did.
      if (flag != nullptr && *on) flag->set(options);
      if (valued != nullptr) valued->set(options, setting.name, *text);
    } catch (const UsageError& refusal) {
      // A bad value in the show file is reported as an error of that file, with the place it came
      // from in front, rather than as wrong usage of the command line.
      throw ShowFileError(setting.origin + ": " + refusal.what());
    }
  }
}

}  // namespace

// Uses the same tables as applyShowSettings, so the two agree on which names are settings. An
// unknown name gives nullopt.
std::optional<ShowSettingKind> showSettingKind(std::string_view name) {
  const std::string option = longOption(name);
  // Must come first, since these names are in the option tables too: help would otherwise pass for
  // a flag and show for a value.
  if (isCommandLineOnly(option)) return ShowSettingKind::commandLineOnly;
  if (findOption(flagOptions, option) != nullptr) return ShowSettingKind::flag;
  if (const ValueOption* valued = findOption(valueOptions, option)) {
    return valued->repeatable ? ShowSettingKind::repeatable : ShowSettingKind::value;
  }
  return std::nullopt;
}

// Lists what a show file can set, without the dashes: the valued options in table order, then the
// flags.
std::vector<ShowSettingEntry> showSettingEntries() {
  std::vector<ShowSettingEntry> entries;
  for (const ValueOption& option : valueOptions) {
    // The two dashes leave out -C, a second name for a long option; the second test leaves out the
    // options that no show file may give. It also guarantees that substr(2) removes just the
    // dashes.
    if (option.name.starts_with("--") && !isCommandLineOnly(option.name)) {
      entries.push_back({std::string(option.name.substr(2)),
                         option.repeatable ? ShowSettingKind::repeatable : ShowSettingKind::value, option.builtIn});
    }
  }
  for (const FlagOption& option : flagOptions) {
    if (option.name.starts_with("--") && !isCommandLineOnly(option.name)) {
      // A flag's built-in value is written here, as its row has no field for one.
      entries.push_back({std::string(option.name.substr(2)), ShowSettingKind::flag, "false"});
    }
  }
  return entries;
}

// Returns the finished options or throws: ShowFileError for the show file, UsageError for the
// environment or the command line. The environment comes in as a function that gives null for an
// unset variable, so a caller can supply its own.
ProgramOptions parseOptions(const std::vector<std::string>& arguments, const char* (*environment)(const char*),
                            std::span<const ShowSetting> showSettings) {
  ProgramOptions options;
  // Runs first, so that the environment and then the arguments overwrite what the show file set. A
  // bad value here is refused at once, even when an option gives the same setting.
  applyShowSettings(options, showSettings);
  // An option wins over the environment, also over a bad value there: that is refused only when no
  // option gives the same setting.
  std::vector<std::pair<Setter, UsageError>> environmentRefusals;
  for (const EnvironmentSetting& setting : environmentSettings) {
    const char* value = environment(setting.variable);
    // Only an unset variable is skipped. One that is set but empty goes to its setter, and the
    // checkers of these variables refuse an empty text.
    if (value == nullptr) continue;
    try {
      setting.set(options, setting.variable, value);
    } catch (const UsageError& refusal) {
      // Kept with its setter, which serves as the identity of the setting when the options have
      // been read.
      environmentRefusals.emplace_back(setting.set, refusal);
    }
  }
  // The setters of the valued options met on the command line, repeats included; it is only
  // searched, never called.
  std::vector<Setter> givenByOption;

  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // "--name VALUE" or "--name=VALUE"; the options without a value take no "=".
    const std::size_t equals = argument.rfind("--", 0) == 0 ? argument.find('=') : std::string::npos;
    // The first = ends the name, so --look-option=bloom=0.5 gives the value bloom=0.5. Without
    // one, equals is npos and substr takes the whole argument. A short option is not split:
    // -C=data is looked up whole and is unknown.
    const std::string name = argument.substr(0, equals);
    if (const FlagOption* flag = findOption(flagOptions, name)) {
      if (equals != std::string::npos) throw UsageError("option " + name + " takes no value");
      flag->set(options);
      continue;
    }
    const ValueOption* option = findOption(valueOptions, name);
    if (option == nullptr) {
      // The dash decides only the wording. A bare word is refused as well, since the program takes
      // no positional arguments.
      throw UsageError(argument.rfind('-', 0) == 0 ? "unknown option: " + printableText(name)
                                                   : "unexpected argument: " + printableText(argument));
    }
    // Noted before the value is checked, which is harmless: a bad one throws out of the function
    // straight away.
    givenByOption.push_back(option->set);
    if (equals != std::string::npos) {
      // An empty value as in --wav= is passed on as given, and the checker decides about it.
      option->set(options, name, argument.substr(equals + 1));
    } else if (i + 1 < arguments.size()) {
      // Takes the next argument whatever it looks like and steps over it, so --wav --loop writes
      // to a file named --loop and sets no flag.
      option->set(options, name, arguments[++i]);
    } else {
      throw UsageError("option " + name + " needs a value");
    }
  }
  for (const auto& [set, refusal] : environmentRefusals) {
    // An example: ORXTERM_LOCK_THRESHOLD=12 is refused above, but with --lock-threshold 3 both
    // rows hold setLockThreshold, so the refusal is dropped and 3 stands. Without that option the
    // first refusal left is thrown.
    if (std::find(givenByOption.begin(), givenByOption.end(), set) == givenByOption.end()) throw refusal;
  }
  return options;
}

Look windowLook(const WindowOptions& options) {
  // The look's name and its options come together only here, so the order in which --look and
  // --look-option were given does not matter. Both were tried when they were read.
  return lookNamed(options.look, options.lookOptions);
}

// Makes text from outside fit to stand in a message on one line: printable ASCII stays, any other
// byte becomes \x and two hex digits. A backslash is printable and stays single, so the result is
// for reading and cannot be turned back with certainty.
std::string printableText(std::string_view text) {
  static constexpr char hexDigits[] = "0123456789abcdef";
  std::string shown;
  for (const char c : text) {
    if (isPrintableAscii(c)) {
      shown.push_back(c);
      continue;
    }
    // Made unsigned before the shift: a negative char would give a negative index into the digits.
    // The byte 0xe9 gives 14 and 9, shown as \xe9.
    const auto byte = static_cast<unsigned char>(c);
    shown += "\\x";
    shown.push_back(hexDigits[byte >> 4]);
    shown.push_back(hexDigits[byte & 15]);
  }
  return shown;
}

// Written by hand and not built from the tables: a change to an option's name, default or limits
// has to be repeated here.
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
         "  --sound auto|pulse|alsa|none\n"
         "                             play the tones through the sound server (PulseAudio, PipeWire)\n"
         "                             or the ALSA device, or stay silent (default auto: the server\n"
         "                             when one answers, else ALSA)\n"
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
         "                             0-2; persistence (afterglow) 0-1000 ms;\n"
         "                             mask none|aperture|slot|shadow; a show file takes an array\n"
         "                             of them\n"
         "  --border screen|black      around the window's picture, the screen's border colour\n"
         "                             (default) or black\n"
         "  --renderer auto|software|gl\n"
         "                             draw the look on the graphics card with OpenGL, or on the\n"
         "                             processor (default auto: OpenGL where it runs on a card)\n"
         "  --frame-rate HZ            the window's frames a second: 70 (default, the VGA's), 60, 50,\n"
         "                             48, 30, 29.97, 25, 24 or 23.976, for a camera: changes go up at\n"
         "                             its frames, the blinks last the whole frames nearest the VGA's\n"
         "  --frame-log FILE           append a line for each frame the window presents to FILE: the\n"
         "                             nanoseconds since its start, the frame, the blink phases, the\n"
         "                             time it took to draw\n"
         "  --drm-device N             on the bare console, the window's graphics card /dev/dri/cardN\n"
         "                             (default the first that has a screen)\n"
         "  --record FILE.cast         record the run as an asciicast v2 file\n"
         "  --loop                     start over at the title after every end (a kiosk)\n"
         "  --alarm-hold key|SECONDS   keep the alarm's payoff up until a key, or SECONDS (default: no hold)\n"
         "  --control URL              take show control from the MQTT broker at URL,\n"
         "                             mqtt://[USER@]HOST[:PORT][/ROOT] or mqtts://... (ROOT orxterm/HOSTNAME)\n"
         "  --control-ca FILE          the CA certificates that vouch for an mqtts:// broker\n"
         "  --control-cert FILE        this prop's client certificate (with --control-key)\n"
         "  --control-key FILE         the key of the client certificate\n"
         "  --control-password-file FILE\n"
         "                             the broker password, the file's first line\n"
         "  --init DIR                 make DIR a data folder with the demo's title and records, and end\n"
         "  --show FILE                read the show file FILE (default orxterm.toml in the data folder)\n"
         "  --no-show                  read no show file\n"
         "  --print-show               print the built-in show file, every setting and text, and end\n"
         "  --pristine DIR             make the record files the same as DIR's at the start of every run\n"
         "  --script FILE              a take: the answers of the take file FILE (TOML, answers = [...])\n"
         "                             are typed by whatever keys are pressed, one answer for each\n"
         "                             line or one-key question; Enter submits a complete answer\n"
         "  --script-any-key           any key submits a complete answer of --script\n"
         "  --autoplay                 the answers of --script type themselves at a typist's rhythm\n"
         "  --seed N                   the rhythm of --autoplay, the same for the same N (default 0)\n"
         "  --start-at Start|Warning|SubjectEntry\n"
         "                             begin the run at the title, the warning screen or the subject\n"
         "                             entry, for a retake (default Start)\n"
         "  -h, --help                 show this text\n"
         "  --version                  show the version\n"
         "\n"
         "The four settings can also come from ORXTERM_DIAL_NUMBER, ORXTERM_LOCK_THRESHOLD,\n"
         "ORXTERM_INPUT_CODE and ORXTERM_COMMAND_CODE, which keeps the codes out of the process\n"
         "list, and the display from ORXTERM_DISPLAY; an option wins over the environment. Codes are\n"
         "taken in capitals. A show file sets any option but --show, --no-show, --print-show, --init,\n"
         "-C/--dir, --help and --version by its long name in [settings], and the screens' texts in\n"
         "[texts]; the environment and the options win over it. The control URL can come from\n"
         "ORXTERM_CONTROL, and the broker password from ORXTERM_CONTROL_PASSWORD (never from the\n"
         "command line).\n";
}

}  // namespace orx
