/*
 * Opens real SdlWindows on SDL's offscreen driver and checks them from both ends. Grids given to
 * update() come back as pixels through presentedPicture() or the Print Screen hook, and are
 * compared with what the rasteriser or the look draws for the same frame. Events pushed on SDL's
 * queue come back as keys through pollKey() and waitKey(). The window works on a thread of its
 * own, so the tests call presentedPicture() as a barrier before they look at keys or signals.
 * Which blink phase a picture catches is a matter of time, so the comparisons accept whichever of
 * the four fits.
 */
#include "console/window/SdlWindow.hpp"

#include <SDL.h>
#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <future>
#include <mutex>
#include <vector>
#include <set>
#include <thread>

#include "WindowTestSupport.hpp"
#include "console/ConsoleFailure.hpp"

namespace orx {
namespace {

using testing::consoleFont;
using testing::differenceFromFrame;
using testing::keyDown;
using testing::sampleScreen;
using testing::textInput;

// Row 3, column 5, counted from 1 as in the grid; sampleScreen() writes nothing in that row, so
// the cursor stands on an untouched cell.
constexpr CursorView underlineAt3x5{{3, 5}, CursorShape::underline};

// The member is built before a test's body runs, and its constructor sets the environment
// variables by which SDL picks its drivers. A window opened before that would go to the machine's
// own display.
class SdlWindowTest : public ::testing::Test {
 protected:
  const testing::OffscreenVideo offscreen;

