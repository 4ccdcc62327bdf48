#include <SDL.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <chrono>
#include <optional>
#include <span>
#include <string_view>
#include <thread>
#include <utility>

#include "console/window/DisplayEventDescriptor.hpp"
#include "console/window/SdlWindow.hpp"
#include "console/window/WindowKeys.hpp"
#include "console/window/WindowPresenter.hpp"

// The window's thread: it owns every SDL call, takes the events, hands the keys over and draws.

namespace orx {

namespace {

using SteadyClock = std::chrono::steady_clock;

// The window thread sleeps in ppoll() on its own wake-up descriptor and, under X, on the display's
// connection. It never waits in SDL_WaitEventTimeout: there, an event pushed from another thread
// makes SDL send the window a message from a second connection, which can reach the X server after
// the window is gone at the end and then ends the whole process with an X error.
//
// An event that another thread pushes with SDL_PushEvent (the only events of the drivers without a
// screen or keyboard, offscreen and dummy) wakes the window thread through an event watch. The
// drivers with input but no descriptor SDL tells of (wayland, kmsdrm) are looked at every few
// milliseconds.
constexpr auto inputLookInterval = std::chrono::milliseconds(8);  // within a frame of the VGA
// How long an event pushed from another thread may take to land in SDL's queue after its watch ran.
constexpr auto pushedEventArrival = std::chrono::milliseconds(10);

// Waits for the pushed event to land in SDL's queue: SDL runs the watches before it queues the event.
void awaitPushedEvent() {
  const auto until = SteadyClock::now() + pushedEventArrival;
  while (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) != SDL_TRUE && SteadyClock::now() < until) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

bool blinks(const ScreenCell& cell) { return (cell.attribute & 0x80) != 0; }

bool anyBlinkingCell(const CellGrid& grid) { return std::any_of(grid.cells().begin(), grid.cells().end(), blinks); }

// The phases as far as they show on this frame: one that nothing on the screen follows stays shown,
// so that its turn draws nothing.
BlinkPhases visiblePhases(BlinkPhases phases, bool blinkingCells, bool cursorShown) {
  return {phases.glyphsShown || !blinkingCells, phases.cursorShown || !cursorShown};
}

// The next frame after `index` at which a phase that shows turns; none when neither shows.
std::optional<std::int64_t> nextVisibleTurn(std::int64_t index, BlinkCadence cadence, bool blinkingCells,
                                            bool cursorShown) {
  const BlinkTurns turns = nextBlinkTurns(index, cadence);
  if (blinkingCells && cursorShown) return std::min(turns.glyphs, turns.cursor);
  if (blinkingCells) return turns.glyphs;
  if (cursorShown) return turns.cursor;
  return std::nullopt;
}

// How long before a frame's start its drawing begins, so that it is ready to be presented then: the
// longest of the last draws and a margin, at most `most`.
class DrawLead {
 public:
  explicit DrawLead(Nanoseconds most) : most_(most) {}
  void note(Nanoseconds took) {
    recent_[next_] = took;
    next_ = (next_ + 1) % recent_.size();
  }
  Nanoseconds ahead() const { return std::min(most_, *std::max_element(recent_.begin(), recent_.end()) + margin); }

