#include "console/window/WindowPresenter.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "console/Colour.hpp"
#include "console/window/DisplayEventDescriptor.hpp"
#include "console/window/GlLook.hpp"

namespace orx {

namespace {

// The window at its first opening is at most this share of the desktop.
constexpr int desktopShareTenths = 9;

bool blinks(const ScreenCell& cell) { return (cell.attribute & 0x80) != 0; }

// The rows of cells whose look changed, in runs of rows next to one another; none when none did.
class CellRows {
 public:
  struct Run {
    int first;
    int last;
  };
  bool empty() const { return runs_.empty(); }
  const std::vector<Run>& runs() const { return runs_; }
  // From the first run's first row to the last run's last.
  Run span() const { return {runs_.front().first, runs_.back().last}; }
  static CellRows all() {
    CellRows rows;
    rows.runs_.push_back({1, screenRows});
    return rows;
  }
  // A cell off the screen (a cursor past it) shows nothing and adds nothing.
  void include(ScreenPosition cell) {
    if (cell.row < 1 || cell.row > screenRows || cell.column < 1 || cell.column > screenColumns) return;
    changed_[static_cast<std::size_t>(cell.row)] = true;
  }
  // The runs of the rows included.
  void close() {
    runs_.clear();
    for (int row = 1; row <= screenRows; ++row) {
      if (!changed_[static_cast<std::size_t>(row)]) continue;
      if (!runs_.empty() && runs_.back().last == row - 1) {
        runs_.back().last = row;
      } else {
        runs_.push_back({row, row});
      }
    }
  }

