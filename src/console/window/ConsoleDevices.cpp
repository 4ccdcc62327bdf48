/*
 * Finds out beforehand whether a window drawn straight on the console would be refused its
 * devices, and words the answer for the user. windowGoesToTheConsole() decides from the
 * environment whether this matters; consoleDeviceRefusal() lists the numbered graphics and input
 * devices, tries to open them and turns a permission error into advice about groups. Nothing stays
 * open afterwards.
 */
#include "console/window/ConsoleDevices.hpp"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <system_error>
#include <vector>

namespace orx {

namespace {

namespace fs = std::filesystem;

// The files in `folder` whose names are `prefix` and a number, in the numbers' order.
std::vector<fs::path> numberedDevices(const fs::path& folder, std::string_view prefix) {
  std::vector<std::pair<long, fs::path>> found;
  // With the error code, a folder that is missing or cannot be opened gives an empty list instead
  // of an exception.
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    // A name that is the prefix alone is dropped too, so std::stol never gets an empty string.
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string number = name.substr(prefix.size());
    if (!std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
    found.emplace_back(std::stol(number), entry.path());
  }
  // Pairs compare by number first, so card2 comes before card10.
  std::sort(found.begin(), found.end());
  std::vector<fs::path> paths;
  for (auto& [number, path] : found) paths.push_back(std::move(path));
  return paths;
}

// 0 when the device opens so, else the errno.
int openFailure(const fs::path& device, int flags) {
  // A trial only: it should neither wait for the device nor make it the controlling terminal.
  const int descriptor = ::open(device.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (descriptor < 0) return errno;
  ::close(descriptor);
  return 0;
}

// Other errors, such as a busy or vanished device, are not reported, since joining a group would
// not cure them.
bool refusedForPermission(int error) { return error == EACCES || error == EPERM; }

// The group that owns the device, or the usual one when it has no name here.
std::string groupOf(const fs::path& device, const char* usual) {
  struct stat status {};
  if (::stat(device.c_str(), &status) != 0) return usual;
  const group* owner = ::getgrgid(status.st_gid);
  // Group 0 counts as having no useful name, so that nobody is advised to join root's group.
  return owner != nullptr && owner->gr_gid != 0 ? owner->gr_name : usual;
}

std::string userName() {
  // The effective user is the one whose rights open() checks. Without an entry, the quoted
  // variable is left for the shell to fill in when the command is run.
  const passwd* user = ::getpwuid(::geteuid());
  return user != nullptr ? user->pw_name : "\"$USER\"";
}

std::string refusal(const fs::path& device, int error, const char* usualGroup, std::string_view what) {
  const std::string group = groupOf(device, usualGroup);
  return "cannot open " + device.string() + " (" + std::strerror(error) + "): the window on the console needs " +
         std::string(what) + ", which the group " + group + " may use; add the user to it with: sudo usermod -aG " +
         group + " " + userName() + " (then log in again), or in a systemd unit SupplementaryGroups=" + group;
}

}  // namespace

bool windowGoesToTheConsole(const char* (*environment)(const char*)) {
  // When set, this variable decides alone, even if a display is also present.
  if (const char* driver = environment("SDL_VIDEODRIVER")) return std::string_view(driver) == "kmsdrm";
  return environment("DISPLAY") == nullptr && environment("WAYLAND_DISPLAY") == nullptr;
}

// An empty result means that no permission problem was found, not that every device opens.
std::optional<std::string> consoleDeviceRefusal(const fs::path& devices, std::optional<int> drmDevice) {
  const std::vector<fs::path> cards = numberedDevices(devices / "dri", "card");
  if (drmDevice) {
    const fs::path card = devices / "dri" / ("card" + std::to_string(*drmDevice));
    std::error_code error;
    if (!fs::exists(card, error)) {
      std::string known;
      for (const fs::path& other : cards) known += (known.empty() ? "" : ", ") + other.string();
      return "--drm-device " + std::to_string(*drmDevice) + ": there is no " + card.string() +
             (known.empty() ? std::string(" (no graphics device at all)") : " (the graphics devices are " + known + ")");
    }
    if (const int failure = openFailure(card, O_RDWR); refusedForPermission(failure)) {
      return refusal(card, failure, "video", "the graphics device");
    }
  } else if (!cards.empty()) {
    // One card that opens is enough: with card0 refused and card1 opening, there is no complaint.
    // Only when none opens is the first refused card reported.
    std::optional<std::pair<fs::path, int>> firstRefused;
    bool oneOpens = false;
    for (const fs::path& card : cards) {
      const int failure = openFailure(card, O_RDWR);
      oneOpens = oneOpens || failure == 0;
      if (!firstRefused && refusedForPermission(failure)) firstRefused.emplace(card, failure);
    }
    if (!oneOpens && firstRefused) return refusal(firstRefused->first, firstRefused->second, "video", "a graphics device");
  }
  // Stricter than for the cards: the first input device refused is reported, even if others open.
  for (const fs::path& keyboard : numberedDevices(devices / "input", "event")) {
    if (const int failure = openFailure(keyboard, O_RDONLY); refusedForPermission(failure)) {
      return refusal(keyboard, failure, "input", "the keyboard's input devices");
    }
  }
  return std::nullopt;
}

}  // namespace orx
