#include "console/window/SdlWindow.hpp"

#include <SDL.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "console/Colour.hpp"
#include "console/ConsoleFailure.hpp"
#include "console/ToneQueue.hpp"
#include "console/posix/BackgroundThread.hpp"
#include "console/window/DisplayEventDescriptor.hpp"
#include "console/window/PictureLayout.hpp"
#include "console/window/TextRasterizer.hpp"
#include "console/window/WindowKeys.hpp"

namespace orx {

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr auto keyPollIdle = std::chrono::milliseconds(4);
// The window thread sleeps in poll() on its own wake-up descriptor and, under X, on the display's
// connection. It never waits in SDL_WaitEventTimeout: there, an event pushed from another thread
// makes SDL send the window a message from a second connection, which can reach the X server after
// the window is gone at the end and then ends the whole process with an X error.
//
// An event that another thread pushes with SDL_PushEvent (the only events of the drivers without a
// screen or keyboard, offscreen and dummy) wakes the window thread through an event watch. The
// drivers with input but no descriptor SDL tells of (wayland, kmsdrm) are looked at every few
// milliseconds.
bool driverHasInputOfItsOwn(std::string_view driver) { return driver != "offscreen" && driver != "dummy"; }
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
// Room for scan lines: two rows of the window for each row of the picture.
constexpr int crtRowsPerLine = 2;
// The window at its first opening is at most this share of the desktop.
constexpr int desktopShareTenths = 9;

bool blinks(const ScreenCell& cell) { return (cell.attribute & 0x80) != 0; }

bool anyBlinkingCell(const CellGrid& grid) { return std::any_of(grid.cells().begin(), grid.cells().end(), blinks); }

// The rectangle of cells around those whose look changed; empty when none did.
struct CellArea {
  int firstRow = screenRows + 1;
  int lastRow = 0;
  int firstColumn = screenColumns + 1;
  int lastColumn = 0;

  static CellArea wholeScreen() { return {1, screenRows, 1, screenColumns}; }
  bool empty() const { return lastRow == 0; }
  // A cell off the screen (a cursor past it) shows nothing and adds nothing.
  void include(ScreenPosition cell) {
    if (cell.row < 1 || cell.row > screenRows || cell.column < 1 || cell.column > screenColumns) return;
    firstRow = std::min(firstRow, cell.row);
    lastRow = std::max(lastRow, cell.row);
    firstColumn = std::min(firstColumn, cell.column);
    lastColumn = std::max(lastColumn, cell.column);
  }
};

// The cells that look different in `now` than in `before`, each frame in its blink phases.
CellArea changedCells(const WindowFrame& before, BlinkPhases phasesBefore, const WindowFrame& now, BlinkPhases phases) {
  CellArea area;
  const bool glyphsTurned = phasesBefore.glyphsShown != phases.glyphsShown;
  for (int row = 1; row <= screenRows; ++row) {
    for (int column = 1; column <= screenColumns; ++column) {
      const ScreenCell cell = now.grid.at(row, column);
      if (cell != before.grid.at(row, column) || (glyphsTurned && blinks(cell))) area.include({row, column});
    }
  }
  if (now.cursor != before.cursor || phasesBefore.cursorShown != phases.cursorShown) {
    if (before.cursor.shape != CursorShape::hidden) area.include(before.cursor.position);
    if (now.cursor.shape != CursorShape::hidden) area.include(now.cursor.position);
  }
  return area;
}

// The phases as far as they show on this frame: one that nothing on the screen follows stays shown,
// so that its turn draws nothing.
BlinkPhases visiblePhases(BlinkPhases phases, bool blinkingCells, bool cursorShown) {
  return {phases.glyphsShown || !blinkingCells, phases.cursorShown || !cursorShown};
}

// An eventfd made readable, or read back to quiet.
void raiseSignal(int fd) {
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto written = write(fd, &one, sizeof one);
}

void clearSignal(int fd) {
  std::uint64_t count = 0;
  [[maybe_unused]] const auto taken = read(fd, &count, sizeof count);
}

std::string sdlFailure(const char* what) { return std::string(what) + ": " + SDL_GetError(); }

}  // namespace

