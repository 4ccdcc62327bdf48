// The real orxterm in its window under an X server of the test's own (Xvfb), on every road of the
// demo: typed with xdotool in a copy of demo/, its screens followed in the recording it makes of its
// run (--record), and at each screen where it waits for the user the window photographed with xwd and
// compared with the rasteriser's picture of the recorded cells. The server has no window manager:
// the test asks the window to close as one would, and full screen is the window's own doing.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "WindowTestSupport.hpp"
#include "console/Colour.hpp"
#include "console/posix/Cp437.hpp"
#include "console/posix/FileHelpers.hpp"
#include "records/RecordFile.hpp"
#include "support/Asciicast.hpp"
#include "support/EmulatedTerminal.hpp"
#include "support/Fakes.hpp"
#include "support/PngPictures.hpp"
#include "support/process/ProgramOnPath.hpp"
#include "support/TempDirectory.hpp"
#include "support/process/ChildProcess.hpp"


namespace orx {
namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;
using testing::ChildProcess;
using testing::VirtualXServer;

// Generous: the sanitised program draws in software on a processor that other tests share.
constexpr auto patience = 30s;

// Runs a tool on the server to its end; its standard output, none when it failed.
std::optional<std::string> toolOutput(const VirtualXServer& server, std::vector<std::string> arguments) {
  testing::RunResult run =
      testing::runToEnd({.arguments = std::move(arguments), .variables = {server.displayVariable()}}, patience);
  if (run.exitStatus != 0) return std::nullopt;
  return std::move(run.output);
}

// Asks the window to close as a window manager does for its close button: WM_DELETE_WINDOW.
bool askToClose(const VirtualXServer& server, unsigned long windowId);

// The pixels of an XWD file (ZPixmap of 24 or 32 bits a pixel), as 0x00RRGGBB.
Picture parseXwd(const std::string& bytes) {
  const auto field = [&bytes](int index) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes.at(static_cast<std::size_t>(index * 4 + i)));
    return value;
  };
  const std::uint32_t headerSize = field(0);
  const int width = static_cast<int>(field(4));
  const int height = static_cast<int>(field(5));
  const bool mostSignificantFirst = field(7) == 1;
  const std::uint32_t bitsPerPixel = field(11);
  const std::uint32_t bytesPerLine = field(12);
  const std::uint32_t masks[] = {field(14), field(15), field(16)};
  const std::uint32_t colours = field(19);
  if (bitsPerPixel != 24 && bitsPerPixel != 32) {
    throw std::runtime_error("xwd: " + std::to_string(bitsPerPixel) + " bits a pixel");
  }
  const int bytesPerPixel = static_cast<int>(bitsPerPixel / 8);
  const std::size_t pixelsStart = headerSize + colours * 12;
  Picture picture{std::vector<std::uint32_t>(static_cast<std::size_t>(width * height)), width, height};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::size_t at =
          pixelsStart + static_cast<std::size_t>(y) * bytesPerLine + static_cast<std::size_t>(x * bytesPerPixel);
      std::uint32_t value = 0;
      for (int i = 0; i < bytesPerPixel; ++i) {
        const auto byte = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes.at(at + static_cast<std::size_t>(i))));
        value |= mostSignificantFirst ? byte << (8 * (bytesPerPixel - 1 - i)) : byte << (8 * i);
      }
      std::uint32_t rgb = 0;
      for (const std::uint32_t mask : masks) {
        const int shift = __builtin_ctz(mask);
        rgb = (rgb << 8) | ((value & mask) >> shift);
      }
      picture.pixels[static_cast<std::size_t>(y * width + x)] = rgb;
    }
  }
  return picture;
}

Picture cropped(const Picture& picture, int left, int top, int width, int height) {
  Picture part{std::vector<std::uint32_t>(static_cast<std::size_t>(width * height)), width, height};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      part.pixels[static_cast<std::size_t>(y * width + x)] =
          picture.pixels[static_cast<std::size_t>((top + y) * picture.width + left + x)];
    }
  }
  return part;
}

// Text the screen shows from a cell on.
struct Mark {
  int row;
  int column;
  std::string text;
};

// Where a screen can be seen.
enum class Shown {
  waiting,     // in the recording, and in the window, which keeps it while the program waits for keys
  passing,     // in the recording only: the program goes on at once
  windowOnly,  // in the window only: a command's screen, which the recording does not see
};

// A screen of the flow, known by its marks; with none, the cleared screen the run ends on.
struct Screen {
  const char* name;
  std::vector<Mark> marks;
  Shown shown = Shown::waiting;
};

const Mark statisticsTitle{2, 22, "P E R S O N A L   S T A T I S T I C S"};
const Mark historyTitle{2, 26, "P E R S O N A L   H I S T O R Y"};
const Mark investigationTitle{2, 23, "I N V E S T I G A T I V E   F I L E"};
const Mark anotherCheckQuestion{23, 1, "DO YOU WISH TO RUN ANOTHER CHECK (Y/N)? "};

