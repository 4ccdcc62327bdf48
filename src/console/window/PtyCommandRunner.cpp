/*
 * Runs a command on a pseudo-terminal and mirrors its screen into the window until it ends.
 * CommandProcess starts and reaps the child, CommandScreen wraps the libvterm emulator, and run()
 * joins them in a poll loop: output from the master feeds the emulator, while keys become bytes in
 * toCommand_ that writeInput() sends back. Each turn also hands the emulator's grid and cursor to
 * the window. An exception on the way unwinds through ~CommandProcess, which ends a child still
 * running.
 */
#include "console/window/PtyCommandRunner.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "console/Colour.hpp"
#include "console/Console.hpp"
#include "console/posix/CommandInterpreter.hpp"
#include "console/posix/Cp437.hpp"
#include "console/window/WindowKeys.hpp"

extern char** environ;

namespace orx {

namespace {

// A command that does not end on the hang-up is killed after this.
constexpr int hangUpGraceMilliseconds = 1000;
constexpr std::uint8_t unknownCharacter = '?';

// The program's environment for the command, with the terminal's type and without a size that would
// stand against the pseudo-terminal's own.
std::vector<std::string> commandEnvironment() {
  std::vector<std::string> variables;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string_view entry(*variable);
    if (entry.starts_with("TERM=") || entry.starts_with("COLUMNS=") || entry.starts_with("LINES=")) continue;
    variables.emplace_back(entry);
  }
  variables.emplace_back("TERM=xterm");
  return variables;
}

// The pointers lead into the strings' own buffers, so `strings` must outlive the result unchanged.
// exec takes the null as the end of the list.
std::vector<char*> pointersTo(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& string : strings) pointers.push_back(string.data());
  pointers.push_back(nullptr);
  return pointers;
}

