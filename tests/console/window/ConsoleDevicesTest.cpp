// The check of the devices the window needs on the bare console, on a device folder of the test's
// own whose files are made unreadable, read by an unprivileged user (root opens anything).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

#include "console/window/ConsoleDevices.hpp"
#include "support/TempDirectory.hpp"
#include "support/process/ForkedChild.hpp"

namespace orx {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Runs the check as the user nobody in a child process; its message, or "" when the devices open.
std::string refusalAsNobody(const fs::path& devices, std::optional<int> drmDevice) {
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) return "no user nobody";
  testing::ForkedChild child([&](int report) {
    // Reported if a step below fails. It differs from "", so a child that kept its rights cannot
    // pass for one whose devices opened.
    std::string said = "could not become nobody";
    // The user has to change last: without root the process may no longer set its groups. Emptying
    // the supplementary groups keeps a group inherited from root from opening a device.
    if (::setgroups(0, nullptr) == 0 && ::setgid(nobody->pw_gid) == 0 && ::setuid(nobody->pw_uid) == 0) {
      said = consoleDeviceRefusal(devices, drmDevice).value_or("");
    }
    testing::ForkedChild::report(report, said);
  });
  // The report is read first, then the child's end is awaited.
  const std::string said = child.reported();
  child.status();
  return said;
}

// A device folder with dri/card* and input/event* files, each readable and writable by all or by
// nobody but its owner, root, and its group.
class DeviceFolder {
 public:
  DeviceFolder(const std::map<std::string, bool>& devicesOpenToAll) {
    // Others get execute without read on the top folder, which lets nobody reach dri and input by
    // name.
    fs::permissions(folder_.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    for (const char* sub : {"dri", "input"}) fs::create_directory(folder_.path() / sub);
    for (const auto& [name, open] : devicesOpenToAll) {
      folder_.write(name, "");
      const fs::path device = folder_.path() / name;
      const char* group = name.rfind("dri/", 0) == 0 ? "video" : "input";
      // Where the system lacks the group, the file keeps the one it was created with. With mode
      // 0660, nobody is neither the owner nor in the group and is refused, while 0666 lets
      // everyone in; chmod sets these modes whatever the umask.
      if (const ::group* owner = ::getgrnam(group); owner != nullptr && ::chown(device.c_str(), 0, owner->gr_gid) != 0) {
        throw std::runtime_error("cannot give " + device.string() + " the group " + group);
      }
      ::chmod(device.c_str(), open ? 0666 : 0660);
    }
  }
  const fs::path& path() const { return folder_.path(); }

 private:
  testing::TempDirectory folder_;
};

class ConsoleDevices : public ::testing::Test {
 protected:
  void SetUp() override {
    // Root is also needed to hand the files to a group and to change the user in the child. A skip
    // in SetUp keeps the test's body from running.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to read the folder as the user nobody";
  }
};

// With no device chosen, one card that opens is enough, so the closed card0 does not matter. With
// device 1 chosen, only card1 counts.
TEST_F(ConsoleDevices, DevicesThatOpenGiveNothing) {
  const DeviceFolder devices({{"dri/card0", false}, {"dri/card1", true}, {"input/event0", true}, {"input/event3", true}});
  EXPECT_EQ(refusalAsNobody(devices.path(), std::nullopt), "");
  EXPECT_EQ(refusalAsNobody(devices.path(), 1), "");
  // No device at all is SDL's to tell.
  const DeviceFolder none({});
  EXPECT_EQ(refusalAsNobody(none.path(), std::nullopt), "");
}

TEST_F(ConsoleDevices, AnUnreadableDeviceIsNamedWithItsGroupAndTheCommandThatAddsTheUser) {
  // With every card closed, the first is named. With card 2 chosen, an open card0 does not help.
  // For input, a single closed file is enough for a refusal, although event0 opens.
  const struct Case {
    std::map<std::string, bool> devices;
    std::optional<int> drmDevice;
    const char* named;
    const char* group;
  } cases[] = {
      {{{"dri/card0", false}, {"dri/card1", false}, {"input/event0", true}}, std::nullopt, "dri/card0", "video"},
      {{{"dri/card0", true}, {"dri/card2", false}, {"input/event0", true}}, 2, "dri/card2", "video"},
      {{{"dri/card0", true}, {"input/event0", true}, {"input/event1", false}}, std::nullopt, "input/event1", "input"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.named);
    const DeviceFolder devices(c.devices);
    const std::string said = refusalAsNobody(devices.path(), c.drmDevice);
    EXPECT_THAT(said, HasSubstr("cannot open " + (devices.path() / c.named).string() + " (Permission denied)"));
    EXPECT_THAT(said, HasSubstr("the group " + std::string(c.group) + " may use"));
    // The command ends with the name of the user who ran the check, here nobody.
    EXPECT_THAT(said, HasSubstr("sudo usermod -aG " + std::string(c.group) + " nobody"));
  }
}

TEST_F(ConsoleDevices, AMissingDrmDeviceNamesTheOnesThereAre) {
  const DeviceFolder devices({{"dri/card0", true}, {"dri/card1", true}});
  // The whole message is compared, so the cards must be listed in the order of their numbers.
  EXPECT_EQ(refusalAsNobody(devices.path(), 2),
            "--drm-device 2: there is no " + (devices.path() / "dri/card2").string() + " (the graphics devices are " +
                (devices.path() / "dri/card0").string() + ", " + (devices.path() / "dri/card1").string() + ")");
}

TEST(ConsoleDevicesChoice, TheWindowGoesToTheConsoleWithoutADesktopOrWithKmsdrmNamed) {
  // Static, so that the lambda can use it without a capture and still convert to a plain function
  // pointer. The pointers it returns stay valid until the next case replaces the map.
  static std::map<std::string, std::string> environment;
  const auto lookUp = [](const char* name) -> const char* {
    const auto found = environment.find(name);
    return found == environment.end() ? nullptr : found->second.c_str();
  };
  // A driver named in SDL_VIDEODRIVER decides before the desktop variables do: kmsdrm means the
  // console even with DISPLAY set, and x11 means a desktop even without it.
  const struct {
    std::map<std::string, std::string> variables;
    bool console;
  } cases[] = {
      {{}, true},
      {{{"DISPLAY", ":0"}}, false},
      {{{"WAYLAND_DISPLAY", "wayland-0"}}, false},
      {{{"SDL_VIDEODRIVER", "kmsdrm"}, {"DISPLAY", ":0"}}, true},
      {{{"SDL_VIDEODRIVER", "x11"}}, false},
  };
  for (const auto& c : cases) {
    environment = c.variables;
    EXPECT_EQ(windowGoesToTheConsole(lookUp), c.console) << ::testing::PrintToString(c.variables);
  }
}

}  // namespace
}  // namespace orx