// The window, its renderer and the streaming texture that takes the enlarged picture; every call on
// the window's thread.
class SdlWindow::Renderer {
 public:
  explicit Renderer(const Options& options)
      : rasterizer_(options.font, options.cellWidth),
        crt_(options.crt),
        picture_(static_cast<std::size_t>(rasterizer_.width()) * static_cast<std::size_t>(rasterizer_.height())) {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // signals are the program's, not SDL's
    const bool noDesktop = SDL_GetHint(SDL_HINT_VIDEODRIVER) == nullptr && std::getenv("DISPLAY") == nullptr &&
                           std::getenv("WAYLAND_DISPLAY") == nullptr;
    // Without a desktop the screen is the console's graphics device, if there is one to use.
    if (noDesktop) SDL_SetHint(SDL_HINT_VIDEODRIVER, "kmsdrm");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      const std::string failure =
          noDesktop ? sdlFailure("no desktop (DISPLAY, WAYLAND_DISPLAY) and no graphics device to use (/dev/dri)")
                    : sdlFailure("cannot start the video");
      SDL_Quit();
      throw WindowError(failure);
    }
    if (const std::string_view driver = SDL_GetCurrentVideoDriver();
        !driverHasInputOfItsOwn(driver) && SDL_GetHint(SDL_HINT_VIDEODRIVER) == nullptr) {
      // SDL fell back on a driver that shows nothing: nobody would see the window.
      SDL_Quit();
      throw WindowError("no desktop or graphics device found");
    }
    const int shownWidth = rasterizer_.width();
    const int shownHeight = shownWidth * 3 / 4;
    int width = options.width;
    int height = options.height;
    if (width <= 0 || height <= 0) {
      int factor = 1;
      SDL_Rect desktop{};
      if (SDL_GetDisplayUsableBounds(0, &desktop) == 0) {
        factor = std::max(1, std::min(desktop.w * desktopShareTenths / 10 / shownWidth,
                                      desktop.h * desktopShareTenths / 10 / shownHeight));
      }
      width = shownWidth * factor;
      height = shownHeight * factor;
    }
    const Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    const auto openWindow = [&](Uint32 more) {
      return SDL_CreateWindow("orxterm", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags | more);
    };
    // GL that runs on the processor costs several times SDL's own drawing, most of all at rest, where
    // each blink is a frame. Where the renderer is SDL's choice, a machine without a graphics device
    // has no other GL, and elsewhere a GL context of the window's own tells sooner than a GL renderer
    // would, which compiles its shaders first; loading GL at all takes most of the start-up.
    bool glOnProcessor = false;
    if (SDL_GetHint(SDL_HINT_RENDER_DRIVER) == nullptr) {
      glOnProcessor = !graphicsDeviceFound();
      if (!glOnProcessor) {
        window_ = openWindow(SDL_WINDOW_OPENGL);
        glOnProcessor = window_ != nullptr && glRunsOnProcessor(window_);
      }
    }
    if (window_ == nullptr) window_ = openWindow(0);
    if (window_ == nullptr) {
      const std::string failure = sdlFailure("cannot open the window");
      SDL_Quit();
      throw WindowError(failure);
    }
    if (glOnProcessor) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    renderer_ = SDL_CreateRenderer(window_, -1, glOnProcessor ? SDL_RENDERER_SOFTWARE : 0);
    if (renderer_ == nullptr) {
      const std::string failure = sdlFailure("cannot draw in the window");
      SDL_DestroyWindow(window_);
      SDL_Quit();
      throw WindowError(failure);
    }
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer_, &info);
    // SDL's own drawing goes into the window's surface, which keeps the picture from one frame to the
    // next; the others' back buffers are undefined after each present.
    keepsPicture_ = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    SDL_SetWindowMinimumSize(window_, shownWidth / 4, shownHeight / 4);
    if (options.fullScreen) toggleFullScreen();
  }

  ~Renderer() {
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    SDL_DestroyRenderer(renderer_);
    SDL_DestroyWindow(window_);
    SDL_Quit();
  }
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  Uint32 windowId() const { return SDL_GetWindowID(window_); }

  int eventDescriptor() const { return displayEventDescriptor(window_); }

  // Draws the frame into the renderer's back buffer, ready to be read back or presented. Only the cells
  // that changed since the last drawing are drawn anew, in the texture and, where the renderer keeps
  // its picture, in the back buffer.
  void draw(const WindowFrame& frame, BlinkPhases phases) {
    int outputWidth = 0;
    int outputHeight = 0;
    SDL_GetRendererOutputSize(renderer_, &outputWidth, &outputHeight);
    // The whole output, also when the size changed without a window event (some drivers' full screen).
    SDL_RenderSetViewport(renderer_, nullptr);
    const PictureLayout layout = layoutPicture(rasterizer_.width(), rasterizer_.height(), outputWidth, outputHeight,
                                               crt_ ? crtRowsPerLine : 1);
    const Drawing drawing{frame, phases, layout, outputWidth, outputHeight};
    const bool pictureKept = keepsPicture_ && pictureShown_ && drawn_ && drawn_->frame.border == frame.border &&
                             drawn_->layout == layout && drawn_->outputWidth == outputWidth &&
                             drawn_->outputHeight == outputHeight;
    if (!pictureKept) {
      const Rgb border = vgaPalette[static_cast<std::size_t>(frame.border & 7)];
      SDL_SetRenderDrawColor(renderer_, border.red, border.green, border.blue, SDL_ALPHA_OPAQUE);
      SDL_RenderClear(renderer_);
    }
    if (layout.width == 0 || !textureFor(layout)) {
      drawn_.reset();
      pictureShown_ = false;
      return;
    }
    const CellArea changed = drawn_ ? changedCells(drawn_->frame, drawn_->phases, frame, phases) : CellArea::wholeScreen();
    if (!changed.empty()) updateTexture(frame, phases, layout, changed);
    if (!pictureKept) {
      const SDL_Rect target{layout.left, layout.top, layout.width, layout.height};
      SDL_RenderCopy(renderer_, texture_, nullptr, &target);
    } else if (!changed.empty()) {
      copyToBackBuffer(layout, changed);
    }
    drawn_ = drawing;
    pictureShown_ = true;
  }

  // The picture last drawn at the VGA's own size, before any enlarging or CRT look.
  Picture rasterPicture() const { return {picture_, rasterizer_.width(), rasterizer_.height()}; }

  // After the window changed (resized, exposed, switched to or from the full screen) its picture is
  // drawn whole.
  void forgetShownPicture() { pictureShown_ = false; }

  Picture readBack() {
    Picture picture;
    SDL_GetRendererOutputSize(renderer_, &picture.width, &picture.height);
    picture.pixels.resize(static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height));
    SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGB888, picture.pixels.data(),
                         picture.width * static_cast<int>(sizeof(std::uint32_t)));
    return picture;
  }

  void present() { SDL_RenderPresent(renderer_); }

  // Full screen at the desktop's resolution, and back to the window as it was. The window first
  // covers the desktop itself: with no window manager to take it full screen (a bare X server), that
  // is what makes it so.
  void toggleFullScreen() {
    const bool fullScreen = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    if (fullScreen) {
      SDL_SetWindowFullscreen(window_, 0);
      SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
      SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
    } else {
      SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
      SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
      SDL_Rect desktop{};
      if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &desktop) == 0) {
        SDL_SetWindowPosition(window_, desktop.x, desktop.y);
        SDL_SetWindowSize(window_, desktop.w, desktop.h);
      }
      SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
    }
    showPointerFor(!fullScreen);
  }

  void hide() { SDL_HideWindow(window_); }

 private:
  // A graphics card's device: a DRM node, NVIDIA's own driver's, or the one WSL passes through.
  static bool graphicsDeviceFound() {
    std::error_code error;
    return std::filesystem::exists("/dev/dri", error) || std::filesystem::exists("/dev/nvidiactl", error) ||
           std::filesystem::exists("/dev/dxg", error);
  }

  // Whether the window's OpenGL runs on the processor (Mesa's llvmpipe, softpipe or swrast).
  static bool glRunsOnProcessor(SDL_Window* window) {
    const SDL_GLContext context = SDL_GL_CreateContext(window);
    if (context == nullptr) return false;
    using GetString = const unsigned char* (*)(unsigned);
    constexpr unsigned glRenderer = 0x1F01;
    const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* name = getString != nullptr ? getString(glRenderer) : nullptr;
    const std::string renderer(name != nullptr ? reinterpret_cast<const char*>(name) : "");
    SDL_GL_DeleteContext(context);
    return renderer.find("llvmpipe") != std::string::npos || renderer.find("softpipe") != std::string::npos ||
           renderer.find("swrast") != std::string::npos;
  }

  // The mouse pointer would only stand in the way of the full screen.
  static void showPointerFor(bool fullScreen) { SDL_ShowCursor(fullScreen ? SDL_DISABLE : SDL_ENABLE); }

  // The changed cells' rows of the picture, rastered, enlarged and given their look, into the texture.
  void updateTexture(const WindowFrame& frame, BlinkPhases phases, const PictureLayout& layout, const CellArea& changed) {
    rasterizer_.drawRows(frame.grid, frame.cursor, phases, changed.firstRow, changed.lastRow, picture_);
    const auto width = static_cast<std::size_t>(rasterizer_.width());
    const int cellHeight = rasterizer_.height() / screenRows;
    const int firstLine = (changed.firstRow - 1) * cellHeight;
    const int lines = (changed.lastRow - changed.firstRow + 1) * cellHeight;
    const std::span<const std::uint32_t> rows =
        std::span(picture_).subspan(static_cast<std::size_t>(firstLine) * width, static_cast<std::size_t>(lines) * width);
    std::span<const std::uint32_t> uploaded = rows;
    if (layout.xFactor > 1 || layout.yFactor > 1 || crt_) {
      // The band starts on a whole line of the picture, so its scan lines fall where the whole picture's do.
      const std::span<std::uint32_t> enlarged = std::span(enlarged_).subspan(
          static_cast<std::size_t>(firstLine * layout.yFactor * textureWidth_),
          static_cast<std::size_t>(lines * layout.yFactor * textureWidth_));
      enlargePicture(rows, rasterizer_.width(), lines, layout.xFactor, layout.yFactor, enlarged);
      if (crt_) applyCrtLook(enlarged, textureWidth_, lines * layout.yFactor, layout.yFactor);
      uploaded = enlarged;
    }
    const SDL_Rect band{0, firstLine * layout.yFactor, textureWidth_, lines * layout.yFactor};
    SDL_UpdateTexture(texture_, &band, uploaded.data(), textureWidth_ * static_cast<int>(sizeof(std::uint32_t)));
  }

  // Copies the changed cells from the texture over the picture the back buffer kept. Smoothing mixes
  // each shown pixel from its neighbours by the whole picture's proportions, which a copy of part of it
  // would not keep: along a side the picture is smoothed on, the whole length is copied, and only
  // along a side shown pixel for pixel (a whole-factor window) the cells alone.
  void copyToBackBuffer(const PictureLayout& layout, const CellArea& changed) {
    SDL_Rect source{0, 0, textureWidth_, textureHeight_};
    SDL_Rect target{layout.left, layout.top, layout.width, layout.height};
    if (layout.width == textureWidth_) {
      const int cellWidth = rasterizer_.width() / screenColumns * layout.xFactor;
      // The glow of the CRT look reaches one pixel into the cells beside.
      const int glow = crt_ ? 1 : 0;
      source.x = std::max(0, (changed.firstColumn - 1) * cellWidth - glow);
      source.w = std::min(textureWidth_, changed.lastColumn * cellWidth + glow) - source.x;
      target.x += source.x;
      target.w = source.w;
    }
    if (layout.height == textureHeight_) {
      const int cellHeight = rasterizer_.height() / screenRows * layout.yFactor;
      source.y = (changed.firstRow - 1) * cellHeight;
      source.h = (changed.lastRow - changed.firstRow + 1) * cellHeight;
      target.y += source.y;
      target.h = source.h;
    }
    SDL_RenderCopy(renderer_, texture_, &source, &target);
  }

  // The texture of the enlarged picture for this layout, made anew when the factors change.
  bool textureFor(const PictureLayout& layout) {
    const int width = rasterizer_.width() * layout.xFactor;
    const int height = rasterizer_.height() * layout.yFactor;
    if (texture_ != nullptr && width == textureWidth_ && height == textureHeight_) return true;
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, width, height);
    if (texture_ == nullptr) return false;
    SDL_SetTextureScaleMode(texture_, SDL_ScaleModeLinear);
    textureWidth_ = width;
    textureHeight_ = height;
    drawn_.reset();
    enlarged_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    return true;
  }

  // What the texture holds, and, while pictureShown_, the back buffer.
  struct Drawing {
    WindowFrame frame;
    BlinkPhases phases;
    PictureLayout layout;
    int outputWidth = 0;
    int outputHeight = 0;
  };

  TextRasterizer rasterizer_;
  bool crt_;
  bool keepsPicture_ = false;
  std::optional<Drawing> drawn_;
  bool pictureShown_ = false;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  SDL_Rect windowed_{};  // the window's place and size before full screen
  int textureWidth_ = 0;
  int textureHeight_ = 0;
  std::vector<std::uint32_t> picture_;
  std::vector<std::uint32_t> enlarged_;
};

