#pragma once

#include <SDL.h>

#include <optional>
#include <string_view>
#include <vector>

#include "console/window/DisplayEventDescriptor.hpp"
#include "console/window/GlLook.hpp"
#include "console/window/LookRenderer.hpp"
#include "console/window/SdlWindow.hpp"
#include "console/window/TextRasterizer.hpp"

namespace orx {

// SDL's drivers that show nothing and take no input of their own (offscreen, dummy).
bool driverHasInputOfItsOwn(std::string_view driver);

// The window on the screen, its renderer and the texture of its picture: the frames the window thread
// hands over, rastered, given their look on the processor (or by the graphics card's shaders, where
// the window has OpenGL on one) and presented. Only what changed is drawn
// anew: the rows of cells that changed are rastered, the look redraws the part of the output they
// reach, and those parts alone go to the texture and, where the renderer keeps its picture from one
// frame to the next (SDL's own drawing, into the window's surface), to the window and the display.
// Every call on the window's thread.
class WindowPresenter {
 public:
  // Opens the window; throws WindowError with SDL's reason.
  explicit WindowPresenter(const SdlWindow::Options& options);
  ~WindowPresenter();
  WindowPresenter(const WindowPresenter&) = delete;
  WindowPresenter& operator=(const WindowPresenter&) = delete;

  int eventDescriptor() const;
  void watchDisplayLoss(DisplayLossWatch& watch) const { watch.watch(window_); }

  // Draws the frame as shown `sinceStart` into the renderer's back buffer, ready to be read back or
  // presented.
  void draw(const WindowFrame& frame, BlinkPhases phases, Nanoseconds sinceStart);
  // Whether the picture changes with no new frame (afterglow fading, noise, flicker).
  bool changesOnItsOwn() const { return looks_.changesOnItsOwn(); }
  // Whether it changes so every frame (noise, flicker), not only while the afterglow fades.
  bool changesEveryFrame() const { return looks_.changesEveryFrame(); }
  // The picture Print Screen saves: the VGA's own picture (720 x 400 for cells of 9 x 16) with the
  // sharp look, the window's whole picture with any other.
  Picture printScreenPicture();
  // After the window changed (resized, exposed, switched to or from the full screen) its picture is
  // drawn whole.
  void forgetShownPicture() { pictureShown_ = false; }
  // The window's picture as the renderer holds it.
  Picture readBack();
  void present();
  // Full screen at the desktop's resolution, and back to the window as it was.
  void toggleFullScreen();
  void hide() { SDL_HideWindow(window_); }
  // The display is lost: nothing more is asked of it, not even at the end.
  void abandonDisplay() { displayAbandoned_ = true; }

 private:
  bool textureFor(int width, int height);
  void outputSize(int& width, int& height) const;

  // What the texture holds, and, while pictureShown_, the window.
  struct Drawing {
    WindowFrame frame;
    BlinkPhases phases;
  };

  TextRasterizer rasterizer_;
  LookRenderer looks_;
  bool blackBorder_;
  bool keepsPicture_ = false;
  bool displayAbandoned_ = false;
  std::optional<Drawing> drawn_;
  bool pictureShown_ = false;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;  // SDL's own drawing, or
  SDL_GLContext context_ = nullptr;   // OpenGL with the looks as shaders
  std::optional<GlLook> gl_;
  SDL_Texture* texture_ = nullptr;
  SDL_Rect windowed_{};  // the window's place and size before full screen
  int textureWidth_ = 0;
  int textureHeight_ = 0;
  Picture screen_;  // the rasteriser's picture of the frame drawn
  std::vector<SDL_Rect> presented_;  // the parts of the window the last draw changed
};

}  // namespace orx