// The command's process on the pseudo-terminal, its own session leader. Ending it early (the
// destructor while it runs) hangs up its process group and waits for it, killing it after a grace.
class CommandProcess {
 public:
  // The lists are built before the fork, because the child must not allocate: another thread may
  // have held the allocator's lock at that moment.
  CommandProcess(std::vector<std::string> arguments, CommandReports& reports) {
    std::vector<std::string> environment = commandEnvironment();
    std::vector<char*> argv = pointersTo(arguments);
    std::vector<char*> envp = pointersTo(environment);
    std::array<int, 2> startReport{};  // the child writes errno here when exec fails; closed on exec
    if (pipe2(startReport.data(), O_CLOEXEC) != 0) reports.cannotStart(arguments.front(), errno);
    winsize size{};
    size.ws_row = screenRows;
    size.ws_col = screenColumns;
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ < 0) {
      const int error = errno;
      close(startReport[0]);
      close(startReport[1]);
      reports.cannotStart(arguments.front(), error);
    }
    if (pid_ == 0) startInChild(argv.data(), envp.data(), startReport[1]);
    // While the parent's copy of the write end is open, the read below would never see the end of
    // the pipe after a successful exec.
    close(startReport[1]);
    int childError = 0;
    ssize_t got = 0;
    while ((got = read(startReport[0], &childError, sizeof childError)) < 0 && errno == EINTR) {
    }
    close(startReport[0]);
    // Nothing read means that exec closed the pipe and the command runs; bytes read are the
    // child's errno.
    if (got > 0) {
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
      close(master_);
      reports.cannotStart(arguments.front(), childError);
    }
    // readOutput() and writeInput() loop until EAGAIN, so a blocking master would hold up the run
    // loop and the window with it.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    // A kernel without pidfd_open gives -1, and waitForExit() and run() then look for the end at
    // intervals instead.
    exitFd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
  }

  ~CommandProcess() {
    if (pid_ > 0) {
      // forkpty made the child a session leader, so its pid is also its process group's number,
      // and the negative pid signals the whole group.
      kill(-pid_, SIGHUP);
      if (!waitForExit(hangUpGraceMilliseconds)) {
        kill(-pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
      }
    }
    if (exitFd_ >= 0) close(exitFd_);
    close(master_);
  }
  CommandProcess(const CommandProcess&) = delete;
  CommandProcess& operator=(const CommandProcess&) = delete;

  int master() const { return master_; }
  // Polls readable once the process has ended (-1 where the system has no process descriptors).
  int exitFd() const { return exitFd_; }
  // How it ended, as waitpid tells, once ended() said so.
  int waitStatus() const { return waitStatus_; }

  // Reaps the process when it has ended.
  bool ended() {
    if (pid_ <= 0) return true;
    if (waitpid(pid_, &waitStatus_, WNOHANG) != pid_) return false;
    // After reaping, the system may give the number to another process; -1 keeps the destructor
    // from signalling that one.
    pid_ = -1;
    return true;
  }

 private:
  // Only async-signal-safe calls between fork and exec: the program has other threads.
  [[noreturn]] static void startInChild(char** argv, char** envp, int startReport) {
    // Blocked and ignored signals stay so across exec, so a mask or SIG_IGN taken over from the
    // program would leave the command deaf to Ctrl+C or the hang-up.
    sigset_t noneBlocked;
    sigemptyset(&noneBlocked);
    sigprocmask(SIG_SETMASK, &noneBlocked, nullptr);
    for (const int signal : {SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU, SIGCHLD}) {
      std::signal(signal, SIG_DFL);
    }
    execvpe(argv[0], argv, envp);
    const int error = errno;
    [[maybe_unused]] const auto written = write(startReport, &error, sizeof error);
    // _exit skips the exit handlers and the flushing of stdio buffers, which are copies of the
    // parent's and must not be written twice.
    _exit(127);
  }

  // Counts waits of 10 ms rather than measuring time: 1000 ms makes up to 100 turns. With a
  // process descriptor a wait stops as soon as the process ends.
  bool waitForExit(int milliseconds) {
    for (int waited = 0; waited < milliseconds; waited += 10) {
      if (ended()) return true;
      if (exitFd_ >= 0) {
        pollfd exit{exitFd_, POLLIN, 0};
        poll(&exit, 1, 10);
      } else {
        usleep(10'000);
      }
    }
    return ended();
  }

  pid_t pid_ = -1;
  int master_ = -1;
  int exitFd_ = -1;
  int waitStatus_ = 0;
};

// Compares sums of squared differences: a shade off by 3, 4 and 0 has the distance 9 + 16 + 0 =
// 25. Of equally near colours the lowest number wins, as only a smaller distance replaces the
// choice.
int nearestPcColour(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  int nearest = 0;
  int nearestDistance = std::numeric_limits<int>::max();
  for (int colour = 0; colour < static_cast<int>(vgaPalette.size()); ++colour) {
    const Rgb shade = vgaPalette[static_cast<std::size_t>(colour)];
    const int dr = shade.red - red;
    const int dg = shade.green - green;
    const int db = shade.blue - blue;
    const int distance = dr * dr + dg * dg + db * db;
    if (distance < nearestDistance) {
      nearest = colour;
      nearestDistance = distance;
    }
  }
  return nearest;
}

// The command's screen: a terminal emulator of 80 x 25 that takes the command's output and turns the
// window's keys into the bytes a terminal sends.
class CommandScreen {
 public:
  CommandScreen(const CellGrid& start, ScreenPosition cursor)
      : vterm_(vterm_new(screenRows, screenColumns)), screen_(vterm_obtain_screen(vterm_)) {
    vterm_set_utf8(vterm_, 1);
    // libvterm hands over here the bytes for keys and for answers to queries; they wait in
    // toCommand_ until writeInput() sends them.
    vterm_output_set_callback(
        vterm_, [](const char* bytes, size_t length, void* self) {
          static_cast<CommandScreen*>(self)->toCommand_.append(bytes, length);
        },
        this);
    // libvterm keeps the pointer to this table, not a copy, so it must live as long as the
    // emulator: hence static.
    static const VTermScreenCallbacks callbacks = [] {
      VTermScreenCallbacks c{};
      c.settermprop = [](VTermProp property, VTermValue* value, void* self) {
        if (property == VTERM_PROP_CURSORVISIBLE) static_cast<CommandScreen*>(self)->cursorVisible_ = value->boolean != 0;
        return 1;
      };
      return c;
    }();
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    vterm_screen_reset(screen_, 1);
    paint(start, cursor);
  }
  ~CommandScreen() { vterm_free(vterm_); }
  CommandScreen(const CommandScreen&) = delete;
  CommandScreen& operator=(const CommandScreen&) = delete;

  void feed(const char* bytes, std::size_t length) {
    vterm_input_write(vterm_, bytes, length);
    vterm_screen_flush_damage(screen_);
  }

  void type(Key key) {
    switch (key.type) {
      // Ctrl+Break goes as the byte 3 of Ctrl+C, which the terminal turns into SIGINT unless the
      // command has switched that off.
      case Key::Type::ctrlBreak: vterm_keyboard_unichar(vterm_, 'c', VTERM_MOD_CTRL); return;
      case Key::Type::character: typeCharacter(key.code); return;
      case Key::Type::extended: typeExtended(key.code); return;
    }
  }

  // The bytes for the command (typed keys, answers to its queries), taken out.
  std::string& toCommand() { return toCommand_; }

  CellGrid grid() const {
    CellGrid grid;
    for (int row = 1; row <= screenRows; ++row) {
      for (int column = 1; column <= screenColumns; ++column) grid.at(row, column) = cellAt(row, column);
    }
    return grid;
  }

  ScreenPosition cursorPosition() const {
    VTermPos position{};
    vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &position);
    return {std::clamp(position.row + 1, 1, screenRows), std::clamp(position.col + 1, 1, screenColumns)};
  }

  CursorView cursor() const {
    return {cursorPosition(), cursorVisible_ ? CursorShape::underline : CursorShape::hidden};
  }

 private:
  // Draws the console's screen on the emulator, cell by cell in its colours, and puts the cursor.
  void paint(const CellGrid& start, ScreenPosition cursor) {
    std::string bytes;
    for (int row = 1; row <= screenRows; ++row) {
      // Each row starts with a cursor move, so the drawing does not depend on how the emulator
      // wraps after column 80.
      bytes += "\x1b[" + std::to_string(row) + "H";
      for (int column = 1; column <= screenColumns; ++column) {
        const ScreenCell cell = start.at(row, column);
        // The leading 0 clears what the previous cell set. Attribute 0x9E, for example, gives the
        // foreground 14, the background 1 (9 without its top bit) and, from bit 0x80, blinking.
        bytes += "\x1b[0;38;5;" + std::to_string(pcToAnsiColour(cell.attribute & 15)) + ";48;5;" +
                 std::to_string(pcToAnsiColour((cell.attribute >> 4) & 7)) + ((cell.attribute & 0x80) ? ";5m" : "m");
        bytes += cp437DisplayUtf8(cell.character);
      }
    }
    bytes += "\x1b[0m\x1b[" + std::to_string(cursor.row) + ";" + std::to_string(cursor.column) + "H";
    feed(bytes.data(), bytes.size());
  }

  ScreenCell cellAt(int row, int column) const {
    VTermScreenCell shown{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &shown);
    int foreground = pcColourOf(shown.fg, 7);
    int background = pcColourOf(shown.bg, 0);
    // Swapping comes before brightening, so bold applies to the colour finally in front: default
    // colours with reverse and bold become 0 on 7, then 8 on 7, the attribute 0x78.
    if (shown.attrs.reverse != 0) std::swap(foreground, background);
    if (shown.attrs.bold != 0 && foreground < 8) foreground += 8;
    ScreenCell cell;
    const char32_t character = shown.chars[0];
    cell.character = character == 0 ? blankCharacter : unicodeToCp437(character).value_or(unknownCharacter);
    // Bit 0x80 means blinking, so three bits are left for the background and a bright one loses
    // its brightness: 12 on 9 becomes 0x1C, as 12 on 1 does.
    cell.attribute = static_cast<std::uint8_t>(foreground | ((background & 7) << 4) | (shown.attrs.blink ? 0x80 : 0));
    return cell;
  }

  // `colour` is a copy because the conversion to RGB rewrites it in place. Palette numbers from 16
  // up and RGB values go to the nearest PC colour.
  int pcColourOf(VTermColor colour, int defaultColour) const {
    if (VTERM_COLOR_IS_DEFAULT_FG(&colour) || VTERM_COLOR_IS_DEFAULT_BG(&colour)) return defaultColour;
    if (VTERM_COLOR_IS_INDEXED(&colour) && colour.indexed.idx < 16) return ansiToPcColour(colour.indexed.idx);
    vterm_screen_convert_color_to_rgb(screen_, &colour);
    return nearestPcColour(colour.rgb.red, colour.rgb.green, colour.rgb.blue);
  }

  void typeCharacter(std::uint8_t code) {
    // These four go as keys, so that libvterm picks the bytes a terminal sends: Backspace, for
    // one, becomes 0x7F and not 8.
    switch (code) {
      case 8: vterm_keyboard_key(vterm_, VTERM_KEY_BACKSPACE, VTERM_MOD_NONE); return;
      case 9: vterm_keyboard_key(vterm_, VTERM_KEY_TAB, VTERM_MOD_NONE); return;
      case 13: vterm_keyboard_key(vterm_, VTERM_KEY_ENTER, VTERM_MOD_NONE); return;
      case 27: vterm_keyboard_key(vterm_, VTERM_KEY_ESCAPE, VTERM_MOD_NONE); return;
      default: break;
    }
    // Control codes go as they are; the others as the characters their glyphs show.
    vterm_keyboard_unichar(vterm_, code < 0x20 ? code : static_cast<std::uint32_t>(cp437ToUnicode(code)),
                           VTERM_MOD_NONE);
  }

  void typeExtended(std::uint8_t code) {
    if (code == extendedCode::ctrl2) {
      toCommand_.push_back('\0');
    } else if (code == extendedCode::shiftTab) {
      vterm_keyboard_key(vterm_, VTERM_KEY_TAB, VTERM_MOD_SHIFT);
    } else if (code >= 120 && code <= 129) {  // Alt+1 to Alt+0
      // The codes run from 120 for 1 to 128 for 9, with 0 last: 124 gives '1' + 4 = '5', and 129
      // needs its own case.
      vterm_keyboard_unichar(vterm_, code == 129 ? '0' : static_cast<std::uint32_t>('1' + code - 120), VTERM_MOD_ALT);
    } else if (const auto key = modifiedKeyOf(code)) {
      vterm_keyboard_key(vterm_, vtermKeyOf(key->key), vtermModifierOf(key->modifier));
    } else {
      for (char letter = 'a'; letter <= 'z'; ++letter) {
        if (extendedCode::altLetter(letter) == code) vterm_keyboard_unichar(vterm_, letter, VTERM_MOD_ALT);
      }
    }
  }

  static VTermKey vtermKeyOf(EditingKey key) {
    switch (key) {
      case EditingKey::up: return VTERM_KEY_UP;
      case EditingKey::down: return VTERM_KEY_DOWN;
      case EditingKey::left: return VTERM_KEY_LEFT;
      case EditingKey::right: return VTERM_KEY_RIGHT;
      case EditingKey::home: return VTERM_KEY_HOME;
      case EditingKey::end: return VTERM_KEY_END;
      case EditingKey::pageUp: return VTERM_KEY_PAGEUP;
      case EditingKey::pageDown: return VTERM_KEY_PAGEDOWN;
      case EditingKey::insert: return VTERM_KEY_INS;
      case EditingKey::del: return VTERM_KEY_DEL;
      default: break;
    }
    // Needs the function keys to follow one another in EditingKey from f1: f3 lies two past f1 and
    // gives function key 1 + 2 = 3.
    return static_cast<VTermKey>(VTERM_KEY_FUNCTION(1 + static_cast<int>(key) - static_cast<int>(EditingKey::f1)));
  }

  static VTermModifier vtermModifierOf(KeyModifier modifier) {
    switch (modifier) {
      case KeyModifier::shift: return VTERM_MOD_SHIFT;
      case KeyModifier::ctrl: return VTERM_MOD_CTRL;
      case KeyModifier::alt: return VTERM_MOD_ALT;
      case KeyModifier::none: break;
    }
    return VTERM_MOD_NONE;
  }

  VTerm* vterm_;
  VTermScreen* screen_;
  std::string toCommand_;
  bool cursorVisible_ = true;
};