SdlWindow::SdlWindow(Options options) : options_(std::move(options)) {
  if (options_.cellWidth != 8 && options_.cellWidth != 9) {
    throw std::invalid_argument("the cell width is 8 or 9 pixels");
  }
  keyReadyFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (keyReadyFd_ < 0 || wakeFd_ < 0) {
    if (keyReadyFd_ >= 0) close(keyReadyFd_);
    throw WindowError("cannot make the window's signals");
  }
  std::promise<void> opened;
  std::future<void> openedResult = opened.get_future();
  thread_ = startBackgroundThread([this, &opened] { run(opened); });
  try {
    openedResult.get();
  } catch (...) {
    thread_.join();
    close(keyReadyFd_);
    close(wakeFd_);
    throw;
  }
}

SdlWindow::~SdlWindow() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
    wakeWindowThread();
  }
  thread_.join();
  close(keyReadyFd_);
  close(wakeFd_);
}

void SdlWindow::update(const CellGrid& grid, int border, CursorView cursor) {
  const std::lock_guard lock(mutex_);
  throwIfClosed();
  if (frameNumber_ > 0 && grid == frame_.grid && border == frame_.border && cursor == frame_.cursor) return;
  frame_ = {grid, border, cursor};
  ++frameNumber_;
  wakeWindowThread();
}

