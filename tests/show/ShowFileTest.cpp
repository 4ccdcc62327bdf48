/*
 * Checks how the TOML text of a show file becomes screen texts and program options, and how faulty
 * files are refused. parseShow turns the text into a Show; its texts are compared directly, while
 * its settings go on to parseOptions together with the command line and an environment lookup.
 * That lookup reads a map shared by the tests, which the fixture empties before and after each
 * one. Several tests walk the program's own tables of text keys and settings, so they follow those
 * tables when entries are added.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "flow/ScreenTexts.hpp"
#include "show/ShowFile.hpp"
#include "support/TempDirectory.hpp"

namespace orx {
namespace {

// Stands in for the process environment, so variables set on the machine do not reach the tests.
std::map<std::string, std::string> fakeEnvironment;

// Gives null for an unset variable, as getenv does, and a pointer to an empty string for one set
// to nothing. The pointer refers into the map, so it holds only until that entry is changed or
// cleared.
const char* lookUp(const char* name) {
  const auto found = fakeEnvironment.find(name);
  return found == fakeEnvironment.end() ? nullptr : found->second.c_str();
}

// The message of the ShowFileError a show file gives; empty when it is accepted.
std::string refusal(const std::string& file, const std::vector<std::string>& arguments = {}) {
  try {
    // The name given here is the one that opens the messages, as in orxterm.toml:3.
    const Show show = parseShow(file, "orxterm.toml");
    // The settings are run through parseOptions too, because either step may throw a
    // ShowFileError. The options themselves are dropped.
    parseOptions(arguments, lookUp, show.settings);
  } catch (const ShowFileError& error) {
    return error.what();
  }
  return "";
}

// Finds a key by its dotted name. A name that is not in the table is a mistake in the test, so it
// throws instead of returning a result.
const TextKey& keyNamed(std::string_view name) {
  for (const TextKey& key : textKeys()) {
    if (key.key == name) return key;
  }
  throw std::logic_error("no key " + std::string(name));
}

class ShowFileTest : public ::testing::Test {
 protected:
  void SetUp() override { fakeEnvironment.clear(); }
  void TearDown() override { fakeEnvironment.clear(); }
};

TEST_F(ShowFileTest, CommandLineWinsOverEnvironmentWhichWinsOverShowFileWhichWinsOverDefaults) {
  const Show show = parseShow(
      "[settings]\n"
      "dial-number = \"(301)555-0101\"\n"
      "input-code = \"otter\"\n"
      "command-code = \"SHOWCMD\"\n"
      "lock-threshold = 7\n"
      "tempo = 2.5\n"
      "pass-delay = 250\n"
      "fullscreen = true\n"
      "loop = false\n"
      "sound = \"none\"\n"
      "frame-rate = 29.97\n",
      "orxterm.toml");
  // input-code is now given in two places and command-code in three, counting the command line
  // below, so each step of the precedence is seen.
  fakeEnvironment = {{"ORXTERM_INPUT_CODE", "FROMENV"}, {"ORXTERM_COMMAND_CODE", "ENVCMD"}};
  const ProgramOptions options = parseOptions({"--command-code", "ARGCMD"}, lookUp, show.settings);
  EXPECT_EQ(options.settings.dialNumber, "(301)555-0101");  // the show file over the default
  EXPECT_EQ(options.settings.inputModeCode, "FROMENV");     // the environment over the show file
  EXPECT_EQ(options.settings.commandCode, "ARGCMD");        // the option over both
  EXPECT_EQ(options.settings.lockThreshold, 7);
  EXPECT_EQ(options.tempo, 2.5);
  // The plain number 250 in the file is a count of microseconds.
  EXPECT_EQ(options.passDelay, std::chrono::microseconds(250));
  EXPECT_TRUE(options.window.fullscreen);
  EXPECT_FALSE(options.loop);
  EXPECT_EQ(options.sound, SoundOutput::none);
  // 29.97 becomes the fraction 30000/1001, about 29.97003, and not 2997/100.
  EXPECT_EQ(options.window.frameRate, (FrameRate{30000, 1001}));  // a number, as the option's text
  // What the show file does not give stays as built in.
  EXPECT_EQ(options.window.cellWidth, 9);
  EXPECT_EQ(options.display, DisplayChoice::automatic);
}

TEST_F(ShowFileTest, EachFaultIsRefusedNamingTheFileTheLineAndTheKey) {
  // The message is the expected beginning, which may stop before the end of the real one.
  struct Case {
    std::string file;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"[settings\n", "orxterm.toml:1: "},
      {"title = \"X\"\n", "orxterm.toml:1: unknown table or key title (a show file holds the tables [settings] and [texts])"},
      {"[setting]\n", "orxterm.toml:1: unknown table or key setting"},
      {"[settings]\n\ntemp = 2\n", "orxterm.toml:3: unknown setting settings.temp (the nearest known setting is tempo)"},
      {"[settings]\nshow = \"other.toml\"\n", "orxterm.toml:2: settings.show: --show is given on the command line only"},
      {"[settings]\ndir = \"/srv\"\n", "orxterm.toml:2: settings.dir: --dir is given on the command line only"},
      {"[settings]\nhelp = true\n", "orxterm.toml:2: settings.help: --help is given on the command line only"},
      {"[settings]\nfullscreen = \"yes\"\n", "orxterm.toml:2: settings.fullscreen must be true or false"},
      {"[settings]\ntempo = [1, 2]\n",
       "orxterm.toml:2: settings.tempo must be a text or a number (it is given once; only look-option may be an array)"},
      {"[settings]\nlook-option = [\n  \"bloom=0.3\",\n  [\"mask=slot\"],\n]\n",
       "orxterm.toml:4: settings.look-option must be a text or an array of texts"},
      {"[settings]\nlook-option = [\"bloom=0.3\",\n  true]\n", "orxterm.toml:3: settings.look-option must be a text"},
      {"[settings]\nlook-option = [\n  \"bloom=0.3\",\n  \"glow=1\",\n]\n",
       "orxterm.toml:4: bad value for look-option: 'glow=1' (NAME=VALUE, NAME one of scanlines"},
      {"[settings]\ncell-width = true\n", "orxterm.toml:2: settings.cell-width must be a text or a number"},
      {"[settings]\nlock-threshold = 12\n", "orxterm.toml:2: bad value for lock-threshold: '12' (one digit, 0 to 9)"},
      {"[texts]\nwarning.lin-1 = \"X\"\n",
       "orxterm.toml:2: unknown key texts.warning.lin-1 (the nearest known key is warning.line-1)"},
      {"[texts.warnin]\ntitle = \"X\"\n",
       "orxterm.toml:1: unknown table texts.warnin (the nearest known table is texts.warning)"},
      {"[texts]\nagency = 7\n", "orxterm.toml:2: texts.agency must be a text in quotes"},
      {"[texts]\nagency = \"\"\n", "orxterm.toml:2: texts.agency must not be empty"},
      {"[texts]\nbanner.program = \"SNOW \xE2\x98\x83\"\n",
       "orxterm.toml:2: texts.banner.program: the character U+2603 has no code page 437 form"},
      {"[texts]\nbanner.program = \xC3\x89\n", "orxterm.toml:2: a character that is not ASCII outside a quoted text"},
      {"[texts]\n\nbanner.program = \"\\\xC3\x89\"\n",
       "orxterm.toml:3: a character that is not ASCII outside a quoted text, or escaped"},
      {"[texts]\nbanner.program = \"TAB\\tHERE\"\n",
       "orxterm.toml:2: texts.banner.program: the character U+0009 has no code page 437 form"},
      {"[texts]\nwarning.prompt = \"ENTER YOUR ACCESS CODE NOW:\"\n",
       "orxterm.toml:2: texts.warning.prompt is 27 characters, over its budget of 23 (warning screen, row 20, column "
       "11, up to the code at column 35)"},
      {"[texts]\n\nagency = \"HARBOR POLICE OF THE TWIN CITIES OF LAKE\"\n",
       "orxterm.toml:3: texts.agency makes texts.warning.agency 79 characters, over its budget of 78"},
      {"[texts]\nagency-short = \"" + std::string(34, 'X') + "\"\n",
       "orxterm.toml:2: texts.agency-short makes texts.notice.no-file 81 characters, over its budget of 80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Compares as many characters as the case gives. An accepted file yields an empty string,
    // which differs from each expected message and so fails the check.
    EXPECT_EQ(refusal(c.file).substr(0, c.message.size()), c.message);
  }
}

// A repeatable option takes one value or an array of them: the show file's in their order, then the
// command line's, so that the last one given of an effect wins.
TEST_F(ShowFileTest, ARepeatableOptionTakesAnArrayInItsOrderBeforeTheCommandLines) {
  struct Case {
    std::string setting;
    std::vector<std::string> arguments;
    std::vector<std::string> lookOptions;
  };
  // Repeated effects stay in the list: scanlines appears twice in the third case and is not
  // merged. An empty array gives no options at all.
  const std::vector<Case> cases = {
      {"look-option = \"bloom=0.3\"", {}, {"bloom=0.3"}},
      {"look-option = []", {}, {}},
      {"look-option = [\"scanlines=0.6\", \"bloom=0.3\", \"scanlines=0.2\"]", {},
       {"scanlines=0.6", "bloom=0.3", "scanlines=0.2"}},
      {"look-option = [\"scanlines=0.6\", \"bloom=0.3\"]", {"--look-option", "scanlines=0.1"},
       {"scanlines=0.6", "bloom=0.3", "scanlines=0.1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    const Show show = parseShow("[settings]\nlook = \"green\"\n" + c.setting + "\n", "orxterm.toml");
    const ProgramOptions options = parseOptions(c.arguments, lookUp, show.settings);
    EXPECT_EQ(options.window.lookOptions, c.lookOptions);
  }
  const Show show = parseShow("[settings]\nlook = \"green\"\nlook-option = [\"scanlines=0.6\", \"bloom=0.3\"]\n",
                              "orxterm.toml");
  // Starts from the green look, so effects that no option names must keep that look's values.
  Look expected = lookNamed("green");
  expected.scanlines = 0.1;
  expected.bloom = 0.3;
  // Here the list is resolved into a look: scanlines is 0.6 from the file and then 0.1 from the
  // command line, so 0.1 stays, while bloom keeps the file's 0.3. The option is also given in its
  // NAME=VALUE form as a single argument.
  EXPECT_EQ(windowLook(parseOptions({"--look-option=scanlines=0.1"}, lookUp, show.settings).window), expected);
}

TEST_F(ShowFileTest, ParseOptionsRefusesASettingOfTheWrongKindWithItsOrigin) {
  // Built by hand, because parseShow already refuses a text for fullscreen. This reaches the check
  // that parseOptions makes itself. The third member is the origin that must open the message.
  const std::vector<ShowSetting> wrong = {{"fullscreen", std::string("yes"), "mine.toml:4"}};
  try {
    parseOptions({}, lookUp, wrong);
    ADD_FAILURE() << "a flag given a text was taken";
  } catch (const ShowFileError& error) {
    EXPECT_STREQ(error.what(), "mine.toml:4: settings.fullscreen is no setting a show file can give in this form");
  }
}

TEST_F(ShowFileTest, EveryTextTakesItsBudgetAndNotACharacterMore) {
  for (const TextKey& key : textKeys()) {
    SCOPED_TRACE(std::string(key.key));
    // Exactly as many characters as the budget allows; the refusal below adds one more.
    const std::string fits(static_cast<std::size_t>(key.budget), 'X');
    // The quote is left open, so that each use can add its own text and close it.
    const std::string dotted = "[texts]\n" + std::string(key.key) + " = \"";
    EXPECT_EQ(refusal(dotted + fits + "\"\n"), "");
    // key.text is a pointer to a member of ScreenTexts, which lets one loop reach whichever text
    // the key stands for.
    EXPECT_EQ(parseShow(dotted + fits + "\"\n", "orxterm.toml").texts.*key.text, fits);
    const std::string message = refusal(dotted + fits + "X\"\n");
    // Searched for anywhere in the message, since a text such as the agency may break the budget
    // of another text built from it.
    EXPECT_NE(message.find("over its budget of " + std::to_string(key.budget)), std::string::npos) << message;
  }
  // The marks count as what they become: a dial number of 13 characters, a file name of 12.
  const TextKey& dialing = keyNamed("connection.dialing");
  // 13 for the number and 67 dots make 80, which just fits; the 68 dots on the next line make 81.
  EXPECT_EQ(refusal("[texts]\nconnection.dialing = \"{NUMBER}" + std::string(67, '.') + "\"\n"), "");
  EXPECT_NE(refusal("[texts]\nconnection.dialing = \"{NUMBER}" + std::string(68, '.') + "\"\n"), "");
  // Holds the budget that the counts of dots above rest on.
  EXPECT_EQ(dialing.budget, 80);
}

TEST_F(ShowFileTest, ThePrintedShowFileParsesBackToTheBuiltInBehaviour) {
  const std::string printed = builtInShowFile();
  const Show show = parseShow(printed, "printed.toml");
  for (const TextKey& key : textKeys()) {
    SCOPED_TRACE(std::string(key.key));
    EXPECT_EQ(show.texts.*key.text, builtInTexts().*key.text);
    // The newline in front makes sure the key begins its line, and so is not inside a comment.
    EXPECT_NE(printed.find("\n" + std::string(key.key) + " = "), std::string::npos);
    // The budget must end the comment line directly above its key.
    EXPECT_NE(printed.find("; budget " + std::to_string(key.budget) + "\n" + std::string(key.key) + " = "),
              std::string::npos);
  }
  // Every setting of a show file is printed, set or as a comment when it has no built-in value.
  for (const ShowSettingEntry& entry : showSettingEntries()) {
    SCOPED_TRACE(entry.name);
    // A setting in force follows the newline directly, while one without a built-in value has a
    // number sign and a space between. The entry's builtIn decides which of the two must be found.
    const bool set = printed.find("\n" + entry.name + " = ") != std::string::npos;
    const bool commented = printed.find("\n# " + entry.name + " = ") != std::string::npos;
    EXPECT_TRUE(entry.builtIn.empty() ? commented : set);
  }
  // A repeatable one in the form of an array, which reads back when it is taken out of its comment.
  const std::string_view repeatable = "\n# look-option = []";
  // Asserted because the next check takes its text from this same string.
  ASSERT_NE(printed.find(repeatable), std::string::npos);
  // Dropping the first three characters, the newline, the number sign and the space, leaves
  // look-option = [], and an empty array adds no setting.
  EXPECT_TRUE(parseShow("[settings]\n" + std::string(repeatable.substr(3)) + "\n", "printed.toml").settings.empty());
  // Each setting with what --help says of it, also when the help's text starts on the next line.
  EXPECT_NE(printed.find("\n# run the tone clock FACTOR times faster (default 1)\ntempo = 1\n"), std::string::npos);
  // The searched text runs over both lines, so the help must stand directly above its setting.
  EXPECT_NE(printed.find("\n# show the screen in this terminal or in a window of its own (default auto: the terminal "
                         "when there is one)\ndisplay = \"auto\"\n"),
            std::string::npos);
  // The fixture has emptied the environment and no arguments are given, so the two sets of options
  // can differ only through the printed file.
  const ProgramOptions fromShow = parseOptions({}, lookUp, show.settings);
  const ProgramOptions builtIn = parseOptions({}, lookUp);
  // Each setting with a built-in value is read back as it was printed.
  for (const ShowSettingEntry& entry : showSettingEntries()) {
    // Settings without a built-in value are printed as comments and never reach the list. Flags
    // are passed over because the std::get below expects a text.
    if (entry.builtIn.empty() || entry.kind == ShowSettingKind::flag) continue;
    SCOPED_TRACE(entry.name);
    const auto read = std::find_if(show.settings.begin(), show.settings.end(),
                                   [&](const ShowSetting& setting) { return setting.name == entry.name; });
    // Must stop the test here, because read is dereferenced on the next line.
    ASSERT_NE(read, show.settings.end());
    // Numbers are kept as text as well: tempo = 1 is read back as the text 1.
    EXPECT_EQ(std::get<std::string>(read->value), entry.builtIn);
  }
  EXPECT_EQ(fromShow.settings.dialNumber, builtIn.settings.dialNumber);
  EXPECT_EQ(fromShow.settings.inputModeCode, builtIn.settings.inputModeCode);
  EXPECT_EQ(fromShow.settings.commandCode, builtIn.settings.commandCode);
  EXPECT_EQ(fromShow.settings.lockThreshold, builtIn.settings.lockThreshold);
  EXPECT_EQ(fromShow.passDelay, builtIn.passDelay);
  EXPECT_EQ(fromShow.tempo, builtIn.tempo);
  EXPECT_EQ(fromShow.sound, builtIn.sound);
  EXPECT_EQ(fromShow.blink, builtIn.blink);
  EXPECT_EQ(fromShow.display, builtIn.display);
  EXPECT_EQ(fromShow.window.cellWidth, builtIn.window.cellWidth);
  EXPECT_EQ(fromShow.window.fullscreen, builtIn.window.fullscreen);
  EXPECT_EQ(windowLook(fromShow.window), windowLook(builtIn.window));
  EXPECT_EQ(fromShow.window.blackBorder, builtIn.window.blackBorder);
  EXPECT_EQ(fromShow.window.renderer, builtIn.window.renderer);
  EXPECT_EQ(fromShow.window.frameRate, builtIn.window.frameRate);
  EXPECT_EQ(fromShow.loop, builtIn.loop);
  // Options with no built-in value must stay unset after reading the printed file.
  EXPECT_FALSE(fromShow.wavFile || fromShow.recordFile || fromShow.window.fontFile || fromShow.pristineFolder);
}

TEST_F(ShowFileTest, TheAgencyRenamesEveryTextThatNamesItInTheFormItUses) {
  // Given in lower case, so that the capitals below must come from the form each text uses.
  const Show show = parseShow("[texts]\nagency = \"harbor police\"\nagency-short = \"hpd\"\n", "orxterm.toml");
  const ScreenTexts& texts = show.texts;
  EXPECT_EQ(texts.bannerAgency, "HARBOR POLICE");
  // One space goes between letters and three between words, so 13 characters become 25.
  EXPECT_EQ(texts.warningAgency, "H A R B O R   P O L I C E");
  EXPECT_EQ(texts.warningLine1, "You have accessed the Harbor Police Data");
  EXPECT_EQ(texts.warningLine6, "the Director, Harbor Police, may subject");
  EXPECT_EQ(texts.noFileNotice, "THIS SUBJECT DOES NOT HAVE AN HPD DATA FILE.......");
  // Every other text is the built-in one.
  int renamed = 0;
  for (const TextKey& key : textKeys()) {
    if (texts.*key.text != builtInTexts().*key.text) ++renamed;
  }
  // These are the five texts checked above, so no other text has changed.
  EXPECT_EQ(renamed, 5);
  // A text of the file may name the agency too; its own marks are filled in once, not again.
  const Show own = parseShow(
      "[texts]\nagency = \"{Agency}\"\n[texts.banner]\nprogram = \"{AGENCY} RECORDS\"\n", "orxterm.toml");
  // {AGENCY} is replaced by the agency in capitals, which is again {AGENCY}. The result therefore
  // looks like the input, and it must not be filled in a second time.
  EXPECT_EQ(own.texts.bannerProgram, "{AGENCY} RECORDS");
  EXPECT_EQ(own.texts.bannerAgency, "{AGENCY}");
}

TEST_F(ShowFileTest, TextsAreTakenInCodePage437AndSubTablesAreTheSameAsDottedKeys) {
  const Show show = parseShow(
      "[texts]\n"
      "banner.program = \"\xC3\x89TAT \xE2\x95\x90\xE2\x95\x90 \xE2\x96\x88\"\n"  // É, ══, █
      "[texts.warning]\n"
      "title = \"ALERT\"\n",
      "orxterm.toml");
  // Each character becomes one byte: the two UTF-8 bytes of É turn into 90, and the three of the
  // double line and of the block into CD and DB.
  EXPECT_EQ(show.texts.bannerProgram, "\x90TAT \xCD\xCD \xDB");
  EXPECT_EQ(show.texts.warningTitle, "ALERT");
  // Every kind of TOML text, with letters above ASCII, reads as written.
  struct Case {
    std::string value;
    std::string text;
  };
  // Single-quoted texts keep a backslash as it is, and a newline right after three opening quotes
  // is dropped. Of five closing quotes the first two belong to the text. In the fourth case the
  // backslash at the line's end removes the newline and the spaces after it, and in the last É is
  // given both directly and as an escape.
  const std::vector<Case> cases = {
      {"'\xC3\x89T\xC3\x89 \\ \"A\"'", "\x90T\x90 \\ \"A\""},
      {"'''\n\xC3\x89T\xC3\x89 \\ \"\"\"'''", "\x90T\x90 \\ \"\"\""},
      {"'''\xC3\x89T\xC3\x89'''''", "\x90T\x90''"},
      {"\"\"\"\xC3\x89T\\\n    \xC3\x89\"\"\"", "\x90T\x90"},
      {"\"\\\"\xC3\x89\\u00C9\"", "\"\x90\x90"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // The value is pasted in with its own quotes, so each case chooses the kind of TOML text.
    EXPECT_EQ(parseShow("[texts]\nbanner.program = " + c.value + "\n", "orxterm.toml").texts.bannerProgram, c.text);
  }
}

TEST_F(ShowFileTest, AShowFileIsReadFromItsFolderAndAMissingOneIsNamed) {
  testing::TempDirectory directory;
  directory.write("orxterm.toml", "[texts]\nagency = \"HARBOR\"\n");
  // The agency reaches the banner, which shows that the file's contents were parsed.
  EXPECT_EQ(readShowFile(directory.path() / "orxterm.toml").texts.bannerAgency, "HARBOR");
  try {
    readShowFile(directory.path() / "missing.toml");
    // Without this the test would pass when no exception is thrown.
    ADD_FAILURE() << "a missing show file was read";
  } catch (const ShowFileError& error) {
    // The message is searched in two parts, because the folder's path between them differs from
    // run to run.
    EXPECT_NE(std::string(error.what()).find("cannot read the show file "), std::string::npos);
    EXPECT_NE(std::string(error.what()).find("missing.toml: No such file or directory"), std::string::npos);
  }
}

}  // namespace
}  // namespace orx