// Held for seconds by the road that starts at it (heldTitle), and photographed then: the window's
// first picture, which nothing draws again until the banner.
const Screen title{"the title picture", {{14, 32, "SECURE RECORDS TERMINAL"}}};
const Screen dialling{"the dialling", {{7, 1, "DIALING (202)555-0173"}}, Shown::passing};
const Screen warning{"the warning screen", {{20, 11, "ENTER YOUR ACCESS CODE:"}}};
const Screen standby{"standby", {{2, 1, "STANDBY......"}}, Shown::passing};
const Screen approved{"access approved", {{2, 1, "ACCESS APPROVED, STANDBY......"}}, Shown::passing};
const Screen subjectEntry{"the subject entry", {{2, 1, "Enter Subjects last name: "}}};
const Screen statisticsShown{"the statistics form", {statisticsTitle, {23, 3, "Do you require Personal History (Y/N)?"}}};
const Screen statisticsInput{"the statistics form in input mode", {statisticsTitle, {23, 1, "INPUT MODE"}}};
const Screen historyShown{"the history form", {historyTitle, anotherCheckQuestion}};
const Screen historyInput{"the history form in input mode", {historyTitle, {23, 2, "INPUT MODE"}}};
const Screen investigationQuestion{"the investigative file question",
                                   {historyTitle, {23, 2, "WOULD YOU LIKE TO CREATE AN INVESTIGATIVE FILE (Y/N)?"}}};
const Screen specialAccess{"the special access", {{7, 27, "***** ACCESS DENIED *****"}}};
const Screen investigationShown{"the investigative file", {investigationTitle, anotherCheckQuestion}};
const Screen investigationInput{"the investigative file in input mode", {investigationTitle, {23, 2, "INPUT MODE"}}};
const Screen anotherRecord{"another record?", {{23, 2, "WOULD YOU LIKE TO INPUT ANOTHER RECORD (Y/N)? "}}};
const Screen alarmMenu{"the input-mode menu", {{20, 35, "(P)ersonal Data OR (A)Larm Data? "}}};
const Screen alarmEntry{"the alarm data entry", {{1, 1, "Enter Alarm Telephone Number: "}}};
const Screen intrusionAlarm{"the intrusion alarm",
                            {{5, 23, "****** UNAUTHORIZED ACCESS ******"},
                             {9, 25, "PHONE TRACED TO (410)555-0116"},
                             {11, 25, "BRANDT FALLS, MD"}},
                            Shown::passing};
const Screen noFile{"the no-file notice", {{2, 1, "THIS SUBJECT DOES NOT HAVE AN ORX DATA FILE......."}}, Shown::passing};
const Screen anotherCheck{"another check?", {anotherCheckQuestion}};
const Screen verification{"the verification", {{2, 1, "Requires Access Code Verification: "}}};
const Screen signedOff{"the sign-off", {{2, 1, "DATA CARRIER LOST, DISCONNECTING, STANDBY........."}}, Shown::passing};
const Screen clearedEnd{"the cleared end", {}, Shown::passing};

// What the demo's TIVERN prints on the pseudo-terminal in the window, from the top of the cleared
// screen.
const Screen relayMessage{"the relay message",
                          {{2, 3, "TIVERN RELAY 9 ........ LINK ESTABLISHED"},
                           {4, 3, "Relay acknowledges. No traffic waiting for this terminal."},
                           {6, 3, "Press Enter to return to the terminal. "}},
                          Shown::windowOnly};

bool shows(const CellGrid& grid, const Screen& screen) {
  if (screen.marks.empty()) {
    return std::all_of(grid.cells().begin(), grid.cells().end(),
                       [](ScreenCell cell) { return cell.character == ' ' && (cell.attribute & 0x70) == 0; });
  }
  return std::all_of(screen.marks.begin(), screen.marks.end(), [&grid](const Mark& mark) {
    return testing::rowText(grid, mark.row, mark.column, mark.column + static_cast<int>(mark.text.size()) - 1) ==
           mark.text;
  });
}

// The screen a recording shows, followed as the program writes it: each event played on an emulated
// terminal of 80 x 25, as far as a caller asks.
class RecordedScreen {
 public:
  explicit RecordedScreen(std::filesystem::path file) : file_(std::move(file)) {}

  // Plays the events written since up to the first frame that shows the screen, which may be the
  // frame shown now; whether one did.
  bool playUntilShown(const Screen& screen) {
    if (shows(terminal_.cells(), screen)) return true;
    readNewLines();
    while (played_ < cast_.events.size()) {
      terminal_.feed(cast_.events[played_++].data);
      if (shows(terminal_.cells(), screen)) return true;
    }
    return false;
  }
  // Plays every event written so far: the frame the program shows now.
  WindowFrame frameNow() {
    readNewLines();
    for (; played_ < cast_.events.size(); ++played_) terminal_.feed(cast_.events[played_].data);
    return {terminal_.cells(), 0, terminal_.cursorMark()};
  }
  std::string screenText() const {
    const CellGrid grid = terminal_.cells();
    std::string text;
    for (int row = 1; row <= screenRows; ++row) {
      for (int column = 1; column <= screenColumns; ++column) text += cp437DisplayUtf8(grid.at(row, column).character);
      text += '\n';
    }
    return text;
  }

