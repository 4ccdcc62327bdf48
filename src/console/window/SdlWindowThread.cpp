#include <SDL.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <string_view>
#include <utility>

#include "console/window/DisplayEventDescriptor.hpp"
#include "console/window/SdlWindow.hpp"
#include "console/window/WindowKeys.hpp"
#include "console/window/WindowPresenter.hpp"

// The window's thread: it owns every SDL call, takes the events, hands the keys over and draws.

namespace orx {

namespace {

using SteadyClock = std::chrono::steady_clock;

// The window thread sleeps in poll() on its own wake-up descriptor and, under X, on the display's
// connection. It never waits in SDL_WaitEventTimeout: there, an event pushed from another thread
// makes SDL send the window a message from a second connection, which can reach the X server after
// the window is gone at the end and then ends the whole process with an X error.
//
// An event that another thread pushes with SDL_PushEvent (the only events of the drivers without a
// screen or keyboard, offscreen and dummy) wakes the window thread through an event watch. The
// drivers with input but no descriptor SDL tells of (wayland, kmsdrm) are looked at every few
// milliseconds.
constexpr int inputLookInterval = 8;  // ms, within a frame of the VGA
// How long an event pushed from another thread may take to land in SDL's queue after its watch ran.
constexpr auto pushedEventArrival = std::chrono::milliseconds(10);

// Waits for the pushed event to land in SDL's queue: SDL runs the watches before it queues the event.
void awaitPushedEvent() {
  const auto until = SteadyClock::now() + pushedEventArrival;
  while (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) != SDL_TRUE && SteadyClock::now() < until) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}
constexpr int vgaFrameMs = 14;  // while the picture changes on its own: a frame of the VGA's 70 a second

bool blinks(const ScreenCell& cell) { return (cell.attribute & 0x80) != 0; }

bool anyBlinkingCell(const CellGrid& grid) { return std::any_of(grid.cells().begin(), grid.cells().end(), blinks); }

// The phases as far as they show on this frame: one that nothing on the screen follows stays shown,
// so that its turn draws nothing.
BlinkPhases visiblePhases(BlinkPhases phases, bool blinkingCells, bool cursorShown) {
  return {phases.glyphsShown || !blinkingCells, phases.cursorShown || !cursorShown};
}

}  // namespace

// Everything the window's thread does with SDL and the events it pumps, at most one wait per turn of
// the loop.
struct SdlWindow::Shared {
  SdlWindow& window;
  std::thread::id windowThread;
  bool eventPushed = false;  // under window.mutex_

  static int onEventPushed(void* self, SDL_Event*) {
    auto& shared = *static_cast<Shared*>(self);
    if (std::this_thread::get_id() == shared.windowThread) return 0;
    const std::lock_guard lock(shared.window.mutex_);
    shared.eventPushed = true;
    shared.window.wakeWindowThread();
    return 0;
  }
};