void SdlWindow::bell() {
  // The PC's beep: 800 Hz for a quarter of a second.
  constexpr Tone beep{800, static_cast<std::uint32_t>(250'000'000 / tonePeriodNanoseconds)};
  if (options_.speaker != nullptr) options_.speaker->enqueue(beep);
}

Key SdlWindow::waitKey() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !keys_.empty() || closed_; });
  throwIfClosed();
  return takeFirstKey();
}

std::optional<Key> SdlWindow::pollKey() {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, keyPollIdle, [this] { return !keys_.empty() || closed_; });
  throwIfClosed();
  if (keys_.empty()) return std::nullopt;
  return takeFirstKey();
}

std::optional<Key> SdlWindow::waitKeyFor(Nanoseconds timeout) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, timeout, [this] { return !keys_.empty() || closed_ || woken_; });
  woken_ = false;
  throwIfClosed();
  if (keys_.empty()) return std::nullopt;
  return takeFirstKey();
}

void SdlWindow::wakeWait() {
  std::lock_guard lock(mutex_);
  woken_ = true;
  changed_.notify_all();
}

Key SdlWindow::takeFirstKey() {
  const Key key = keys_.front();
  keys_.pop_front();
  if (keys_.empty()) clearSignal(keyReadyFd_);
  return key;
}

