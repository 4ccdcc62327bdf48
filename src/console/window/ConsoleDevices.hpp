#pragma once

// The devices the window needs on a bare console (SDL's kmsdrm driver): a graphics card,
// /dev/dri/cardN, opened for reading and writing, and the keyboards, /dev/input/eventN. A user
// outside their groups (video, input) would otherwise get a window with no picture or no keys, or
// SDL's terse error.

#include <filesystem>
#include <optional>
#include <string>

namespace orx {

// Whether the window would open on the console: SDL_VIDEODRIVER names kmsdrm, or names nothing while
// there is no desktop (DISPLAY, WAYLAND_DISPLAY). `environment` looks up a variable (nullptr when unset).
bool windowGoesToTheConsole(const char* (*environment)(const char*));

// The first device of the window on the console that cannot be opened for want of a permission, as a
// message naming the device, its group and the command that adds the user to that group; nothing when
// they open. `devices` is the device folder (/dev). With `drmDevice` the card must be that one (SDL's
// device index, card<N>); without it one card that opens is enough. Every keyboard device must open.
// A folder without any card or input device gives nothing here: SDL says what is missing.
std::optional<std::string> consoleDeviceRefusal(const std::filesystem::path& devices, std::optional<int> drmDevice);

}  // namespace orx
