/*
 * Checks how command-line arguments and environment variables turn into ProgramOptions, and how
 * bad ones are refused. The fixture's parse gives parseOptions a lookup into the global map
 * fakeEnvironment in place of the process environment, and refusal turns a UsageError into its
 * message. A test that needs variables fills the map before it parses; the fixture empties the map
 * around each test. Between them the tests fix the defaults, the spellings, which source wins and
 * the wording of refusals.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "flow/Settings.hpp"

namespace orx {
namespace {

using Arguments = std::vector<std::string>;

// The environment seen by parseOptions; a plain function pointer, so it reads a global.
std::map<std::string, std::string> fakeEnvironment;

// Answers as getenv does: null for a name that is not set, which is different from a name set to
// an empty text. The pointer leads into the map, so the map must not change while a parse is using
// it.
const char* lookUp(const char* name) {
  const auto found = fakeEnvironment.find(name);
  return found == fakeEnvironment.end() ? nullptr : found->second.c_str();
}

class SettingsTest : public ::testing::Test {
 protected:
  // The map is global and outlives the fixture, so without clearing, one test's variables would
  // reach the next.
  void SetUp() override { fakeEnvironment.clear(); }
  void TearDown() override { fakeEnvironment.clear(); }
  static ProgramOptions parse(const Arguments& arguments) { return parseOptions(arguments, lookUp); }
  // The message of the UsageError the arguments give; empty when they are accepted.
  static std::string refusal(const Arguments& arguments) {
    // Only UsageError is turned into text. Any other exception passes through and fails the test
    // that called.
    try {
      parse(arguments);
    } catch (const UsageError& error) {
      return error.what();
    }
    return "";
  }
};

TEST_F(SettingsTest, DefaultsWithoutOptionsOrEnvironment) {
  const ProgramOptions options = parse({});
  EXPECT_EQ(options.settings.dialNumber, "(202)555-0173");
  EXPECT_EQ(options.settings.inputModeCode, "KOBRA");
  EXPECT_EQ(options.settings.commandCode, "TIVERN");
  EXPECT_EQ(options.settings.lockThreshold, 5);
  EXPECT_EQ(options.passDelay, std::chrono::microseconds(500));
  EXPECT_EQ(options.tempo, 1.0);
  EXPECT_EQ(options.sound, SoundOutput::automatic);
  EXPECT_FALSE(options.directory);
  EXPECT_FALSE(options.wavFile);
  // Joined with ||, so that one check demands that every flag in it is off.
  EXPECT_FALSE(options.showHelp || options.showVersion);
  EXPECT_EQ(options.display, DisplayChoice::automatic);
  EXPECT_EQ(options.window.cellWidth, 9);
  EXPECT_FALSE(options.window.fontFile || options.window.fullscreen || options.window.blackBorder);
  // The look is worked out from the window options by windowLook, so the tests compare its result
  // with a named look rather than single fields.
  EXPECT_EQ(windowLook(options.window), lookNamed("vga"));
  EXPECT_FALSE(options.recordFile || options.initFolder || options.loop);
  EXPECT_FALSE(options.take.scriptFile || options.take.anyKeySubmits || options.take.autoplay);
  EXPECT_EQ(options.take.seed, 0u);
  EXPECT_EQ(options.startAt, FirstScreen::start);
  // The outer parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(options.window.frameRate, (FrameRate{70, 1}));
  EXPECT_FALSE(options.window.frameLogFile);
}

TEST_F(SettingsTest, EveryOptionInBothSpellings) {
  // The same settings are given twice, first with each value as a separate argument, then joined
  // to its option by an equals sign. Both lists must meet the same expectations; -C and --dir name
  // the same option.
  for (const Arguments& arguments :
       {Arguments{"-C", "data", "--dial-number", "(301)555-0199", "--lock-threshold", "3", "--input-code",
                  "otter", "--command-code", "ls -l", "--pass-delay", "250", "--tempo", "2.5", "--sound", "none",
                  "--wav", "out.wav", "--blink", "soft", "--display", "window", "--font", "vga.psf", "--cell-width",
                  "8", "--record", "run.cast", "--init", "new", "--script", "take.toml", "--seed",
                  "18446744073709551615", "--start-at", "SubjectEntry", "--look", "amber", "--look-option", "bloom=0",
                  "--look-option", "mask=slot", "--border", "black", "--renderer", "gl", "--frame-rate",
                  "23.976", "--frame-log", "frames.log"},
        Arguments{"--dir=data", "--dial-number=(301)555-0199", "--lock-threshold=3", "--input-code=otter",
                  "--command-code=ls -l", "--pass-delay=250", "--tempo=2.5", "--sound=none", "--wav=out.wav",
                  "--blink=soft", "--display=window", "--font=vga.psf", "--cell-width=8", "--record=run.cast",
                  "--init=new", "--script=take.toml", "--seed=18446744073709551615", "--start-at=SubjectEntry",
                  "--look=amber", "--look-option=bloom=0", "--look-option=mask=slot", "--border=black",
                  "--renderer=gl", "--frame-rate=23.976", "--frame-log=frames.log"}}) {
    // The first argument is enough to tell the two spellings apart in a failure: -C or --dir=data.
    SCOPED_TRACE(arguments.front());
    const ProgramOptions options = parse(arguments);
    EXPECT_EQ(options.directory, "data");
    EXPECT_EQ(options.settings.dialNumber, "(301)555-0199");
    EXPECT_EQ(options.settings.lockThreshold, 3);
    // Codes are kept in capitals, whatever case they are typed in: otter becomes OTTER, and ls -l
    // becomes LS -L with its space kept.
    EXPECT_EQ(options.settings.inputModeCode, "OTTER");
    EXPECT_EQ(options.settings.commandCode, "LS -L");
    EXPECT_EQ(options.passDelay, std::chrono::microseconds(250));
    EXPECT_EQ(options.tempo, 2.5);
    EXPECT_EQ(options.sound, SoundOutput::none);
    EXPECT_EQ(options.wavFile, "out.wav");
    EXPECT_EQ(options.blink, BlinkMode::soft);
    EXPECT_EQ(options.display, DisplayChoice::window);
    EXPECT_EQ(options.window.fontFile, "vga.psf");
    EXPECT_EQ(options.window.cellWidth, 8);
    EXPECT_EQ(options.recordFile, "run.cast");
    EXPECT_EQ(options.initFolder, "new");
    EXPECT_EQ(options.take.scriptFile, "take.toml");
    // This is the largest unsigned 64-bit value, 2^64 - 1. The refusal cases below try the number
    // one above it.
    EXPECT_EQ(options.take.seed, 18446744073709551615ULL);
    EXPECT_EQ(options.startAt, FirstScreen::subjectEntry);
    // Repeated --look-option values add up on top of --look instead of replacing one another. The
    // value holds an equals sign of its own, so in --look-option=bloom=0 only the first one ends
    // the option's name.
    Look amber = lookNamed("amber");
    amber.bloom = 0;
    amber.mask = ShadowMask::slot;
    EXPECT_EQ(windowLook(options.window), amber);
    EXPECT_TRUE(options.window.blackBorder);
    EXPECT_EQ(options.window.renderer, RendererChoice::gl);
    // The decimal 23.976 stands for the exact fraction 24000/1001, which is about 23.97602.
    EXPECT_EQ(options.window.frameRate, (FrameRate{24000, 1001}));
    EXPECT_EQ(options.window.frameLogFile, "frames.log");
  }
  EXPECT_EQ(parse({"--drm-device", "1"}).window.drmDevice, 1);
  // Device 0 is a valid choice and must be kept; the next check covers the case where no device is
  // named.
  EXPECT_EQ(parse({"--drm-device=0"}).window.drmDevice, 0);
  EXPECT_FALSE(parse({}).window.drmDevice);
  // These options are switches without a value. --crt sets no flag that is checked here but
  // chooses the look of that name.
  const ProgramOptions flags = parse({"--fullscreen", "--crt", "--loop", "--script-any-key", "--autoplay"});
  EXPECT_TRUE(flags.window.fullscreen && flags.loop);
  EXPECT_EQ(windowLook(flags.window), lookNamed("crt"));
  EXPECT_TRUE(flags.take.anyKeySubmits && flags.take.autoplay);
  EXPECT_EQ(parse({"--start-at", "Warning"}).startAt, FirstScreen::warning);
}

TEST_F(SettingsTest, EnvironmentGivesTheSettingsAndAnOptionWins) {
  // Values from the environment go through the same treatment as options: Falcon comes out as
  // FALCON and date as DATE.
  fakeEnvironment = {{"ORXTERM_DIAL_NUMBER", "(415)555-0100"},
                     {"ORXTERM_LOCK_THRESHOLD", "7"},
                     {"ORXTERM_INPUT_CODE", "Falcon"},
                     {"ORXTERM_COMMAND_CODE", "date"},
                     {"ORXTERM_DISPLAY", "window"}};
  const ProgramOptions fromEnvironment = parse({});
  EXPECT_EQ(fromEnvironment.display, DisplayChoice::window);
  // The variable still says window at this point, so the option has to win over it.
  EXPECT_EQ(parse({"--display", "terminal"}).display, DisplayChoice::terminal);
  EXPECT_EQ(fromEnvironment.settings.dialNumber, "(415)555-0100");
  EXPECT_EQ(fromEnvironment.settings.lockThreshold, 7);
  EXPECT_EQ(fromEnvironment.settings.inputModeCode, "FALCON");
  EXPECT_EQ(fromEnvironment.settings.commandCode, "DATE");

  // An option replaces its own setting only. The threshold and the input code now come from the
  // arguments, while the command code is still DATE from the environment.
  const ProgramOptions overridden = parse({"--lock-threshold", "2", "--input-code", "heron"});
  EXPECT_EQ(overridden.settings.lockThreshold, 2);
  EXPECT_EQ(overridden.settings.inputModeCode, "HERON");
  EXPECT_EQ(overridden.settings.commandCode, "DATE");
}

TEST_F(SettingsTest, ShowControlAndTheAlarmHold) {
  fakeEnvironment = {{"ORXTERM_CONTROL", "mqtt://desk/room"}};
  EXPECT_EQ(parse({}).control.url, "mqtt://desk/room");
  const ProgramOptions options =
      parse({"--control", "mqtts://prop@desk", "--control-ca", "ca.crt", "--control-cert", "prop.crt",
             "--control-key", "prop.key", "--control-password-file", "secret", "--alarm-hold", "2.5"});
  // ORXTERM_CONTROL is still set, so this also shows that the option's address replaces the one
  // from the environment.
  EXPECT_EQ(options.control.url, "mqtts://prop@desk");
  EXPECT_EQ(options.control.caFile, "ca.crt");
  EXPECT_EQ(options.control.certFile, "prop.crt");
  EXPECT_EQ(options.control.keyFile, "prop.key");
  // The option holds the name of the file as given, not what the file contains.
  EXPECT_EQ(options.control.passwordFile, "secret");
  // The kind tells how the hold ends, and seconds has a meaning for the kind of that name. A
  // number gives seconds, the word key gives key, and no option gives none.
  EXPECT_EQ(options.settings.alarmHold.kind, AlarmHold::Kind::seconds);
  EXPECT_EQ(options.settings.alarmHold.seconds, 2.5);
  EXPECT_EQ(parse({"--alarm-hold", "key"}).settings.alarmHold.kind, AlarmHold::Kind::key);
  EXPECT_EQ(parse({}).settings.alarmHold.kind, AlarmHold::Kind::none);
}

TEST_F(SettingsTest, FastIsAShorthandThatLaterOptionsRefine) {
  // One option sets three values at once: no pass delay, a tempo of 100 and no sound.
  const ProgramOptions fast = parse({"--fast"});
  EXPECT_EQ(fast.passDelay, std::chrono::microseconds(0));
  EXPECT_EQ(fast.tempo, 100.0);
  EXPECT_EQ(fast.sound, SoundOutput::none);

  // Options take effect from left to right. The delay given after --fast replaces its 0, and the
  // tempo of 100 stays.
  const ProgramOptions refined = parse({"--fast", "--pass-delay", "10"});
  EXPECT_EQ(refined.passDelay, std::chrono::microseconds(10));
  EXPECT_EQ(refined.tempo, 100.0);
}

TEST_F(SettingsTest, SoundNamesItsOutput) {
  for (const auto& [value, output] : {std::pair{"auto", SoundOutput::automatic}, std::pair{"pulse", SoundOutput::pulse},
                                      std::pair{"alsa", SoundOutput::alsa}, std::pair{"none", SoundOutput::none}}) {
    EXPECT_EQ(parse({"--sound", value}).sound, output) << value;
  }
  // --fast alone would leave the sound at none, so a later --sound has to bring an output back.
  EXPECT_EQ(parse({"--fast", "--sound", "pulse"}).sound, SoundOutput::pulse);
}

TEST_F(SettingsTest, HelpAndVersion) {
  EXPECT_TRUE(parse({"--help"}).showHelp);
  EXPECT_TRUE(parse({"-h"}).showHelp);
  EXPECT_TRUE(parse({"--version"}).showVersion);
}

TEST_F(SettingsTest, BadOptionsAreRefusedWithAMessageNamingThem) {
  // The longest codes accepted are 255 characters for the input code and 124 for the command code.
  // The cases below go one further, with 256 and 125. Being all capitals, the texts come back
  // unchanged.
  const std::string longest255(255, 'A');
  const std::string longest124(124, 'A');
  EXPECT_EQ(parse({"--input-code", longest255}).settings.inputModeCode, longest255);
  EXPECT_EQ(parse({"--command-code", longest124}).settings.commandCode, longest124);

  // named is a piece of text that the message must contain: the option, the values it allows, or
  // the refused value as it is displayed.
  struct Case {
    Arguments arguments;
    std::string named;
  };
  // Many cases sit just beside an accepted value. 23.98 is refused though 23.976 is a known rate,
  // warning is refused because only Warning is a screen name, and (2O2) has the letter O for a
  // zero. The literal with \x89 is split in two because a hex escape takes in every hex digit that
  // follows, and the C of COLE is one.
  const std::vector<Case> cases = {
      {{"--frobnicate"}, "--frobnicate"},
      {{"stray"}, "stray"},
      {{"--dir"}, "--dir"},
      {{"--dial-number", "202-555-0173"}, "--dial-number"},
      {{"--dial-number", "(202)555-017"}, "--dial-number"},
      {{"--dial-number", "(202)555-01734"}, "--dial-number"},
      {{"--dial-number", "(2O2)555-0173"}, "--dial-number"},
      {{"--lock-threshold", "10"}, "--lock-threshold"},
      {{"--lock-threshold", "x"}, "--lock-threshold"},
      {{"--lock-threshold", ""}, "--lock-threshold"},
      {{"--input-code", ""}, "--input-code"},
      {{"--input-code", std::string(256, 'A')}, "--input-code"},
      {{"--input-code", "TAB\tCODE"}, "--input-code"},
      {{"--input-code", "\xC3\x89" "COLE"}, "--input-code"},
      {{"--command-code", "DEL\x7F"}, "--command-code"},
      {{"--command-code", std::string(125, 'A')}, "--command-code"},
      {{"--pass-delay", "-1"}, "--pass-delay"},
      {{"--pass-delay", "5ms"}, "--pass-delay"},
      {{"--tempo", "0"}, "--tempo"},
      {{"--tempo", "nan"}, "--tempo"},
      {{"--sound", "loud"}, "--sound"},
      {{"--blink", "fast"}, "--blink"},
      {{"--wav="}, "--wav"},
      {{"--display", "tty"}, "auto, terminal or window"},
      {{"--cell-width", "10"}, "--cell-width"},
      {{"--look", "sepia"}, "--look"},
      {{"--look-option", "scanlines=2"}, "scanlines=a number from 0 to 1"},
      {{"--look-option", "glow"}, "--look-option"},
      {{"--border", "white"}, "black or screen"},
      {{"--renderer", "vulkan"}, "auto, software or gl"},
      {{"--frame-rate", "23.98"}, "'23.98' (70, 60, 50, 48, 30, 29.97, 25, 24 or 23.976)"},
      {{"--frame-rate", "72"}, "--frame-rate"},
      {{"--frame-log="}, "--frame-log"},
      {{"--drm-device", "-1"}, "--drm-device"},
      {{"--drm-device", "64"}, "/dev/dri/cardN"},
      {{"--drm-device", "card1"}, "--drm-device"},
      {{"--font="}, "--font"},
      {{"--record="}, "--record"},
      {{"--script="}, "--script"},
      {{"--seed", "-1"}, "--seed"},
      {{"--seed", "18446744073709551616"}, "--seed"},
      {{"--seed", "7x"}, "--seed"},
      {{"--start-at", "warning"}, "Start, Warning or SubjectEntry"},
      {{"--start-at", "Statistics"}, "--start-at"},
      {{"--autoplay=1"}, "option --autoplay takes no value"},
      {{"--loop=yes"}, "option --loop takes no value"},
      {{"--alarm-hold", "-1"}, "key, or seconds from 0 to 86400"},
      {{"--alarm-hold", "Key"}, "--alarm-hold"},
      {{"--alarm-hold", "1e9"}, "--alarm-hold"},
      {{"--control="}, "--control"},
      {{"--control-password-file", ""}, "--control-password-file"},
      {{"--fast=1"}, "option --fast takes no value"},
      // A control sequence in a value or a name is shown, not sent to the terminal.
      {{"--input-code", "\x1b[2J"}, "--input-code: '\\x1b[2J'"},
      {{"--dial-number", "(202)\n555-0173"}, "'(202)\\x0a555-0173'"},
      {{"--\x1b]0;title\x07"}, "unknown option: --\\x1b]0;title\\x07"},
  };
  for (const Case& c : cases) {
    // Some cases have a single argument, so the second is added to the trace only when there is
    // one.
    SCOPED_TRACE(c.arguments.front() + (c.arguments.size() > 1 ? " " + c.arguments[1] : ""));
    const std::string message = refusal(c.arguments);
    // If the arguments were accepted, the message would be empty and the search would find
    // nothing, so a missing refusal fails here.
    EXPECT_NE(message.find(c.named), std::string::npos) << message;
    // Only printable ASCII may appear, from space to tilde. The escape byte 0x1b therefore has to
    // come out as the four characters \x1b. A byte above 0x7f fails whether char is signed (it is
    // below the space) or unsigned (it is above the tilde).
    EXPECT_TRUE(std::all_of(message.begin(), message.end(), [](char byte) { return byte >= ' ' && byte <= '~'; }))
        << message;
  }
}

TEST_F(SettingsTest, BadEnvironmentValueNamesTheVariableUnlessAnOptionGivesTheSetting) {
  // Both variables are bad: 55 is out of range and the input code is empty.
  fakeEnvironment = {{"ORXTERM_LOCK_THRESHOLD", "55"}, {"ORXTERM_INPUT_CODE", ""}};
  // The option supplies the input code, so its variable no longer matters and the complaint has to
  // be about the threshold.
  const std::string message = refusal({"--input-code", "heron"});
  EXPECT_NE(message.find("ORXTERM_LOCK_THRESHOLD"), std::string::npos) << message;

  // With both settings given as options, the same two bad variables must not stop the parse; an
  // exception here would fail the test.
  const ProgramOptions overridden = parse({"--lock-threshold=3", "--input-code", "heron"});
  EXPECT_EQ(overridden.settings.lockThreshold, 3);
  EXPECT_EQ(overridden.settings.inputModeCode, "HERON");
}

}  // namespace
}  // namespace orx
