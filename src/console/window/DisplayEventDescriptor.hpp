#pragma once

struct SDL_Window;
union SDL_Event;

namespace orx {

// Apart from the window's code: the X headers define names such as CursorShape and None as macros.

// The descriptor where the events of the window's display system arrive (the X connection), or -1
// where SDL tells of none.
int displayEventDescriptor(SDL_Window* window);

// While it lives, the loss of the window's X display ends nothing by itself: the window destroyed by
// another client (xdotool windowclose), the connection killed (xkill) or the X server gone. Xlib
// would end the whole process on the error; here it is only noted, and lost() tells. It stays in
// force while SDL shuts down after the loss, so it is made before SDL's window and ends after it.
// Nothing happens where the display is not X.
class DisplayLossWatch {
 public:
  DisplayLossWatch() = default;
  ~DisplayLossWatch();
  DisplayLossWatch(const DisplayLossWatch&) = delete;
  DisplayLossWatch& operator=(const DisplayLossWatch&) = delete;

  // Starts watching the window's display.
  void watch(SDL_Window* window);
  // Takes the display's own events as SDL hands them on (SDL_SYSWMEVENT): the window's destruction.
  void see(const SDL_Event& event);
  bool lost() const;

 private:
  bool watching_ = false;
};

}  // namespace orx