 private:
  // Takes the whole lines added to the file; a line is written at once, but may be read half written.
  void readNewLines() {
    std::ifstream in(file_, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(readUpTo_));
    const std::string added{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::size_t lastEnd = added.rfind('\n');
    if (lastEnd == std::string::npos) return;
    testing::appendCastLines(std::string_view(added).substr(0, lastEnd + 1), cast_);
    readUpTo_ += lastEnd + 1;
  }

  std::filesystem::path file_;
  std::size_t readUpTo_ = 0;
  testing::Cast cast_;
  std::size_t played_ = 0;
  testing::EmulatedTerminal terminal_{screenRows, screenColumns};
};

// A cleared screen of white on black with the marks on it, the cursor mark after the last one.
WindowFrame frameOfText(const std::vector<Mark>& marks) {
  WindowFrame frame;
  for (ScreenCell& cell : frame.grid.cells()) cell = {' ', 0x07};
  for (const Mark& mark : marks) {
    for (std::size_t i = 0; i < mark.text.size(); ++i) {
      frame.grid.at(mark.row, mark.column + static_cast<int>(i)) = {static_cast<std::uint8_t>(mark.text[i]), 0x07};
    }
  }
  const Mark& last = marks.back();
  frame.cursor = {{last.row, last.column + static_cast<int>(last.text.size())}, CursorShape::underline};
  return frame;
}

// One entry: a line ended by Enter, or one key for a one-key question.
struct Input {
  std::string text;
  bool line = true;
};
Input key(const char* text) { return {text, false}; }
std::vector<Input> lines(int count, const std::string& text) { return std::vector<Input>(count, Input{text}); }

// A screen the road passes, and what is typed once it shows.
struct Stop {
  Screen screen;
  std::vector<Input> typed = {};
};

// A record the road writes, as it must read back.
struct WrittenRecord {
  const char* file;
  std::vector<std::string> fields;
};

struct Road {
  const char* name;
  std::vector<std::string> options;
  std::vector<Stop> stops;
  std::vector<WrittenRecord> written = {};
  bool withoutAlarmFile = false;
};
void PrintTo(const Road& road, std::ostream* out) { *out << road.name; }

const std::vector<std::string> fast = {"--fast"};
// The title's 15000 passes take 6 s.
const std::vector<std::string> heldTitle = {"--pass-delay", "400", "--tempo", "100", "--sound", "none"};

const std::vector<Input> lookupMercer = {{"MERCER"}, {"JOHN"}, {"123-45-6789"}};
const std::vector<Input> lookupVoss = {{"voss"}, {"ANNA"}, {"1"}};
const std::vector<Input> lookupHalloran = {{"HALLORAN"}, {"X"}, {"2"}};

std::vector<Input> script(std::initializer_list<std::vector<Input>> parts) {
  std::vector<Input> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

const std::vector<Road> roads = {
    {"TypicalLookupFromTheTitle", heldTitle,
     {{title}, {dialling}, {warning, {{"AGENT"}}}, {approved}, {subjectEntry, lookupMercer},
      {statisticsShown, {key("Y")}}, {historyShown, {{"N"}}}, {signedOff}}},
    {"CoverNameWithoutHistoryThenAnEmptyVerificationCode", fast,
     {{warning, {{"ORDINARY"}}}, {subjectEntry, lookupVoss}, {statisticsShown, {key("n")}},
      {anotherCheck, {{"y"}}}, {verification, {{""}}}, {subjectEntry, lookupHalloran}, {standby},
      {statisticsShown, {key("N")}}, {anotherCheck, {{"yes"}}}, {signedOff}}},
    {"InputModeCodeAsVerificationCodeWritesARecord", fast,
     {{warning, {{""}}}, {subjectEntry, lookupMercer}, {statisticsShown, {key("N")}}, {anotherCheck, {{"Y"}}},
      {verification, {{"KOBRA"}}}, {subjectEntry, lookupMercer},
      {statisticsInput, lines(22, "NEW")}, {historyInput, lines(15, "NEW")}, {investigationQuestion, {key("N")}},
      {clearedEnd}},
     {{"NEW.DAT", std::vector<std::string>(21, "NEW")}, {"NEW.HST", std::vector<std::string>(15, "NEW")}}},
    {"InputModeAfterALookupRefusesAFileName", fast,
     {{warning, {{"ORDINARY"}}}, {subjectEntry, lookupMercer}, {statisticsShown, {key("N")}},
      {anotherCheck, {{"Y"}}}, {verification, {{"KOBRA"}}}, {subjectEntry, lookupMercer},
      {statisticsInput, script({{{"A.B"}}, lines(21, "NEW")})}, {noFile}, {anotherCheck, {{"N"}}}, {signedOff}}},
    {"LockedCodeMeetsTheSpecialAccessWhichOpensTheInvestigation", fast,
     {{warning, {{"ORDINARY"}}}, {subjectEntry, lookupMercer}, {statisticsShown, {key("N")}},
      {anotherCheck, {{"Y"}}}, {verification, {{"7X"}}}, {subjectEntry, lookupMercer},
      {statisticsShown, {key("Y")}}, {specialAccess, {{"5"}}}, {investigationShown, {{"N"}}}, {signedOff}}},
    {"LockedSpecialCodeSetsOffTheAlarm", fast,
     {{warning, {{"9"}}}, {subjectEntry, lookupMercer}, {statisticsShown, {key("y")}}, {specialAccess, {{"6"}}},
      {intrusionAlarm}, {clearedEnd}}},
    {"TheAlarmWithoutItsFile", fast,
     {{warning, {{"9"}}}, {subjectEntry, lookupMercer}, {statisticsShown, {key("Y")}}, {specialAccess, {{"9"}}},
      {noFile}, {anotherCheck, {{"N"}}}, {signedOff}},
     {},
     true},
    {"ASubjectWithoutRecords", fast,
     {{warning, {{"ORDINARY"}}}, {subjectEntry, {{"NOBODY"}, {"ANN"}, {"1"}}}, {noFile}, {anotherCheck, {{"N"}}},
      {signedOff}}},
    {"AlarmDataThenTheCapitalisedCodeShowsTheHistory", fast,
     {{warning, {{"KOBRA"}}}, {alarmMenu, {{"A"}}}, {alarmEntry, {{"555-0100"}, {"DENVER, CO"}, {"i"}}},
      {warning, {{"Kobra"}}}, {alarmMenu, {{"P"}}}, {statisticsInput, lines(22, "ROE")}, {historyShown, {{"N"}}},
      {signedOff}},
     {{"ALARM.DAT", {"555-0100", "DENVER, CO"}}, {"ROE.DAT", std::vector<std::string>(21, "ROE")}}},
    {"AlarmDataThenTheEnd", fast,
     {{warning, {{"KOBRA"}}}, {alarmMenu, {{"a"}}}, {alarmEntry, {{"555-0100"}, {"DENVER, CO"}, {"E"}}},
      {clearedEnd}},
     {{"ALARM.DAT", {"555-0100", "DENVER, CO"}}}},
    {"TheInputModeLoop", fast,
     {{warning, {{"KOBRA"}}}, {alarmMenu, {{""}}}, {statisticsInput, lines(22, "ONE")},
      {historyInput, lines(15, "ONE")}, {investigationQuestion, {key("Y")}}, {investigationInput, lines(8, "ONE")},
      {anotherRecord, {{"NO"}}}, {anotherRecord, {{"y"}}}, {statisticsInput, lines(22, "TWO")},
      {historyInput, lines(15, "TWO")}, {investigationQuestion, {key("y")}}, {investigationInput, lines(8, "TWO")},
      {anotherRecord, {{"n"}}}, {clearedEnd}},
     {{"ONE.DAT", std::vector<std::string>(21, "ONE")},
      {"ONE.HST", std::vector<std::string>(15, "ONE")},
      {"ONE.INV", std::vector<std::string>(8, "ONE")},
      {"TWO.DAT", std::vector<std::string>(21, "TWO")},
      {"TWO.HST", std::vector<std::string>(15, "TWO")},
      {"TWO.INV", std::vector<std::string>(8, "TWO")}}},
    {"TheExternalCommandRunsInTheWindow", fast,
     {{warning, {{"TIVERN"}}},
      {relayMessage, {{""}}},
      {warning, {{"ORDINARY"}}},
      {subjectEntry, {{"NOBODY"}, {"ANN"}, {"1"}}},
      {anotherCheck, {{"N"}}},
      {signedOff}}},
};

class XServerEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool", "xwd"}) {
      if (!testing::programOnPath(tool)) GTEST_SKIP() << tool << " is not installed";
    }
    server_.emplace(screen_);
    ASSERT_TRUE(server_->running()) << "no X server could be started";
    std::filesystem::copy(std::filesystem::path(ORX_SOURCE_DIR) / "demo", folder_.path(),
                          std::filesystem::copy_options::recursive);
  }

  // Starts orxterm in the window, recording to run.cast in the copy of the demo; it starts in the
  // folder of its log, where Print Screen puts its pictures.
  void startProgram(const std::vector<std::string>& options) {
    std::vector<std::string> arguments = {ORXTERM_BINARY, "--display", "window", "--record", "run.cast"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.insert(arguments.end(), {"-C", folder_.path().string()});
    const char* path = std::getenv("PATH");
    // The GL drivers leave memory behind when they are unloaded; the leak check is the offscreen tests'.
    // The demo's folder is on PATH, as `make demo` puts it, for its TIVERN.
    program_.emplace(std::move(arguments),
                     std::vector<std::string>{server_->displayVariable(), "ASAN_OPTIONS=detect_leaks=0",
                                              "SDL_VIDEODRIVER=x11",
                                              "PATH=" + folder_.path().string() + ":" + (path != nullptr ? path : "")},
                     log_.path() / "program.log",
                     std::vector<std::string>{"COMSPEC", "SDL_RENDER_DRIVER", "SDL_FRAMEBUFFER_ACCELERATION"},
                     log_.path());
    ASSERT_TRUE(program_->started());
    ASSERT_TRUE(tool({"xdotool", "search", "--sync", "--onlyvisible", "--name", "orxterm"})) << programLog();
  }

  // The window as it is once the program shows a screen: SDL may make its window anew while it opens.
  std::string windowId() {
    const auto found = tool({"xdotool", "search", "--onlyvisible", "--name", "orxterm"});
    return found ? found->substr(0, found->find('\n')) : "";
  }

  std::optional<std::string> tool(std::vector<std::string> arguments) {
    return toolOutput(*server_, std::move(arguments));
  }

  std::string programLog() const { return log_.read("program.log"); }

  // The window's place on the screen: X, Y, WIDTH and HEIGHT.
  std::vector<int> geometryOf(const std::string& windowId) {
    const auto shell = tool({"xdotool", "getwindowgeometry", "--shell", windowId});
    std::vector<int> geometry;
    if (!shell) return geometry;
    std::stringstream lines(*shell);
    for (std::string line; std::getline(lines, line);) {
      for (const char* name : {"X=", "Y=", "WIDTH=", "HEIGHT="}) {
        if (line.starts_with(name)) geometry.push_back(std::stoi(line.substr(std::strlen(name))));
      }
    }
    return geometry;
  }

  std::optional<Picture> windowPicture() {
    if (geometry_.size() != 4) geometry_ = geometryOf(windowId());
    if (geometry_.size() != 4) return std::nullopt;
    const auto screen = tool({"xwd", "-root", "-silent"});
    if (!screen) return std::nullopt;
    return cropped(parseXwd(*screen), geometry_[0], geometry_[1], geometry_[2], geometry_[3]);
  }

  // Presses the keys of the entries in one run of xdotool, by the names of keys the keyboard map has:
  // typing other characters makes xdotool change the map for a moment, and a key read after the
  // change back is lost. The program takes keys pressed ahead in their order.
  void type(const std::vector<Input>& inputs) {
    if (inputs.empty()) return;
    ASSERT_TRUE(tool({"xdotool", "windowfocus", "--sync", windowId()}));
    std::vector<std::string> arguments = {"xdotool", "key", "--delay", "15"};
    for (const Input& input : inputs) {
      for (const char character : input.text) arguments.push_back(keyNameOf(character));
      if (input.line) arguments.emplace_back("Return");
    }
    ASSERT_TRUE(tool(std::move(arguments)));
  }

  static std::string keyNameOf(char character) {
    if (std::isalnum(static_cast<unsigned char>(character)) != 0) return std::string(1, character);
    switch (character) {
      case ' ': return "space";
      case '-': return "minus";
      case ',': return "comma";
      case '.': return "period";
      default: throw std::invalid_argument(std::string("no key name for ") + character);
    }
  }

  // Photographs the window until it shows `frame` (taken anew each time, for a screen still being
  // drawn) in some phase of its blink and cursor, or the time is up; the last difference found. The
  // recording has no border (its terminal is the screen's size): the window's corner tells it, and
  // it must be a colour of the VGA's border.
  template <typename FrameNow>
  std::string differenceUntilShown(FrameNow frameNow, const Look& look = {}, int tolerance = 0) {
    std::string difference = "no picture taken";
    const auto until = SteadyClock::now() + patience;
    while (SteadyClock::now() < until) {
      std::optional<WindowFrame> frame = frameNow();
      if (!frame) return "the screen went on before the window showed it; the last difference: " + difference;
      const std::optional<Picture> window = windowPicture();
      if (window) {
        if (!isSharp(look)) {
          frame->border = lookBorder_;
        } else {
          const auto border = std::find_if(vgaPalette.begin(), vgaPalette.begin() + 8, [&window](Rgb colour) {
            return ((std::uint32_t{colour.red} << 16) | (std::uint32_t{colour.green} << 8) | colour.blue) ==
                   window->pixels[0];
          });
          frame->border = static_cast<int>(border - vgaPalette.begin());
        }
        for (const bool glyphsShown : {true, false}) {
          for (const bool cursorShown : {true, false}) {
            difference = testing::differenceFromFrame(*window, *frame, 9, {glyphsShown, cursorShown}, look, tolerance);
            if (difference.empty()) return difference;
          }
        }
      }
      std::this_thread::sleep_for(50ms);
    }
    return difference;
  }

  // Follows the recording to the stop's screen, and photographs the window where the program waits.
  void reach(RecordedScreen& recording, const Stop& stop, const Look& look = {}, int tolerance = 0) {
    if (stop.screen.shown == Shown::windowOnly) {
      const WindowFrame relay = frameOfText(stop.screen.marks);
      EXPECT_EQ(differenceUntilShown([&relay] { return std::optional<WindowFrame>(relay); }), "")
          << "at " << stop.screen.name;
      return;
    }
    const auto until = SteadyClock::now() + patience;
    bool shown = false;
    while (!(shown = recording.playUntilShown(stop.screen)) && SteadyClock::now() < until &&
           !program_->exitStatusWithin(0ms)) {
      std::this_thread::sleep_for(20ms);
    }
    if (!shown) shown = recording.playUntilShown(stop.screen);  // written just before the end
    ASSERT_TRUE(shown) << "never reached " << stop.screen.name << "; the recording shows\n"
                       << recording.screenText() << programLog();
    if (stop.screen.shown == Shown::passing) return;
    EXPECT_EQ(differenceUntilShown([&recording, &stop]() -> std::optional<WindowFrame> {
                WindowFrame frame = recording.frameNow();
                if (!shows(frame.grid, stop.screen)) return std::nullopt;
                return frame;
              }, look, tolerance),
              "")
        << "at " << stop.screen.name << "; the recording shows\n"
        << recording.screenText();
  }

  std::string screen_ = "1024x768x24";  // the X server's, set before SetUp
  int lookBorder_ = 0;  // the border of the screens photographed with a look, which spreads it
  std::optional<VirtualXServer> server_;
  testing::TempDirectory folder_;  // the copy of the demo, the program's data folder
  testing::TempDirectory log_;
  std::optional<ChildProcess> program_;
  std::vector<int> geometry_;
};