 private:
  static constexpr Nanoseconds margin = std::chrono::milliseconds(1);
  Nanoseconds most_;
  std::array<Nanoseconds, 8> recent_{};
  std::size_t next_ = 0;
};

// The earlier of two frames, either of which may be none.
std::optional<std::int64_t> earlier(std::optional<std::int64_t> one, std::optional<std::int64_t> other) {
  if (!one) return other;
  if (!other) return one;
  return std::min(*one, *other);
}

// Sleeps in ppoll() until a descriptor is readable or the time is up (none: no time limit), to the
// nanosecond, so that a frame is presented at its start.
void sleepOn(std::span<pollfd> waits, std::optional<Nanoseconds> timeout) {
  timespec limit{};
  if (timeout) {
    const Nanoseconds wait = std::max(*timeout, Nanoseconds(0));
    limit.tv_sec = static_cast<time_t>(wait.count() / 1'000'000'000);
    limit.tv_nsec = static_cast<long>(wait.count() % 1'000'000'000);
  }
  ppoll(waits.data(), waits.size(), timeout ? &limit : nullptr, nullptr);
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

  const FrameRate rate = options_.frameRate;
  const BlinkCadence cadence = blinkCadenceAt(rate);
  const bool waitsForTheFrame = changesWaitForTheFrame(rate);
  const auto start = SteadyClock::now();
  const auto sinceStart = [start] { return std::chrono::duration_cast<Nanoseconds>(SteadyClock::now() - start); };
  // The frame at whose start the window presents next: after a change the next one (at the VGA's rate
  // the current one, at once), the next turn of a phase that shows, every one while the picture
  // changes on its own; none while nothing is to come.
  std::optional<std::int64_t> due;
  // At a camera's rate a frame is drawn ahead of its start, by at most half a frame, and goes up at it.
  // At the VGA's rate it is drawn at its start and goes up as soon as it is drawn, as a change does:
  // the thread wakes once a frame, which at rest is most of what the window costs.
  DrawLead lead(waitsForTheFrame ? rate.startOf(1) / 2 : Nanoseconds(0));
  // While only the afterglow fades, a rate above 35 a second goes up every other frame: a fading glow
  // is as smooth at 35 steps a second (a camera's 30 shows it so), and each frame at rest costs a
  // wake-up and a round trip to the display. Noise and flicker change every frame.
  const std::int64_t framesPerFadeStep = rate.numerator > 35 * rate.denominator ? 2 : 1;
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
    const bool changed = needsDrawing || captureWanted || printScreenWanted;
    std::int64_t current = rate.frameAt(sinceStart());
    if (changed) due = earlier(due, waitsForTheFrame ? current + 1 : current);
    if (displayLoss.lost()) {
      // Nothing more can be drawn or asked of the display: the run ends as when the window closes.
      displayLost_ = true;
      renderer->abandonDisplay();
      markClosed();
      break;
    }
    if (due && sinceStart() >= rate.startOf(*due) - lead.ahead()) {
      // The frame waited for is drawn just before its start and presented at it, or at the VGA's rate
      // drawn at its start and presented at once (a later one, when this thread was held up past it).
      const std::int64_t index = std::max(*due, rate.frameAt(sinceStart()));
      due.reset();
      const BlinkPhases cadencePhases = blinkPhasesOfFrame(index, cadence);
      const BlinkPhases phases = visiblePhases(cadencePhases, blinkingCells, cursorShown);
      if (changed || renderer->changesOnItsOwn() || phases != drawnPhases) {
        const auto drawStart = SteadyClock::now();
        renderer->draw(frame, phases, rate.startOf(index));
        // Read before the present, after which OpenGL's back buffer is undefined; handed on after it.
        std::optional<Picture> printed;
        if (std::exchange(printScreenWanted, false)) printed = renderer->printScreenPicture();
        std::optional<Picture> captured;
        if (captureWanted) captured = renderer->readBack();
        const auto drawing = std::chrono::duration_cast<Nanoseconds>(SteadyClock::now() - drawStart);
        lead.note(drawing);
        std::this_thread::sleep_until(start + rate.startOf(index));
        renderer->present();
        if (options_.onPresented) options_.onPresented({sinceStart(), index, cadencePhases, drawing});
        if (captured) {
          const std::lock_guard lock(mutex_);
          captured_ = std::move(captured);
          capturesWanted_ = 0;
          changed_.notify_all();
        }
        if (printed) options_.onPrintScreen(*printed);
        drawnPhases = phases;
        needsDrawing = false;
      }
      current = index;
    }
    if (renderer->changesOnItsOwn()) {
      due = earlier(due, current + (renderer->changesEveryFrame() ? 1 : framesPerFadeStep));
    }
    due = earlier(due, nextVisibleTurn(current, cadence, blinkingCells, cursorShown));

    // Sleep until the next event, or the time to draw the frame due.
    std::optional<Nanoseconds> timeout;
    if (due) timeout = rate.startOf(*due) - lead.ahead() - sinceStart();
    if (inputOfItsOwn && displayFd < 0) {
      timeout = std::min(timeout.value_or(inputLookInterval), Nanoseconds(inputLookInterval));
    }
    // Events the display's library has already read leave its descriptor quiet: they are taken first.
    SDL_PumpEvents();
    if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_TRUE) continue;
    std::array<pollfd, 2> waits{{{wake_.fd(), POLLIN, 0}, {displayFd, POLLIN, 0}}};
    sleepOn(std::span(waits).first(displayFd >= 0 ? 2 : 1), timeout);
    if ((waits[0].revents & POLLIN) != 0) wake_.clear();
  }
  SDL_DelEventWatch(&Shared::onEventPushed, &shared);
}

}  // namespace orx