 private:
  std::array<bool, screenRows + 1> changed_{};
  std::vector<Run> runs_;
};

// The rows of cells that look different in `now` than in `before`, each frame in its blink phases.
CellRows changedRows(const WindowFrame& before, BlinkPhases phasesBefore, const WindowFrame& now, BlinkPhases phases) {
  CellRows rows;
  const bool glyphsTurned = phasesBefore.glyphsShown != phases.glyphsShown;
  for (int row = 1; row <= screenRows; ++row) {
    for (int column = 1; column <= screenColumns; ++column) {
      const ScreenCell cell = now.grid.at(row, column);
      if (cell != before.grid.at(row, column) || (glyphsTurned && blinks(cell))) {
        rows.include({row, column});
        break;
      }
    }
  }
  if (now.cursor != before.cursor || phasesBefore.cursorShown != phases.cursorShown) {
    if (before.cursor.shape != CursorShape::hidden) rows.include(before.cursor.position);
    if (now.cursor.shape != CursorShape::hidden) rows.include(now.cursor.position);
  }
  rows.close();
  return rows;
}

bool environmentNames(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

// The video driver the environment names, so that SDL tries no other first (and no library of
// another prints its complaints): wayland under WAYLAND_DISPLAY, x11 under DISPLAY alone, and without
// either the console's graphics device. None when SDL_VIDEODRIVER makes the choice.
const char* videoDriverOfTheEnvironment() {
  if (SDL_GetHint(SDL_HINT_VIDEODRIVER) != nullptr) return nullptr;
  if (environmentNames("WAYLAND_DISPLAY")) return environmentNames("DISPLAY") ? "wayland,x11" : "wayland";
  if (environmentNames("DISPLAY")) return "x11";
  return "kmsdrm";
}

std::string sdlFailure(const char* what) { return std::string(what) + ": " + SDL_GetError(); }

// A graphics card's device: a DRM node, NVIDIA's own driver's, or the one WSL passes through.
bool graphicsDeviceFound() {
  std::error_code error;
  return std::filesystem::exists("/dev/dri", error) || std::filesystem::exists("/dev/nvidiactl", error) ||
         std::filesystem::exists("/dev/dxg", error);
}

// Whether the current OpenGL context runs on the processor (Mesa's llvmpipe, softpipe or swrast).
bool glRunsOnProcessor() {
  using GetString = const unsigned char* (*)(unsigned);
  constexpr unsigned glRenderer = 0x1F01;
  const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const unsigned char* name = getString != nullptr ? getString(glRenderer) : nullptr;
  const std::string renderer(name != nullptr ? reinterpret_cast<const char*>(name) : "");
  return renderer.find("llvmpipe") != std::string::npos || renderer.find("softpipe") != std::string::npos ||
         renderer.find("swrast") != std::string::npos;
}

// The mouse pointer would only stand in the way of the full screen.
void showPointerFor(bool fullScreen) { SDL_ShowCursor(fullScreen ? SDL_DISABLE : SDL_ENABLE); }

}  // namespace

bool driverHasInputOfItsOwn(std::string_view driver) { return driver != "offscreen" && driver != "dummy"; }

WindowPresenter::WindowPresenter(const SdlWindow::Options& options)
    : rasterizer_(options.font, options.cellWidth),
      looks_(options.look),
      blackBorder_(options.blackBorder),
      screen_{std::vector<std::uint32_t>(static_cast<std::size_t>(rasterizer_.width()) *
                                         static_cast<std::size_t>(rasterizer_.height())),
              rasterizer_.width(), rasterizer_.height()} {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // signals are the program's, not SDL's
  const char* const driver = videoDriverOfTheEnvironment();
  const bool noDesktop = driver != nullptr && std::string_view(driver) == "kmsdrm";
  if (driver != nullptr) SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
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
  // The looks run as shaders where the window's OpenGL runs on a graphics card, or where GL is asked
  // for; elsewhere on the processor, shown through SDL's own drawing. GL that runs on the processor
  // (Mesa's llvmpipe) costs several times SDL's own drawing, most of all at rest, where each blink is
  // a frame; a machine without a graphics device has no other GL, and loading GL at all takes most of
  // the start-up.
  const bool glWanted = options.renderer == WindowRenderer::gl;
  bool glOnProcessor = !graphicsDeviceFound();
  if (glWanted || (options.renderer == WindowRenderer::automatic && SDL_GetHint(SDL_HINT_RENDER_DRIVER) == nullptr &&
                   !glOnProcessor)) {
    window_ = openWindow(SDL_WINDOW_OPENGL);
    if (window_ != nullptr) context_ = SDL_GL_CreateContext(window_);
    glOnProcessor = context_ != nullptr && glRunsOnProcessor();
    if (context_ != nullptr && (glWanted || !glOnProcessor)) {
      try {
        gl_.emplace();
      } catch (const WindowError& failure) {
        if (glWanted) {
          SDL_GL_DeleteContext(context_);
          SDL_DestroyWindow(window_);
          SDL_Quit();
          throw;
        }
      }
    }
    if (!gl_ && glWanted) {
      const std::string failure = sdlFailure("no OpenGL for the window");
      if (window_ != nullptr) SDL_DestroyWindow(window_);
      SDL_Quit();
      throw WindowError(failure);
    }
    if (!gl_ && context_ != nullptr) {
      SDL_GL_DeleteContext(context_);
      context_ = nullptr;
    }
  }
  if (gl_) {
    // A frame is drawn only when the picture changes, on the window's frame clock; at a camera's rate
    // it goes to the screen at the vertical blank after, without tearing, where the driver can.
    SDL_GL_SetSwapInterval(changesWaitForTheFrame(options.frameRate) ? 1 : 0);
    SDL_SetWindowMinimumSize(window_, shownWidth / 4, shownHeight / 4);
    if (options.fullScreen) toggleFullScreen();
    return;
  }
  if (window_ == nullptr) window_ = openWindow(0);
  if (window_ == nullptr) {
    const std::string failure = sdlFailure("cannot open the window");
    SDL_Quit();
    throw WindowError(failure);
  }
  if (glOnProcessor) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  const bool software = glOnProcessor || options.renderer == WindowRenderer::software;
  renderer_ = SDL_CreateRenderer(window_, -1, software ? SDL_RENDERER_SOFTWARE : 0);
  if (renderer_ == nullptr) {
    const std::string failure = sdlFailure("cannot draw in the window");
    SDL_DestroyWindow(window_);
    SDL_Quit();
    throw WindowError(failure);
  }
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(renderer_, &info);
  // As with OpenGL: at a camera's rate on the vertical blank, where the driver can.
  if ((info.flags & SDL_RENDERER_SOFTWARE) == 0 && changesWaitForTheFrame(options.frameRate)) {
    SDL_RenderSetVSync(renderer_, 1);
  }
  // SDL's own drawing goes into the window's surface, which keeps the picture from one frame to the
  // next; the others' back buffers are undefined after each present.
  keepsPicture_ = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
  SDL_SetWindowMinimumSize(window_, shownWidth / 4, shownHeight / 4);
  if (options.fullScreen) toggleFullScreen();
}

WindowPresenter::~WindowPresenter() {
  // On a lost display every request fails, and SDL's shutting down would meet the failure with the
  // display library's own handlers again, which end the process: what SDL holds is left to the end
  // of the process.
  if (displayAbandoned_) return;
  if (gl_) {
    gl_.reset();
    SDL_GL_DeleteContext(context_);
  }
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  SDL_DestroyWindow(window_);
  SDL_Quit();
}

void WindowPresenter::toggleFullScreen() {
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

int WindowPresenter::eventDescriptor() const { return displayEventDescriptor(window_); }

void WindowPresenter::outputSize(int& width, int& height) const {
  if (gl_) {
    SDL_GL_GetDrawableSize(window_, &width, &height);
  } else {
    SDL_GetRendererOutputSize(renderer_, &width, &height);
  }
}

void WindowPresenter::draw(const WindowFrame& frame, BlinkPhases phases, Nanoseconds sinceStart) {
  int outputWidth = 0;
  int outputHeight = 0;
  outputSize(outputWidth, outputHeight);
  // The whole output, also when the size changed without a window event (some drivers' full screen).
  if (!gl_) SDL_RenderSetViewport(renderer_, nullptr);
  const CellRows changed = drawn_ ? changedRows(drawn_->frame, drawn_->phases, frame, phases) : CellRows::all();
  for (const CellRows::Run& run : changed.runs()) {
    rasterizer_.drawRows(frame.grid, frame.cursor, phases, run.first, run.last, screen_.pixels);
  }
  drawn_ = Drawing{frame, phases};
  // The look compares only the rows of pixels from the first rastered to the last with what it showed
  // before.
  const int cellHeight = rasterizer_.height() / screenRows;
  const ScreenRows rastered = changed.empty() ? ScreenRows{0, 0}
                                              : ScreenRows{(changed.span().first - 1) * cellHeight,
                                                           changed.span().last * cellHeight};
  const Rgb border = blackBorder_ ? Rgb{} : vgaPalette[static_cast<std::size_t>(frame.border & 7)];
  if (gl_) {
    // The back buffer is undefined after each present: the card draws the whole picture each time.
    looks_.advance(screen_, border, sinceStart, outputWidth, outputHeight, rastered);
    if (outputWidth > 0 && outputHeight > 0) gl_->draw(looks_, sinceStart, outputWidth, outputHeight);
    return;
  }
  const PixelAreas areas = looks_.render(screen_, border, sinceStart, outputWidth, outputHeight, rastered);
  presented_.clear();
  if (outputWidth <= 0 || outputHeight <= 0 || !textureFor(outputWidth, outputHeight)) {
    pictureShown_ = false;
    return;
  }
  const Picture& output = looks_.output();
  const PixelArea whole{0, 0, outputWidth, outputHeight};
  for (const PixelArea& area : areas) {
    const SDL_Rect band{area.left, area.top, area.width(), area.height()};
    const std::size_t first = static_cast<std::size_t>(area.top) * static_cast<std::size_t>(outputWidth) +
                              static_cast<std::size_t>(area.left);
    SDL_UpdateTexture(texture_, &band, output.pixels.data() + first,
                      outputWidth * static_cast<int>(sizeof(std::uint32_t)));
  }
  if (keepsPicture_ && pictureShown_ && !(areas.size() == 1 && areas.front() == whole)) {
    for (const PixelArea& area : areas) {
      const SDL_Rect band{area.left, area.top, area.width(), area.height()};
      SDL_RenderCopy(renderer_, texture_, &band, &band);
      presented_.push_back(band);
    }
  } else {
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    presented_.push_back({0, 0, outputWidth, outputHeight});
  }
  pictureShown_ = true;
}

Picture WindowPresenter::printScreenPicture() {
  if (isSharp(looks_.look())) return screen_;
  return gl_ ? readBack() : looks_.output();
}

void WindowPresenter::present() {
  if (gl_) {
    SDL_GL_SwapWindow(window_);
    return;
  }
  // SDL's own drawing is into the window's surface, which a present would send whole to the display:
  // only the parts drawn anew go (none when nothing changed), where the surface takes them.
  if (keepsPicture_ && pictureShown_) {
    if (presented_.empty()) return;
    if (SDL_RenderFlush(renderer_) == 0 &&
        SDL_UpdateWindowSurfaceRects(window_, presented_.data(), static_cast<int>(presented_.size())) == 0) {
      return;
    }
  }
  SDL_RenderPresent(renderer_);
}

Picture WindowPresenter::readBack() {
  Picture picture;
  outputSize(picture.width, picture.height);
  if (gl_) return gl_->readBack(picture.width, picture.height);
  picture.pixels.resize(static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height));
  SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGB888, picture.pixels.data(),
                       picture.width * static_cast<int>(sizeof(std::uint32_t)));
  return picture;
}

// The texture of the output's size, made anew when the size changes; it then takes the whole picture.
bool WindowPresenter::textureFor(int width, int height) {
  if (texture_ != nullptr && width == textureWidth_ && height == textureHeight_) return true;
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
  texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, width, height);
  textureWidth_ = textureHeight_ = 0;
  if (texture_ == nullptr) return false;
  textureWidth_ = width;
  textureHeight_ = height;
  const Picture& output = looks_.output();
  SDL_UpdateTexture(texture_, nullptr, output.pixels.data(), width * static_cast<int>(sizeof(std::uint32_t)));
  return true;
}

}  // namespace orx