void SdlWindow::discardKeys() {
  const std::lock_guard lock(mutex_);
  keys_.clear();
  if (!closed_) clearSignal(keyReadyFd_);
}

bool SdlWindow::closed() const {
  const std::lock_guard lock(mutex_);
  return closed_;
}

WindowFrame SdlWindow::lastFrame() const {
  const std::lock_guard lock(mutex_);
  return frame_;
}

Picture SdlWindow::presentedPicture() {
  std::unique_lock lock(mutex_);
  throwIfClosed();
  captured_.reset();
  ++capturesWanted_;
  wakeWindowThread();
  changed_.wait(lock, [this] { return captured_.has_value() || closed_; });
  throwIfClosed();
  return *std::exchange(captured_, std::nullopt);
}

void SdlWindow::throwIfClosed() const {
  if (closed_) throw ProgramEnded{true};
}

void SdlWindow::pushKey(Key key) {
  const std::lock_guard lock(mutex_);
  if (keys_.empty()) raiseSignal(keyReadyFd_);
  keys_.push_back(key);
  changed_.notify_all();
}

void SdlWindow::markClosed() {
  const std::lock_guard lock(mutex_);
  if (closed_) return;
  closed_ = true;
  if (keys_.empty()) raiseSignal(keyReadyFd_);
  changed_.notify_all();
}