class XServerRoads : public XServerEndToEnd, public ::testing::WithParamInterface<Road> {};

TEST_P(XServerRoads, EachScreenOfTheRoadShowsInTheWindowAndTheRunEndsWell) {
  const Road& road = GetParam();
  if (road.withoutAlarmFile) std::filesystem::remove(folder_.path() / "ALARM.DAT");
  ASSERT_NO_FATAL_FAILURE(startProgram(road.options));
  RecordedScreen recording(folder_.path() / "run.cast");
  for (const Stop& stop : road.stops) {
    ASSERT_NO_FATAL_FAILURE(reach(recording, stop));
    ASSERT_NO_FATAL_FAILURE(type(stop.typed));
  }
  ASSERT_EQ(geometry_.size(), 4u);
  EXPECT_EQ(geometry_[2] * 10000 + geometry_[3], 720 * 10000 + 540) << "the window's first size";
  EXPECT_EQ(program_->exitStatusWithin(patience), 0) << programLog();

  RecordFile records(folder_.path());
  for (const WrittenRecord& record : road.written) {
    std::vector<std::string> fields(record.fields.size());
    std::vector<std::string*> destinations;
    for (std::string& field : fields) destinations.push_back(&field);
    EXPECT_NO_THROW(records.readRecord(record.file, destinations)) << record.file;
    EXPECT_EQ(fields, record.fields) << record.file;
  }
}