// Reads what the command wrote, as far as there is any; false once the terminal is hung up (the
// command and everything it started have closed it).
bool readOutput(int master, CommandScreen& screen) {
  std::array<char, 4096> buffer{};
  for (;;) {
    const ssize_t got = read(master, buffer.data(), buffer.size());
    if (got > 0) {
      screen.feed(buffer.data(), static_cast<std::size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    // EAGAIN means that all is read for now and the terminal is still open. Once the other side is
    // closed, Linux reports EIO, which gives false like an end of file.
    return got < 0 && errno == EAGAIN;
  }
}

// Writes as much of the bytes for the command as the terminal takes now.
void writeInput(int master, std::string& bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(master, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN) bytes.clear();  // hung up: nobody reads them
      return;
    }
    bytes.erase(0, static_cast<std::size_t>(written));
  }
}

}  // namespace

ScreenPosition PtyCommandRunner::run(const std::string& commandLine, ScreenPosition cursor) {
  const WindowFrame before = window_.lastFrame();
  CommandScreen screen(before.grid, cursor);
  // Declared after the screen and so destroyed first: an exception from the loop, such as
  // ProgramEnded, hangs up the command on its way out.
  CommandProcess process(interpreterCommand(commandLine), reports_);

  bool terminalOpen = true;
  for (;;) {
    std::string& input = screen.toCommand();
    // poll skips a negative descriptor, so a hung-up terminal cannot wake the loop over and over.
    // POLLOUT is asked for only with bytes waiting, as a terminal with room would otherwise end
    // the poll at once.
    std::array<pollfd, 3> waits{{
        {terminalOpen ? process.master() : -1, static_cast<short>(POLLIN | (input.empty() ? 0 : POLLOUT)), 0},
        {window_.keyReadyFd(), POLLIN, 0},
        {process.exitFd(), POLLIN, 0},
    }};
    // Without a process descriptor the end is looked for a few times a second.
    const int timeout = process.exitFd() >= 0 ? -1 : 100;
    if (poll(waits.data(), waits.size(), timeout) < 0 && errno != EINTR) break;
    // A hang-up is read as well: output may still be waiting in the terminal, and readOutput()
    // tells when it is used up.
    if ((waits[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) terminalOpen = readOutput(process.master(), screen);
    if ((waits[1].revents & POLLIN) != 0) {
      if (const auto key = window_.pollKey()) screen.type(*key);
    }
    if (terminalOpen) writeInput(process.master(), input);
    // Asked before the last read, because whatever the command wrote before it ended is then
    // already in the terminal. Processes it left behind may keep the terminal open; the run does
    // not wait for them.
    const bool ended = process.ended();
    if (ended && terminalOpen) readOutput(process.master(), screen);  // what it wrote last
    window_.update(screen.grid(), before.border, screen.cursor());
    if (ended) {
      reports_.ended(commandLine, process.waitStatus());
      break;
    }
  }
  return screen.cursorPosition();
}

}  // namespace orx