// The window thread's wake-up, with the mutex held. The window thread shuts SDL down only after it
// has seen stopping_ under the mutex.
void SdlWindow::wakeWindowThread() { raiseSignal(wakeFd_); }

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
  std::optional<Renderer> renderer;
  try {
    renderer.emplace(options_);
  } catch (...) {
    opened.set_exception(std::current_exception());
    return;
  }
  videoDriver_ = SDL_GetCurrentVideoDriver();
  const bool inputOfItsOwn = driverHasInputOfItsOwn(videoDriver_);
  const int displayFd = renderer->eventDescriptor();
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
          pushKey(*key);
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
        for (const Key key : keysOfText(event.text.text)) pushKey(key);
        break;
      default: break;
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
    if (needsDrawing || captureWanted || printScreenWanted || phases != drawnPhases) {
      renderer->draw(frame, phases);
      if (std::exchange(printScreenWanted, false)) options_.onPrintScreen(renderer->rasterPicture());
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
    if (inputOfItsOwn && displayFd < 0) timeout = timeout < 0 ? inputLookInterval : std::min(timeout, inputLookInterval);
    // Events the display's library has already read leave its descriptor quiet: they are taken first.
    SDL_PumpEvents();
    if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_TRUE) continue;
    std::array<pollfd, 2> waits{{{wakeFd_, POLLIN, 0}, {displayFd, POLLIN, 0}}};
    poll(waits.data(), displayFd >= 0 ? 2 : 1, timeout);
    clearSignal(wakeFd_);
  }
  SDL_DelEventWatch(&Shared::onEventPushed, &shared);
}

}  // namespace orx