  // Tests start from these values and change single fields by name. With 9-pixel cells and no size
  // given the window opens at 720 by 540, as the first test checks.
  static SdlWindow::Options options(int cellWidth = 9) { return {consoleFont(), cellWidth, false, {}, false, 0, 0, {}}; }
};

// Which of the four blink phases the picture shows; none when it shows none of them.
std::optional<BlinkPhases> phasesShown(const Picture& picture, const WindowFrame& frame, int cellWidth = 9,
                                       const Look& look = {}) {
  // Both shown is tried first. A frame without a visible cursor or blinking cells looks the same
  // in several phases, and then the first fitting pair is returned, so the result tells phases
  // apart only for frames that have both.
  for (const bool glyphs : {true, false}) {
    for (const bool cursor : {true, false}) {
      if (differenceFromFrame(picture, frame, cellWidth, {glyphs, cursor}, look).empty()) return BlinkPhases{glyphs, cursor};
    }
  }
  return std::nullopt;
}

// 80 columns of 9 pixels make the width of 720, and three quarters of that the height of 540.
TEST_F(SdlWindowTest, ShowsTheFrameAsTheRasteriserDrawsItAtFourThirds) {
  SdlWindow window(options());
  const WindowFrame frame{sampleScreen(), 0, underlineAt3x5};
  window.update(frame.grid, frame.border, frame.cursor);
  const Picture shown = window.presentedPicture();
  EXPECT_EQ(shown.width, 720);
  EXPECT_EQ(shown.height, 540);
  // The blink may stand at any phase when the picture is taken, so any of the four will do; the
  // message on failure describes the difference from the phase with everything shown.
  EXPECT_TRUE(phasesShown(shown, frame).has_value())
      << differenceFromFrame(shown, frame, 9, {true, true});
  EXPECT_EQ(window.lastFrame().grid, frame.grid);
}

TEST_F(SdlWindowTest, BlinkingCellsAndTheCursorTakeTurnsWithoutUpdates) {
  SdlWindow window(options());
  const WindowFrame frame{sampleScreen(), 0, underlineAt3x5};
  window.update(frame.grid, frame.border, frame.cursor);
  // A set of bool reaches size 2 once both values have been seen, which is how the loop knows that
  // a blink has turned. Glyphs and cursor are counted apart because each has its own phase.
  std::set<bool> glyphPhases;
  std::set<bool> cursorPhases;
  // Until each phase has been seen, with patience for a machine busy with other tests. The pictures
  // are taken at uneven times: on a busy machine a look (four comparisons) may take about as long
  // as a blink, and pictures taken at an even pace could then meet the same phase each time.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (int look = 0; (glyphPhases.size() < 2 || cursorPhases.size() < 2) && std::chrono::steady_clock::now() < until;
       ++look) {
    const auto phases = phasesShown(window.presentedPicture(), frame);
    ASSERT_TRUE(phases.has_value()) << "look " << look << " shows none of the phases";
    glyphPhases.insert(phases->glyphsShown);
    cursorPhases.insert(phases->cursorShown);
    // 37 and 101 have no common factor, so the pauses run through 101 different lengths from 10 to
    // 110 ms before they repeat: 10, 47, 84, 20 and so on.
    std::this_thread::sleep_for(std::chrono::milliseconds(10 + look * 37 % 101));
  }
  EXPECT_EQ(glyphPhases.size(), 2u) << "blinking glyphs shown and hidden";
  EXPECT_EQ(cursorPhases.size(), 2u) << "cursor shown and hidden";
}

// At a camera's rate a change waits for the start of the next frame, whenever in a frame it comes, and
// the picture then presented is the changed frame's.
TEST_F(SdlWindowTest, AtACamerasRateAChangeGoesUpAtTheStartOfTheNextFrame) {
  // 25 frames a second, so a frame lasts 40 ms.
  const FrameRate rate{25, 1};
  // The mutex and the list are declared before the window and so outlive it, since the hook holds
  // references to both and can be called as long as the window exists.
  std::mutex mutex;
  std::vector<PresentedFrame> presented;
  SdlWindow::Options camera = options();
  camera.frameRate = rate;
  camera.onPresented = [&](const PresentedFrame& frame) {
    const std::lock_guard lock(mutex);
    presented.push_back(frame);
  };
  SdlWindow window(camera);
  WindowFrame frame{sampleScreen(), 0, underlineAt3x5};
  for (int change = 0; change < 12; ++change) {
    // The pauses are 0, 7, 14, 21, 28, 35, then 42 % 40 = 2, 9 and so on: twelve different offsets
    // within the 40 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(7 * change % 40));  // at other moments of a frame
    // Each change writes a new letter in a new column, 'A' in column 1 to 'L' in column 12, so a
    // picture of the frame before it would not match.
    frame.grid.at(10, 1 + change) = {static_cast<std::uint8_t>('A' + change), 0x1E};
    window.update(frame.grid, frame.border, frame.cursor);
    ASSERT_TRUE(phasesShown(window.presentedPicture(), frame).has_value()) << "change " << change;
  }
  // Held to the end of the test, as the window may still be presenting. The lock is declared after
  // the window and therefore released before the window is destroyed, so a hook waiting for the
  // mutex can finish.
  const std::lock_guard lock(mutex);
  // Twelve changes need at least twelve presentations; fewer would mean that two changes went up
  // together.
  ASSERT_GE(presented.size(), 12u);
  std::vector<Nanoseconds> lateness;
  for (const PresentedFrame& shown : presented) {
    EXPECT_GE(shown.sinceStart, rate.startOf(shown.index)) << "frame " << shown.index << " before its start";
    lateness.push_back(shown.sinceStart - rate.startOf(shown.index));
  }
  std::sort(lateness.begin(), lateness.end());
  // With twelve frames the index is 12 * 9 / 10 = 10, the second latest, so a single straggler on
  // a busy machine does not fail the test. The limit of 10 ms is a quarter of a frame.
  EXPECT_LT(lateness[lateness.size() * 9 / 10], std::chrono::milliseconds(10)) << "nine in ten at their frame's start";
}

// At the VGA's rate, while only the afterglow fades (the blinking cursor's, here), a frame goes up
// every other frame; the blinks' turns still go up at their own frames.
TEST_F(SdlWindowTest, AnAfterglowAloneGoesUpEveryOtherFrame) {
  std::mutex mutex;
  std::vector<PresentedFrame> presented;
  SdlWindow::Options glowing = options();
  glowing.look = lookNamed("green");
  glowing.onPresented = [&](const PresentedFrame& frame) {
    const std::lock_guard lock(mutex);
    presented.push_back(frame);
  };
  SdlWindow window(glowing);
  const WindowFrame frame{sampleScreen(), 0, underlineAt3x5};
  window.update(frame.grid, frame.border, frame.cursor);
  // Waits for the first picture, so that the 1.5 s below are spent on blinks and fading and not on
  // opening the window.
  window.presentedPicture();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  const std::lock_guard lock(mutex);
  int fadeFrames = 0;
  // Begins with the pair of the second and third pictures; the step from the very first picture is
  // left out.
  for (std::size_t at = 2; at < presented.size(); ++at) {
    const PresentedFrame& before = presented[at - 1];
    const PresentedFrame& shown = presented[at];
    // A picture whose phases differ from the one before shows a blink's turn, which may follow a
    // fading frame directly, so the spacing is checked only between pictures of equal phases.
    if (shown.phases != before.phases) continue;  // a turn
    ++fadeFrames;
    EXPECT_GE(shown.index - before.index, 2) << "frame " << shown.index;
  }
  // Without this the test would pass even if no fading frame had been presented, as the loop would
  // have checked nothing.
  EXPECT_GT(fadeFrames, 10) << "the afterglow fades after each turn of the cursor";
}

// One window to open and the frame's border to show in it. The comparison takes the border's low
// three bits as the palette index, so border 9 is expected in colour 9 & 7 = 1.
struct LookCase {
  const char* name;
  int cellWidth;
  const char* look;
  int width, height;
  int border;
};

// The sizes cover bars at the sides (1000 by 600), bars above and below (700 by 900), and exact
// multiples: 1440 by 1080 is twice 720 by 540. The names become test names, so they must be unique
// and hold only letters, digits and underscores.
const LookCase lookCases[] = {
    {"WideWindowShowsTheBorderColourBeside", 9, "vga", 1000, 600, 9},
    {"TallWindowShowsItAboveAndBelow", 9, "vga", 700, 900, 2},
    {"EightPixelCells", 8, "vga", 640, 480, 0},
    {"LargeWindowEnlargesByWholeFactorsFirst", 9, "vga", 1600, 1100, 0},
    {"ColourMonitor", 9, "crt", 1000, 600, 4},
    {"ColourMonitorInASmallWindow", 9, "crt", 720, 540, 1},
    {"WholeFactorWindow", 9, "vga", 1440, 1080, 1},
    {"HeightShownLineForLine", 9, "vga", 800, 400, 4},
    {"WhiteMonitorHeightShownLineForLine", 9, "white", 1440, 800, 0},
};

// Takes the parameter through WithParamInterface because SdlWindowTest already brings in
// ::testing::Test; TestWithParam would add it a second time.
class SdlWindowLook : public SdlWindowTest, public ::testing::WithParamInterface<LookCase> {
 protected:
  // A window of the case's size, cells and look.
  static SdlWindow::Options lookOf(const LookCase& c) {
    SdlWindow::Options look = options(c.cellWidth);
    look.look = lookNamed(c.look);
    // Without afterglow, so that each picture is the frame's alone.
    setLookOption(look.look, "persistence=0");
    look.width = c.width;
    look.height = c.height;
    return look;
  }
};

TEST_P(SdlWindowLook, ShowsTheEnlargedPictureCentredOnTheBorder) {
  const LookCase& c = GetParam();
  SdlWindow window(lookOf(c));
  // The cursor is in the last cell of the last row, so a picture cut short or shifted at its lower
  // right corner would show up here.
  const WindowFrame frame{sampleScreen(), c.border, {{25, 80}, CursorShape::halfBlock}};
  window.update(frame.grid, frame.border, frame.cursor);
  const Picture shown = window.presentedPicture();
  ASSERT_EQ(shown.width, c.width);
  ASSERT_EQ(shown.height, c.height);
  // The look is named afresh, without the persistence option set for the window. The expected
  // picture is drawn from this one frame, so there is no earlier picture that could glow in it.
  EXPECT_TRUE(phasesShown(shown, frame, c.cellWidth, lookNamed(c.look)).has_value())
      << differenceFromFrame(shown, frame, c.cellWidth, {true, true}, lookNamed(c.look));
}

INSTANTIATE_TEST_SUITE_P(Looks, SdlWindowLook, ::testing::ValuesIn(lookCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The zeroed event leaves the window id at 0, so a test can push it without knowing the window's
// id.
SDL_Event windowExposed() {
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.event = SDL_WINDOWEVENT_EXPOSED;
  return event;
}

// Gives column and row of the first unequal pixel: index 1500 in a picture 1000 wide is "500,1".
// Equal pictures give an empty string. Both must have the same number of pixels, which the caller
// asserts first.
std::string firstDifference(const Picture& shown, const Picture& expected) {
  for (std::size_t k = 0; k < shown.pixels.size(); ++k) {
    if (shown.pixels[k] != expected.pixels[k]) {
      return "pixel " + std::to_string(k % static_cast<std::size_t>(shown.width)) + "," +
             std::to_string(k / static_cast<std::size_t>(shown.width));
    }
  }
  return {};
}

// The window draws only the cells that changed, over the picture it drew before; what it shows then
// is what it shows when an exposed window makes it draw the whole picture anew, blink after blink and
// key after key, however the picture is smoothed into its place.
TEST_P(SdlWindowLook, DrawingTheChangedCellsShowsWhatTheWholePictureShows) {
  const LookCase& c = GetParam();
  SdlWindow window(lookOf(c));
  WindowFrame frame{sampleScreen(), c.border, underlineAt3x5};
  // Long enough for blinks to turn between rounds, so that redrawing for a turn is tested along
  // with redrawing for a key.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1200);
  for (int round = 0; std::chrono::steady_clock::now() < until; ++round) {
    // The letter goes into columns 1 to 79 and the cursor into the column after it, so that even
    // at round 78 the cursor is in column 80, still on the screen.
    frame.grid.at(20, 1 + round % 79) = {static_cast<std::uint8_t>('a' + round % 26), 0x1F};
    frame.cursor.position = {20, 2 + round % 79};
    window.update(frame.grid, frame.border, frame.cursor);
    // This picture must be taken before the exposed event is pushed: it holds the cells drawn over
    // the earlier picture, and the event makes the window draw everything anew.
    const Picture inParts = window.presentedPicture();
    SDL_Event exposed = windowExposed();
    SDL_PushEvent(&exposed);
    const Picture whole = window.presentedPicture();
    ASSERT_EQ(inParts.pixels.size(), whole.pixels.size());
    if (inParts.pixels != whole.pixels) {
      // A blink phase may have turned between the two pictures; both show the frame then.
      const auto partsPhases = phasesShown(inParts, frame, c.cellWidth, lookNamed(c.look));
      ASSERT_TRUE(partsPhases.has_value()) << "round " << round << ": "
                                           << differenceFromFrame(inParts, frame, c.cellWidth, {true, true}, lookNamed(c.look));
      // If both pictures show the same phase, no blink explains the difference and the two ways of
      // drawing disagree; the message then names the first pixel where they do.
      ASSERT_NE(partsPhases, phasesShown(whole, frame, c.cellWidth, lookNamed(c.look)))
          << "round " << round << ": " << firstDifference(inParts, whole);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
}

// Every key the window has taken so far: presentedPicture() returns only after the window thread has
// handled the events pushed before it.
std::vector<Key> keysTaken(SdlWindow& window) {
  window.presentedPicture();
  // Reading takes the keys out of the window, so a second call returns only those that came after
  // the first.
  std::vector<Key> keys;
  while (const auto key = window.pollKey()) keys.push_back(*key);
  return keys;
}

// The events are pushed in this order and the keys must match as a whole list, so a surplus key
// fails a case just as a missing one does.
struct EventCase {
  const char* name;
  std::vector<SDL_Event> events;
  std::vector<Key> keys;
};

// The bytes C3 A9 are é in UTF-8 and 0x82 in code page 437. Where an event must give no key, an
// ordinary letter follows it: the letter alone must arrive, which shows both that nothing came
// before it and that the window still takes keys. Likewise the 'y' after Alt+X shows that dropping
// the text of an Alt letter ends with that letter.
const EventCase eventCases[] = {
    {"TypedText", {textInput("h\xC3\xA9llo")},
     {Key::character('h'), Key::character(0x82), Key::character('l'), Key::character('l'), Key::character('o')}},
    {"LetterComesOnceAsText", {keyDown(SDLK_a), textInput("a")}, {Key::character('a')}},
    {"AltLetterTakesThePlaceOfItsText", {keyDown(SDLK_x, KMOD_LALT), textInput("x"), keyDown(SDLK_y), textInput("y")},
     {Key::extended(extendedCode::altLetter('X')), Key::character('y')}},
    {"AltDigit", {keyDown(SDLK_1, KMOD_LALT, SDL_SCANCODE_1), textInput("1")}, {Key::extended(120)}},
    {"CtrlC", {keyDown(SDLK_c, KMOD_LCTRL)}, {Key::character(3)}},
    {"EnterAndKeypadEnter", {keyDown(SDLK_RETURN), keyDown(SDLK_KP_ENTER, KMOD_NUM)},
     {Key::character(13), Key::character(13)}},
    {"EditingKeys", {keyDown(SDLK_LEFT, KMOD_LCTRL), keyDown(SDLK_END, KMOD_RCTRL), keyDown(SDLK_F12, KMOD_LSHIFT)},
     {Key::extended(extendedCode::ctrlLeft), Key::extended(extendedCode::ctrlEnd), Key::extended(136)}},
    {"PauseIsCtrlBreak", {keyDown(SDLK_PAUSE), keyDown(SDLK_PAUSE, KMOD_LCTRL)}, {Key::ctrlBreak(), Key::ctrlBreak()}},
    {"PrintScreenNeverReachesTheConsole", {keyDown(SDLK_PRINTSCREEN), keyDown(SDLK_z), textInput("z")},
     {Key::character('z')}},
    {"AltEnterSwitchesTheScreenAndGivesNoKey", {keyDown(SDLK_RETURN, KMOD_LALT), keyDown(SDLK_b), textInput("b")},
     {Key::character('b')}},
    {"ShiftAloneGivesNothing", {keyDown(SDLK_LSHIFT, KMOD_LSHIFT), textInput("Q")}, {Key::character('Q')}},
};

class SdlWindowKeys : public SdlWindowTest, public ::testing::WithParamInterface<EventCase> {};

TEST_P(SdlWindowKeys, ArriveAsTheConsolesKeys) {
  SdlWindow window(options());
  // The window is opened first, as SDL's queue has to be running to take events. SDL_PushEvent
  // wants a pointer to a mutable event, hence the copy, and returns 1 only when the event was
  // queued; 0 means a filter dropped it.
  for (SDL_Event event : GetParam().events) ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
  EXPECT_EQ(keysTaken(window), GetParam().keys);
}

INSTANTIATE_TEST_SUITE_P(Events, SdlWindowKeys, ::testing::ValuesIn(eventCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A timeout of 0 makes poll return at once, so this asks for the state of the moment and does not
// wait for a key.
bool readable(int fd) {
  pollfd wait{fd, POLLIN, 0};
  return poll(&wait, 1, 0) == 1;
}

TEST_F(SdlWindowTest, KeyReadySignalFollowsTheWaitingKeys) {
  SdlWindow window(options());
  EXPECT_FALSE(readable(window.keyReadyFd()));
  // One text event with two letters gives two keys, so the signal can be checked with a key still
  // waiting after the first is taken.
  SDL_Event typed = textInput("ab");
  SDL_PushEvent(&typed);
  window.presentedPicture();
  EXPECT_TRUE(readable(window.keyReadyFd()));
  EXPECT_EQ(window.waitKey(), Key::character('a'));
  // Taking 'a' must not clear the signal while 'b' waits, or a caller sleeping on the descriptor
  // would miss it.
  EXPECT_TRUE(readable(window.keyReadyFd()));
  window.discardKeys();
  EXPECT_FALSE(readable(window.keyReadyFd()));
  EXPECT_EQ(window.pollKey(), std::nullopt);
}

// Shows the frame in a window of these options, presses Print Screen and returns the picture the hook
// was handed (none after 5 s); the window, for what it took.
std::optional<Picture> printedScreen(SdlWindow::Options withHook, const WindowFrame& frame,
                                     std::optional<SdlWindow>& window) {
  std::promise<Picture> taken;
  withHook.onPrintScreen = [&taken](const Picture& picture) { taken.set_value(picture); };
  // The window is built in the caller's optional, so it lives on after the return and the caller
  // can still ask which keys it took.
  window.emplace(withHook);
  window->update(frame.grid, frame.border, frame.cursor);
  SDL_Event printScreen = keyDown(SDLK_PRINTSCREEN);
  SDL_PushEvent(&printScreen);
  // Asking for the future after the push loses nothing: the promise keeps the picture even if the
  // hook has already run.
  auto picture = taken.get_future();
  // get() alone would block the whole test run if the hook were not called; the limit turns that
  // into an empty result.
  if (picture.wait_for(std::chrono::seconds(5)) != std::future_status::ready) return std::nullopt;
  return picture.get();
}

TEST_F(SdlWindowTest, PrintScreenHandsThePictureToTheHook) {
  const WindowFrame frame{sampleScreen(), 0, {}};
  std::optional<SdlWindow> window;
  const std::optional<Picture> printed = printedScreen(options(), frame, window);
  ASSERT_TRUE(printed.has_value());
  const Picture& shown = *printed;
  // Without a look the hook's picture has the rasteriser's own size, not the window's 720 by 540,
  // so it can be compared with no scaling or smoothing in between.
  TextRasterizer rasterizer(consoleFont(), 9);
  ASSERT_EQ(shown.width, rasterizer.width());
  ASSERT_EQ(shown.height, rasterizer.height());
  bool drawnByTheRasteriser = false;
  for (const BlinkPhases phases : {BlinkPhases{true, true}, {true, false}, {false, true}, {false, false}}) {
    std::vector<std::uint32_t> drawn(shown.pixels.size());
    rasterizer.draw(frame.grid, frame.cursor, phases, drawn);
    // Compares whole 32-bit pixels for equality, with none of the tolerance that
    // differenceFromFrame() allows for smoothed pictures.
    drawnByTheRasteriser = drawnByTheRasteriser || drawn == shown.pixels;
  }
  EXPECT_TRUE(drawnByTheRasteriser) << "the frame at the VGA's own size, in one of its blink phases";
  // The hook has run by now, so a Print Screen passed on as a key would be found here.
  EXPECT_EQ(keysTaken(*window), std::vector<Key>{});
}

// With a look, Print Screen saves the window's whole picture as the look draws it.
TEST_F(SdlWindowTest, PrintScreenWithALookSavesTheWindowsPicture) {
  SdlWindow::Options withHook = options();
  withHook.look = lookNamed("crt");
  withHook.width = 400;
  withHook.height = 300;
  const WindowFrame frame{sampleScreen(), 1, {}};
  std::optional<SdlWindow> window;
  const std::optional<Picture> printed = printedScreen(withHook, frame, window);
  ASSERT_TRUE(printed.has_value());
  const Picture& shown = *printed;
  // The window's size, where the test without a look gets the rasteriser's.
  ASSERT_EQ(shown.width, 400);
  ASSERT_EQ(shown.height, 300);
  EXPECT_TRUE(phasesShown(shown, frame, 9, withHook.look).has_value())
      << differenceFromFrame(shown, frame, 9, {true, true}, withHook.look);
}

// --border black: black around the picture whatever the screen's border.
TEST_F(SdlWindowTest, BlackBorderLeavesTheScreensBorderOut) {
  SdlWindow::Options black = options();
  black.blackBorder = true;
  // At four to three a height of 600 gives a picture 800 wide, which leaves 100 columns on either
  // side for the border to show in.
  black.width = 1000;
  black.height = 600;
  SdlWindow window(black);
  window.update(sampleScreen(), 4, {});
  const Picture shown = window.presentedPicture();
  // The two pixels are the top left corner and, at 300 * 1000 + 999, the right end of row 300, one
  // in each side bar. The mask drops the top byte, which holds no colour.
  EXPECT_EQ(shown.pixels[0] & 0xFFFFFF, 0u);
  EXPECT_EQ(shown.pixels[static_cast<std::size_t>(300 * 1000 + 999)] & 0xFFFFFF, 0u);
}

SDL_Event quitEvent() {
  SDL_Event event{};
  event.type = SDL_QUIT;
  return event;
}

// SDL adds a quit event of its own when a user closes the last window, but not when this event is
// pushed by hand, so the window has to act on the close event itself.
SDL_Event windowCloseEvent() {
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.event = SDL_WINDOWEVENT_CLOSE;
  return event;
}

class SdlWindowClosing : public SdlWindowTest, public ::testing::WithParamInterface<SDL_Event (*)()> {};

TEST_P(SdlWindowClosing, EndsTheRunAtTheNextWaitOrUpdate) {
  SdlWindow window(options());
  // Runs on another thread, so waitKey() may be blocked already when the event arrives or may
  // start after it; both must end in the exception.
  auto waiting = std::async(std::launch::async, [&window] { return window.waitKey(); });
  SDL_Event close = GetParam()();
  SDL_PushEvent(&close);
  // get() throws again here what waitKey() threw on its thread. It also makes sure that the
  // closing has been handled before the checks below.
  EXPECT_THROW(waiting.get(), ProgramEnded);
  EXPECT_TRUE(window.closed());
  // The signal stays raised though no key waits, so a caller sleeping on the descriptor wakes and
  // meets the exception at its next call.
  EXPECT_TRUE(readable(window.keyReadyFd()));
  EXPECT_THROW(window.pollKey(), ProgramEnded);
  EXPECT_THROW(window.update(sampleScreen(), 0, {}), ProgramEnded);
  EXPECT_THROW(window.presentedPicture(), ProgramEnded);
}

// The names go by position, so they must be changed along with the order of the values.
INSTANTIATE_TEST_SUITE_P(Ways, SdlWindowClosing, ::testing::Values(&quitEvent, &windowCloseEvent),
                         [](const auto& info) { return info.index == 0 ? std::string("Quit") : std::string("CloseButton"); });

TEST_F(SdlWindowTest, OpeningFailureCarriesSdlsReason) {
  // Overrides the offscreen driver chosen by the fixture. The next test's fixture sets it again,
  // so the bad name does not spread to other tests in the same process.
  setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
  try {
    SdlWindow window(options());
    FAIL() << "the window opened";
  } catch (const WindowError& error) {
    EXPECT_NE(std::string(error.what()).find("no-such-driver"), std::string::npos) << error.what();
  }
}

// A wrong width is reported as std::invalid_argument, apart from the WindowError for a window that
// SDL cannot open. The other tests use widths 8 and 9.
TEST_F(SdlWindowTest, RefusesOtherCellWidths) { EXPECT_THROW(SdlWindow window(options(10)), std::invalid_argument); }

}  // namespace
}  // namespace orx