INSTANTIATE_TEST_SUITE_P(DemoRoads, XServerRoads, ::testing::ValuesIn(roads),
                         [](const ::testing::TestParamInfo<Road>& info) { return std::string(info.param.name); });

TEST_F(XServerEndToEnd, FullScreenCoversTheScreenAndAltEnterGivesTheWindowBack) {
  ASSERT_NO_FATAL_FAILURE(startProgram({"--fast", "--fullscreen"}));
  RecordedScreen recording(folder_.path() / "run.cast");
  ASSERT_NO_FATAL_FAILURE(reach(recording, {warning}));
  EXPECT_EQ(geometryOf(windowId()), (std::vector<int>{0, 0, 1024, 768}));

  ASSERT_TRUE(tool({"xdotool", "windowfocus", "--sync", windowId()}));
  ASSERT_TRUE(tool({"xdotool", "key", "alt+Return"}));
  const auto until = SteadyClock::now() + patience;
  while (geometryOf(windowId()) == std::vector<int>{0, 0, 1024, 768} && SteadyClock::now() < until) {
    std::this_thread::sleep_for(20ms);
  }
  geometry_.clear();
  const std::vector<int> windowed = geometryOf(windowId());
  ASSERT_EQ(windowed.size(), 4u);
  EXPECT_EQ(std::vector<int>(windowed.begin() + 2, windowed.end()), (std::vector<int>{720, 540}));
  ASSERT_NO_FATAL_FAILURE(reach(recording, {warning}));
}

