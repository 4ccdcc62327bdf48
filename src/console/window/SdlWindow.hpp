#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "console/CellGrid.hpp"
#include "console/Platform.hpp"
#include "console/window/FrameLog.hpp"
#include "console/window/FrameRate.hpp"
#include "console/window/KeyQueue.hpp"
#include "console/window/Look.hpp"
#include "console/window/Picture.hpp"
#include "console/window/PsfFont.hpp"

namespace orx {

// The window could not be opened; the message carries SDL's reason.
class WindowError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Who draws the window's looks: the graphics card where the window's OpenGL runs on one, else the
// processor (automatic); always the processor (software); always OpenGL, also on the processor (gl).
enum class WindowRenderer { automatic, software, gl };

// What the console last asked the window to show.
struct WindowFrame {
  CellGrid grid;
  int border = 0;
  CursorView cursor;
};

// The console's display and keyboard in a window of its own (SDL2), as a VGA text screen: the picture
// keeps the 4:3 of the screen, enlarged sharply as far as the window allows and centred on the border
// colour, with the look of a monitor chosen. The window can be resized; Alt+Enter switches between the
// window and the full desktop.
//
// One thread of the window's own makes every SDL call. It counts the frames of its rate on the steady
// clock from the window's start: the blink phases last the cadence's whole frames of the rate, and
// turn at a frame's start. At a camera's rate a change of the frame also goes up at the start of the
// next frame (drawn just before it, and through vertical sync where the driver has it); at the VGA's
// own it goes up at once. Between those the thread sleeps until the next event or turn, so the screen
// blinks on while the flow waits on something else (a tone, a pause). update() hands the frame to it;
// the keys it takes come to waitKey() and pollKey().
//
// Closing the window ends the run, as a hang-up ends it on the terminal: from then on update(),
// waitKey() and pollKey() throw ProgramEnded. So does losing the display: the window destroyed from
// outside, or the X server gone. Print Screen never reaches the console.
class SdlWindow : public Display, public KeySource {
 public:
  struct Options {
    const PsfFont& font;
    int cellWidth = 9;        // 8 or 9
    bool fullScreen = false;  // the desktop's resolution, no mode switch
    Look look = {};           // the sharp VGA picture unless another is chosen
    bool blackBorder = false;  // black around the picture instead of the screen's border colour
    // The window's first size; 0 x 0 takes the largest whole multiple of the 4:3 picture that fits the
    // desktop comfortably.
    int width = 0;
    int height = 0;
    // Called on the window's thread when Print Screen is pressed: with the sharp look, the frame at the
    // VGA's own size (720 x 400 for cells of 9 x 16), without the border or enlarging; with another,
    // the window's whole picture with its look.
    std::function<void(const Picture&)> onPrintScreen;
    TonePlayer* speaker = nullptr;  // plays the bell
    WindowRenderer renderer = WindowRenderer::automatic;
    FrameRate frameRate = vgaFrameRate;
    // Called on the window's thread after each frame it presents.
    std::function<void(const PresentedFrame&)> onPresented = nullptr;
  };

  // Opens the window with the current SDL video driver (SDL_VIDEODRIVER chooses one); throws
  // WindowError with SDL's reason when it cannot, or when SDL falls back on its own on a driver that
  // shows nothing (offscreen, dummy), std::invalid_argument for a cell width other than 8 or 9.
  explicit SdlWindow(Options options);
  ~SdlWindow() override;
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  // Returns at once; the change is on the screen at once at the VGA's rate, at the start of the next
  // frame at another.
  void update(const CellGrid& grid, int border, CursorView cursor) override;
  // The window has no sound of its own: its bell is the PC's beep on the speaker, when there is one.
  void bell() override;

  Key waitKey() override;
  // Idles up to 4 ms for a key when none waits.
  std::optional<Key> pollKey() override;
  std::optional<Key> waitKeyFor(Nanoseconds timeout) override;
  void wakeWait() override;
  void discardKeys() override;

  bool closed() const { return keys_.closed(); }
  // Whether the window ended because its display was lost rather than closed.
  bool displayLost() const { return displayLost_; }
  // A file descriptor that polls readable while a key waits or once the window is closed, for waiting
  // on the keys together with other files.
  int keyReadyFd() const { return keys_.readyFd(); }

  // The frame of the last update() (a blank screen before the first).
  WindowFrame lastFrame() const;
  // The picture of the next frame the window presents, read back from the window as shown (black
  // border included); a frame is drawn for it. Throws ProgramEnded once the window is closed.
  Picture presentedPicture();
  // The name of the SDL video driver in use ("x11", "wayland", "kmsdrm", "offscreen", ...).
  const std::string& videoDriver() const { return videoDriver_; }

 private:
  struct Shared;

  void run(std::promise<void>& opened);  // the window thread, in SdlWindowThread.cpp
  void wakeWindowThread();
  void markClosed();
  void throwIfClosed() const;

  Options options_;
  std::string videoDriver_;
  WakeSignal wake_;  // the window thread's
  KeyQueue keys_;
  std::atomic<bool> displayLost_ = false;

  mutable std::mutex mutex_;
  std::condition_variable changed_;  // closing, captured pictures
  WindowFrame frame_;
  unsigned frameNumber_ = 0;      // counts the frames update() handed over
  bool stopping_ = false;
  unsigned capturesWanted_ = 0;
  std::optional<Picture> captured_;

  std::thread thread_;
};

}  // namespace orx