void SdlWindow::run(std::promise<void>& opened) {
  DisplayLossWatch displayLoss;  // outlives the window, whose shutting down may meet the loss
  std::optional<WindowPresenter> renderer;
  try {
    renderer.emplace(options_);
  } catch (...) {
    opened.set_exception(std::current_exception());
    return;
  }
  videoDriver_ = SDL_GetCurrentVideoDriver();
  const bool inputOfItsOwn = driverHasInputOfItsOwn(videoDriver_);
  const int displayFd = renderer->eventDescriptor();
  renderer->watchDisplayLoss(displayLoss);
  Shared shared{*this, std::this_thread::get_id()};
  SDL_AddEventWatch(&Shared::onEventPushed, &shared);
  opened.set_value();

  const auto start = SteadyClock::now();
  WindowFrame frame;
  unsigned drawnFrameNumber = 0;
  bool blinkingCells = false;
  bool needsDrawing = true;
  std::optional<BlinkPhases> drawnPhases;
  bool textOfPressTaken = false;  // the text of the last key press came as a key of its own
  bool printScreenWanted = false;

  const auto handle = [&](const SDL_Event& event) {
    displayLoss.see(event);
    switch (event.type) {
      case SDL_QUIT:
        markClosed();
        renderer->hide();
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
          markClosed();
          renderer->hide();
        } else {
          renderer->forgetShownPicture();  // resized, exposed, shown again
          needsDrawing = true;
        }
        break;
      case SDL_KEYDOWN: {
        const KeyPressMeaning meaning = meaningOfKeyPress(event.key.keysym);
        textOfPressTaken = !std::holds_alternative<std::monostate>(meaning);
        if (const Key* key = std::get_if<Key>(&meaning)) {
          keys_.push(*key);
        } else if (const WindowCommand* command = std::get_if<WindowCommand>(&meaning)) {
          if (*command == WindowCommand::toggleFullScreen) {
            renderer->toggleFullScreen();
            renderer->forgetShownPicture();
            needsDrawing = true;
          } else {
            printScreenWanted = static_cast<bool>(options_.onPrintScreen);
          }
        }
        break;
      }
      case SDL_TEXTINPUT:
        if (std::exchange(textOfPressTaken, false)) break;
        for (const Key key : keysOfText(event.text.text)) keys_.push(key);
        break;
      default:
        break;
    }
  };

  for (;;) {
    bool captureWanted = false;
    bool eventPushed = false;
    {
      const std::lock_guard lock(mutex_);
      if (stopping_) break;
      if (frameNumber_ != drawnFrameNumber) {
        frame = frame_;
        drawnFrameNumber = frameNumber_;
        blinkingCells = anyBlinkingCell(frame.grid);
        needsDrawing = true;
      }
      captureWanted = capturesWanted_ > 0;
      eventPushed = std::exchange(shared.eventPushed, false);
    }
    // A picture asked for after an event was pushed shows what that event did: the push was complete,
    // so the event is in the queue now. A push still under way when its watch woke this thread is
    // waited for.
    SDL_Event event;
    bool anyEvent = false;
    for (bool arrivalAwaited = false;; arrivalAwaited = true) {
      while (SDL_PollEvent(&event) != 0) {
        handle(event);
        anyEvent = true;
      }
      if (anyEvent || !eventPushed || arrivalAwaited) break;
      awaitPushedEvent();
    }
    const bool cursorShown = frame.cursor.shape != CursorShape::hidden;
    const auto sinceStart = std::chrono::duration_cast<Nanoseconds>(SteadyClock::now() - start);
    const BlinkPhases phases = visiblePhases(blinkPhasesAt(sinceStart), blinkingCells, cursorShown);
    if (displayLoss.lost()) {
      // Nothing more can be drawn or asked of the display: the run ends as when the window closes.
      displayLost_ = true;
      renderer->abandonDisplay();
      markClosed();
      break;
    }
    if (needsDrawing || captureWanted || printScreenWanted || phases != drawnPhases || renderer->changesOnItsOwn()) {
      renderer->draw(frame, phases, sinceStart);
      if (std::exchange(printScreenWanted, false)) options_.onPrintScreen(renderer->printScreenPicture());
      if (captureWanted) {
        Picture picture = renderer->readBack();
        const std::lock_guard lock(mutex_);
        captured_ = std::move(picture);
        capturesWanted_ = 0;
        changed_.notify_all();
      }
      renderer->present();
      drawnPhases = phases;
      needsDrawing = false;
    }

    // Sleep until the next event, or the next turn of a blink phase that shows.
    int timeout = -1;
    if (blinkingCells || cursorShown) {
      const auto untilTurn = nextBlinkChange(sinceStart) - sinceStart;
      timeout = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(untilTurn).count());
      timeout = std::max(timeout, 1);
    }
    if (inputOfItsOwn && displayFd < 0)
      timeout = timeout < 0 ? inputLookInterval : std::min(timeout, inputLookInterval);
    if (renderer->changesOnItsOwn()) timeout = timeout < 0 ? vgaFrameMs : std::min(timeout, vgaFrameMs);
    // Events the display's library has already read leave its descriptor quiet: they are taken first.
    SDL_PumpEvents();
    if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_TRUE) continue;
    std::array<pollfd, 2> waits{{{wake_.fd(), POLLIN, 0}, {displayFd, POLLIN, 0}}};
    poll(waits.data(), displayFd >= 0 ? 2 : 1, timeout);
    wake_.clear();
  }
  SDL_DelEventWatch(&Shared::onEventPushed, &shared);
}

}  // namespace orx