TEST_F(XServerEndToEnd, PrintScreenSavesTheFrameWhereTheProgramStarted) {
  ASSERT_NO_FATAL_FAILURE(startProgram(fast));
  RecordedScreen recording(folder_.path() / "run.cast");
  ASSERT_NO_FATAL_FAILURE(reach(recording, {warning}));
  ASSERT_TRUE(tool({"xdotool", "windowfocus", "--sync", windowId()}));
  ASSERT_TRUE(tool({"xdotool", "key", "Print"}));
  std::optional<std::filesystem::path> saved;
  for (const auto until = SteadyClock::now() + patience; !saved && SteadyClock::now() < until;) {
    std::this_thread::sleep_for(20ms);
    for (const auto& entry : std::filesystem::directory_iterator(log_.path())) {
      const std::string name = entry.path().filename().string();
      // orxterm-YYYYMMDD-HHMMSS.png, once written whole
      if (name.size() == 27 && name.starts_with("orxterm-") && name.ends_with(".png") && entry.file_size() > 0) {
        saved = entry.path();
      }
    }
  }
  ASSERT_TRUE(saved.has_value()) << "no picture in " << log_.path() << "\n" << programLog();
  Picture picture = testing::readPngFile(*saved);
  ASSERT_EQ(picture.width, 720);
  ASSERT_EQ(picture.height, 400);
  // The cursor's cell is left out: the recording does not tell the cursor's shape.
  const WindowFrame frame = recording.frameNow();
  const auto withoutCursorCell = [&frame](std::vector<std::uint32_t>& pixels) {
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 9; ++x) {
        pixels[static_cast<std::size_t>(((frame.cursor.position.row - 1) * 16 + y) * 720 +
                                        (frame.cursor.position.column - 1) * 9 + x)] = 0;
      }
    }
  };
  withoutCursorCell(picture.pixels);
  const TextRasterizer rasterizer(testing::consoleFont(), 9);
  bool drawnByTheRasteriser = false;
  for (const bool glyphsShown : {true, false}) {
    std::vector<std::uint32_t> drawn(picture.pixels.size());
    rasterizer.draw(frame.grid, frame.cursor, {glyphsShown, false}, drawn);
    withoutCursorCell(drawn);
    drawnByTheRasteriser = drawnByTheRasteriser || drawn == picture.pixels;
  }
  EXPECT_TRUE(drawnByTheRasteriser) << "the warning screen at the VGA's own size";
  EXPECT_FALSE(std::filesystem::exists(folder_.path() / saved->filename())) << "not in the data folder of -C";
}

// Also in the kiosk loop, which nothing else from the window ends.
class XServerClosing : public XServerEndToEnd, public ::testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(XServerClosing, ClosingTheWindowEndsTheRunWithStatusZero) {
  ASSERT_NO_FATAL_FAILURE(startProgram(GetParam()));
  RecordedScreen recording(folder_.path() / "run.cast");
  ASSERT_NO_FATAL_FAILURE(reach(recording, {warning}));
  ASSERT_TRUE(askToClose(*server_, std::stoul(windowId())));
  EXPECT_EQ(program_->exitStatusWithin(patience), 0) << programLog();
}

INSTANTIATE_TEST_SUITE_P(Runs, XServerClosing,
                         ::testing::Values(fast, std::vector<std::string>{"--fast", "--loop"}),
                         [](const auto& info) { return info.index == 0 ? std::string("Once") : std::string("Loop"); });

// The display lost under the running window: the window destroyed by another client, the window's
// connection killed, the X server gone. The run ends as at a hang-up: status 0, the one line that
// says so, the records as they were.
enum class Loss { windowDestroyed, connectionKilled, serverGone };

class XServerLoss : public XServerEndToEnd, public ::testing::WithParamInterface<Loss> {};

TEST_P(XServerLoss, EndsTheRunWithStatusZeroAndOneLine) {
  ASSERT_NO_FATAL_FAILURE(startProgram(fast));
  RecordedScreen recording(folder_.path() / "run.cast");
  ASSERT_NO_FATAL_FAILURE(reach(recording, {warning}));
  const std::string id = windowId();
  switch (GetParam()) {
    case Loss::windowDestroyed: ASSERT_TRUE(tool({"xdotool", "windowclose", id})); break;
    case Loss::connectionKilled: ASSERT_TRUE(tool({"xdotool", "windowkill", id})); break;
    case Loss::serverGone: server_->stop(); break;
  }
  EXPECT_EQ(program_->exitStatusWithin(patience), 0) << programLog();
  EXPECT_EQ(programLog(), "orxterm: the display was lost; the run ended\n");
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(ORX_SOURCE_DIR) / "demo")) {
    if (!entry.is_regular_file()) continue;
    const std::string name = entry.path().filename().string();
    EXPECT_EQ(folder_.read(name), readFile(entry.path())) << name << " as it was";
  }
  EXPECT_TRUE(recording.playUntilShown(warning)) << "the recording ends whole";
}

INSTANTIATE_TEST_SUITE_P(Ways, XServerLoss,
                         ::testing::Values(Loss::windowDestroyed, Loss::connectionKilled, Loss::serverGone),
                         [](const auto& info) {
                           return std::string(info.index == 0 ? "WindowDestroyed"
                                              : info.index == 1 ? "ConnectionKilled"
                                                                : "ServerGone");
                         });

// With DISPLAY naming no server and no driver asked for, SDL tries only X: the one line about it is
// orxterm's own, with no other library's complaint before it.
TEST_F(XServerEndToEnd, UnreachableDisplayGivesOneLineOfItsOwn) {
  const std::string nobody = ":" + std::to_string(239);
  ASSERT_FALSE(std::filesystem::exists("/tmp/.X11-unix/X239"));
  ChildProcess program({ORXTERM_BINARY, "--display", "window", "--sound", "none", "-C", folder_.path().string()},
                       {"DISPLAY=" + nobody, "ASAN_OPTIONS=detect_leaks=0", "XDG_RUNTIME_DIR=/nonexistent"},
                       log_.path() / "program.log",
                       {"SDL_VIDEODRIVER", "WAYLAND_DISPLAY", "SDL_RENDER_DRIVER", "SDL_FRAMEBUFFER_ACCELERATION"});
  ASSERT_TRUE(program.started());
  EXPECT_NE(program.exitStatusWithin(patience), 0);
  const std::string log = programLog();
  EXPECT_TRUE(log.starts_with("orxterm: cannot open the window: ")) << log;
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
}

// The frames presented at 24 a second on a screen that blinks (the special access, its warning and
// the cursor), read from the program's --frame-log: each goes to the screen at the start of its frame,
// and the phases change only at the turns of the cadence, 5 frames for the glyphs and 3 for the cursor.
struct LoggedFrame {
  std::int64_t nanoseconds;
  std::int64_t index;
  bool glyphs;
  bool cursor;
  std::int64_t drawingMicroseconds;
};

std::vector<LoggedFrame> loggedFrames(const std::string& log) {
  std::vector<LoggedFrame> frames;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("#")) continue;
    std::istringstream fields(line);
    LoggedFrame frame{};
    std::string glyphs;
    std::string cursor;
    if (!(fields >> frame.nanoseconds >> frame.index >> glyphs >> cursor >> frame.drawingMicroseconds)) {
      break;  // a line being written
    }
    frame.glyphs = glyphs == "on";
    frame.cursor = cursor == "on";
    frames.push_back(frame);
  }
  return frames;
}

// The indexes of the frames at which a phase differs from the frame logged before.
template <typename Phase>
std::vector<std::int64_t> turnsOf(const std::vector<LoggedFrame>& frames, Phase phase) {
  std::vector<std::int64_t> turns;
  for (std::size_t k = 1; k < frames.size(); ++k) {
    if (phase(frames[k]) != phase(frames[k - 1])) turns.push_back(frames[k].index);
  }
  return turns;
}

TEST_F(XServerEndToEnd, AtTwentyFourFramesTheBlinksTurnOnWholeFramesAtTheirStart) {
#ifdef ORX_TESTS_UNDER_EMULATOR
  GTEST_SKIP() << "under qemu-user a frame takes longer to draw than a frame lasts at 24 a second";
#endif
  ASSERT_NO_FATAL_FAILURE(startProgram({"--fast", "--frame-rate", "24", "--frame-log", "frames.log"}));
  RecordedScreen recording(folder_.path() / "run.cast");
  for (const Stop& stop : {Stop{warning, {{"9"}}}, Stop{subjectEntry, lookupMercer}, Stop{statisticsShown, {key("Y")}},
                           Stop{specialAccess}}) {
    ASSERT_NO_FATAL_FAILURE(reach(recording, stop));
    ASSERT_NO_FATAL_FAILURE(type(stop.typed));
  }
  const std::size_t before = loggedFrames(folder_.read("frames.log")).size();
  std::vector<LoggedFrame> frames;
  constexpr std::int64_t framesWatched = 72;  // three seconds
  for (const auto until = SteadyClock::now() + patience; SteadyClock::now() < until;) {
    const std::vector<LoggedFrame> all = loggedFrames(folder_.read("frames.log"));
    frames.assign(all.begin() + static_cast<std::ptrdiff_t>(std::min(before, all.size())), all.end());
    if (!frames.empty() && frames.back().index - frames.front().index >= framesWatched) break;
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_GE(frames.size(), 2u) << folder_.read("frames.log");
  ASSERT_GE(frames.back().index - frames.front().index, framesWatched) << "the window stopped presenting";
  EXPECT_TRUE(folder_.read("frames.log").starts_with(
      "# orxterm frames at 24 a second: glyph blink 5 frames, cursor 3 frames\n"
      "# nanoseconds frame glyphs cursor drawing-microseconds\n"));

  // Frame n begins at n / 24 s. Each goes up at its start, never before, and within its frame: nine in
  // ten within a quarter of it, leaving the rest to a machine busy with other tests.
  constexpr std::int64_t framePeriod = 1'000'000'000 / 24;
  std::vector<std::int64_t> lateness;
  for (const LoggedFrame& frame : frames) {
    const std::int64_t frameStart = (frame.index * 1'000'000'000 + 23) / 24;
    EXPECT_GE(frame.nanoseconds, frameStart) << "frame " << frame.index << " before its start";
    EXPECT_LT(frame.nanoseconds - frameStart, framePeriod) << "frame " << frame.index << " in the next one";
    EXPECT_GT(frame.drawingMicroseconds, 0) << "frame " << frame.index;
    lateness.push_back(frame.nanoseconds - frameStart);
  }
  std::sort(lateness.begin(), lateness.end());
  EXPECT_LT(lateness[lateness.size() * 9 / 10], framePeriod / 4)
      << "the median frame " << lateness[lateness.size() / 2] << " ns late, the last " << lateness.back();
  // Both blink, so every turn of either phase is a frame presented, and every frame presented a turn.
  const std::vector<std::int64_t> glyphTurns = turnsOf(frames, [](const LoggedFrame& f) { return f.glyphs; });
  const std::vector<std::int64_t> cursorTurns = turnsOf(frames, [](const LoggedFrame& f) { return f.cursor; });
  ASSERT_GE(glyphTurns.size(), 10u);
  ASSERT_GE(cursorTurns.size(), 20u);
  for (std::size_t k = 0; k < glyphTurns.size(); ++k) {
    EXPECT_EQ(glyphTurns[k] % 5, 0) << "the glyphs turned at frame " << glyphTurns[k];
    if (k > 0) {
      EXPECT_EQ(glyphTurns[k] - glyphTurns[k - 1], 5) << "a glyph phase of frames up to " << glyphTurns[k];
    }
  }
  for (std::size_t k = 0; k < cursorTurns.size(); ++k) {
    EXPECT_EQ(cursorTurns[k] % 3, 0) << "the cursor turned at frame " << cursorTurns[k];
    if (k > 0) {
      EXPECT_EQ(cursorTurns[k] - cursorTurns[k - 1], 3) << "a cursor phase of frames up to " << cursorTurns[k];
    }
  }
  for (std::size_t k = 1; k < frames.size(); ++k) {
    EXPECT_TRUE(frames[k].index % 5 == 0 || frames[k].index % 3 == 0) << "frame " << frames[k].index << " turns nothing";
  }
}

// A frame log that cannot be opened ends the run before anything is shown or recorded.
TEST_F(XServerEndToEnd, AFrameLogThatCannotBeOpenedGivesOneLineAndStatusTwo) {
  ChildProcess program({ORXTERM_BINARY, "--display", "window", "--fast", "--record", "run.cast", "--frame-log",
                        "missing/frames.log", "-C", folder_.path().string()},
                       {server_->displayVariable(), "ASAN_OPTIONS=detect_leaks=0", "SDL_VIDEODRIVER=x11"},
                       log_.path() / "program.log");
  ASSERT_TRUE(program.started());
  EXPECT_EQ(program.exitStatusWithin(patience), 2);
  EXPECT_EQ(programLog(), "orxterm: cannot open missing/frames.log: No such file or directory\n");
  EXPECT_FALSE(std::filesystem::exists(folder_.path() / "run.cast"));
}

// Each look full screen on a common laptop's screen, photographed: the window's picture is the look's
// own picture of the screen at that size, drawn on the processor, and by OpenGL (Mesa's, on the
// processor here) within a small tolerance.
struct LookRun {
  const char* look;
  const char* renderer;
};

class XServerLooks : public XServerEndToEnd, public ::testing::WithParamInterface<LookRun> {
 protected:
  XServerLooks() { screen_ = "1366x768x24"; }
};

TEST_P(XServerLooks, FullScreenShowsTheLooksPicture) {
  const LookRun& run = GetParam();
#ifdef ORX_TESTS_UNDER_EMULATOR
  if (std::string_view(run.renderer) == "gl") {
    GTEST_SKIP() << "Mesa's software GL of another architecture under qemu-user is no stand-in for that "
                    "machine's graphics";
  }
#endif
  lookBorder_ = 4;  // the warning screen's red
  ASSERT_NO_FATAL_FAILURE(startProgram({"--fast", "--fullscreen", "--look", run.look, "--look-option", "persistence=0",
                                        "--renderer", run.renderer}));
  RecordedScreen recording(folder_.path() / "run.cast");
  const bool byTheCard = std::string_view(run.renderer) == "gl";
  ASSERT_NO_FATAL_FAILURE(reach(recording, {warning}, lookNamed(run.look), byTheCard ? 3 : 0));
  EXPECT_EQ(geometry_, (std::vector<int>{0, 0, 1366, 768}));
}

INSTANTIATE_TEST_SUITE_P(Presets, XServerLooks,
                         ::testing::Values(LookRun{"vga", "software"}, LookRun{"crt", "software"}, LookRun{"vga", "gl"},
                                           LookRun{"green", "software"}, LookRun{"amber", "software"},
                                           LookRun{"white", "software"}, LookRun{"crt", "gl"}, LookRun{"green", "gl"},
                                           LookRun{"white", "gl"}),
                         [](const auto& info) { return std::string(info.param.look) + "_" + info.param.renderer; });

}  // namespace
}  // namespace orx

// Xlib comes last: its macros (None, Status, CursorShape, ...) would rename what the code above uses.
#include <X11/Xlib.h>

namespace orx {
namespace {

bool askToClose(const VirtualXServer& server, unsigned long windowId) {
  ::Display* display = XOpenDisplay(server.display().c_str());
  if (display == nullptr) return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = windowId;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  const bool sent = XSendEvent(display, windowId, False, NoEventMask, &event) != 0;
  XCloseDisplay(display);
  return sent;
}

}  // namespace
}  // namespace orx
