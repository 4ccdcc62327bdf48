/*
 * Starts programs with posix_spawnp and follows them to their end. A ChildSetup becomes an
 * environment, a program name and a list of file actions; a failed start leaves pid_ at -1 and the
 * reason in failure_, which startChild turns into an exception. Questions about the end go through
 * exitStatusWithin, the one place that reaps the child and keeps its status, and signal, stop and
 * the destructor rely on it. Captured streams are memory files that the child writes and output()
 * and errors() read back. runToEnd and VirtualXServer are built on these pieces.
 */
#include "ChildProcess.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "ProgramOnPath.hpp"

extern char** environ;

namespace orx::testing {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

namespace {

std::vector<std::string> environmentFor(const ChildSetup& setup) {
  std::vector<std::string> environment(setup.variables);
  // An empty environment still gets the setup's own variables; `removed` has nothing to act on
  // then.
  if (setup.emptyEnvironment) return environment;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string_view entry(*variable);
    const std::string_view name = entry.substr(0, entry.find('='));
    // Names are compared up to the '=', whole: "HOME=/x" in the setup replaces an inherited HOME
    // but leaves HOMEPAGE alone. An entry without '=', as in `removed`, is a name as it stands.
    const auto named = [name](const std::string& other) { return other.substr(0, other.find('=')) == name; };
    if (std::none_of(setup.variables.begin(), setup.variables.end(), named) &&
        std::none_of(setup.removed.begin(), setup.removed.end(), named)) {
      environment.emplace_back(entry);
    }
  }
  return environment;
}

// The program that `name` stands for: as it is (posix_spawnp looks it up on this process's PATH) unless
// the setup gives the child a PATH of its own, which is then looked at; none when that has none.
std::optional<std::string> programFor(const std::string& name, const ChildSetup& setup) {
  const auto path = std::find_if(setup.variables.begin(), setup.variables.end(),
                                 [](const std::string& variable) { return variable.starts_with("PATH="); });
  if (name.find('/') != std::string::npos || path == setup.variables.end()) return name;
  // Skips the five characters of "PATH=" to leave the list of folders.
  const std::optional<std::filesystem::path> found = programOnPath(name, std::string_view(*path).substr(5));
  if (!found) return std::nullopt;
  return found->string();
}

// A file in memory that the child reads or writes through a descriptor of its own; -1 when none can
// be made.
int memoryFile(std::string_view contents) {
  // Close-on-exec keeps this descriptor out of the children; the one meant to have it gets a
  // duplicate from the file actions.
  const int file = ::memfd_create("orx-child-stream", MFD_CLOEXEC);
  if (file < 0) return -1;
  // write may take only part of the bytes, so it goes on from where the last one stopped.
  for (std::size_t done = 0; done < contents.size();) {
    const ssize_t written = ::write(file, contents.data() + done, contents.size() - done);
    if (written <= 0) {
      ::close(file);
      return -1;
    }
    done += static_cast<std::size_t>(written);
  }
  ::lseek(file, 0, SEEK_SET);
  // The offset is back at the start, since the child shares it and would otherwise read the end of
  // the file at once.
  return file;
}

std::string contentsOf(int file) {
  std::string contents;
  if (file < 0) return contents;
  char buffer[65536];
  for (off_t offset = 0;;) {
    // pread leaves the file's offset alone. The child writes through that same offset, so reading
    // here while it runs does not move where its next output lands.
    const ssize_t got = ::pread(file, buffer, sizeof buffer, offset);
    if (got <= 0) break;
    contents.append(buffer, static_cast<std::size_t>(got));
    offset += got;
  }
  return contents;
}

// The file actions that put `stream` on the child's descriptor `target`; false (with `failure` set)
// when the stream cannot be one there. A captured or given text stream keeps its memory file in
// `memory`.
bool placeStream(posix_spawn_file_actions_t& actions, const ProcessStream& stream, int target, int& memory,
                 std::string& failure) {
  const bool input = target == STDIN_FILENO;
  using Kind = ProcessStream::Kind;
  switch (stream.kind) {
    case Kind::inherited:
      return true;
    case Kind::nowhere:
      posix_spawn_file_actions_addopen(&actions, target, "/dev/null", input ? O_RDONLY : O_WRONLY, 0);
      return true;
    case Kind::file:
      posix_spawn_file_actions_addopen(&actions, target, stream.path.c_str(),
                                       input ? O_RDONLY : O_WRONLY | O_CREAT | O_TRUNC, 0600);
      return true;
    case Kind::appendedFile:
      if (input) break;
      posix_spawn_file_actions_addopen(&actions, target, stream.path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      return true;
    case Kind::captured:
    case Kind::text:
      // Only the input can be given text and only the outputs can be captured; the other pairings
      // fall through to the failure below.
      if (input != (stream.kind == Kind::text)) break;
      memory = memoryFile(stream.bytes);
      if (memory < 0) {
        failure = std::string("no memory file for a stream: ") + std::strerror(errno);
        return false;
      }
      // The duplicate on `target` does not carry close-on-exec, so it survives into the program.
      posix_spawn_file_actions_adddup2(&actions, memory, target);
      return true;
    case Kind::withOutput:
      if (target != STDERR_FILENO) break;
      // File actions run in the order they were added, so this copies the output's final
      // destination only because the output is placed before the errors.
      posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
      return true;
  }
  failure = "a stream of a kind that cannot be on descriptor " + std::to_string(target);
  return false;
}

}  // namespace

ChildProcess::ChildProcess(ChildSetup setup) {
  if (setup.arguments.empty()) {
    failure_ = "no program to start";
    return;
  }
  std::vector<std::string> environment = environmentFor(setup);
  const std::optional<std::string> program = programFor(setup.arguments[0], setup);
  if (!program) {
    failure_ = "cannot start " + setup.arguments[0] + ": not found on the PATH it is given";
    return;
  }
  std::vector<char*> argv;
  // The pointers lead into the strings of `setup` and `environment`, which must stay unchanged
  // until the spawn.
  for (std::string& argument : setup.arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  int inputFile = -1;
  bool placed = true;
  if (!setup.terminal.empty()) {
    // A session leader without a terminal that opens one (without O_NOCTTY) makes it its controlling
    // terminal; the session is made before the files are opened.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    // The device is opened once and duplicated, and the setup's streams are left aside. Nothing is
    // captured then, so output() and errors() are empty.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, setup.terminal.c_str(), O_RDWR, 0);
    posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDERR_FILENO);
  } else {
    // The order matters: withOutput for the errors needs the output already in place. The first
    // stream that fails stops the chain, with its reason in failure_.
    placed = placeStream(actions, setup.input, STDIN_FILENO, inputFile, failure_) &&
             placeStream(actions, setup.output, STDOUT_FILENO, capturedOutput_, failure_) &&
             placeStream(actions, setup.errors, STDERR_FILENO, capturedErrors_, failure_);
  }
  // Added after the streams, so their relative paths are taken from this process's folder, while a
  // relative program path with a slash is taken from the child's.
  if (!setup.folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, setup.folder.c_str());
  if (placed) {
    const int error = posix_spawnp(&pid_, program->c_str(), &actions, &attributes, argv.data(), envp.data());
    if (error != 0) {
      pid_ = -1;
      failure_ = "cannot start " + setup.arguments[0] + ": " + std::strerror(error);
    } else {
      // Where the system refuses a pidfd this is -1, and exitStatusWithin falls back to naps.
      processFile_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    }
  }
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // The child has its own duplicate of the input. The capture files stay open here, to be read
  // later.
  if (inputFile >= 0) ::close(inputFile);
}

ChildProcess::ChildProcess(std::vector<std::string> arguments, const std::vector<std::string>& variables,
                           const std::filesystem::path& output, const std::vector<std::string>& removed,
                           const std::filesystem::path& folder)
    : ChildProcess(ChildSetup{.arguments = std::move(arguments),
                              .variables = variables,
                              .removed = removed,
                              .folder = folder,
                              .output = ProcessStream::file(output)}) {}

ChildProcess::~ChildProcess() {
  // The test is on the optional, not on the status in it, so a child that ended with 0 counts as
  // ended.
  if (started() && !exitStatusWithin(0ms)) stop(SIGTERM);
  for (const int file : {processFile_, capturedOutput_, capturedErrors_}) {
    if (file >= 0) ::close(file);
  }
}

std::optional<int> ChildProcess::exitStatusWithin(std::chrono::milliseconds time) {
  // A child can be reaped once only: another waitpid would fail with ECHILD and replace the real
  // status by -1.
  if (status_ || !started()) return status_;
  const auto until = SteadyClock::now() + time;
  // Without a pidfd, short first naps, so that a quick program is seen to end soon after it does.
  auto nap = 1ms;
  for (;;) {
    int status = 0;
    const pid_t ended = ::waitpid(pid_, &status, WNOHANG);
    if (ended == pid_) {
      // exit(3) gives 3, and an end by SIGKILL (9) gives 128 + 9 = 137.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return status_;
    }
    if (ended < 0 && errno == ECHILD) {
      status_ = -1;  // reaped elsewhere (SIGCHLD ignored): ended, its status lost
      return status_;
    }
    const auto now = SteadyClock::now();
    // Checked after waitpid, so a time of 0 ms still looks once, without waiting.
    if (now >= until) return std::nullopt;
    // Rounded up, so that a remaining 0.4 ms waits 1 ms instead of spinning with a wait of 0. The
    // one-hour cap below keeps the count within poll's int; the loop then goes round again.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now);
    if (processFile_ >= 0) {
      pollfd ended{processFile_, POLLIN, 0};
      ::poll(&ended, 1, static_cast<int>(std::min<std::chrono::milliseconds>(left, 1h).count()));
    } else {
      std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(nap, left));
      // Without a pidfd the naps grow 1, 2, 4, 8 and then stay at 10 ms.
      nap = std::min(nap * 2, 10ms);
    }
  }
}

void ChildProcess::signal(int number) {
  // Once the child is reaped its pid may belong to another process, so the status is checked
  // first. A child that ends after the check is still unreaped and keeps its pid, so the signal
  // cannot reach a stranger.
  if (started() && !exitStatusWithin(0ms)) ::kill(pid_, number);
}

std::optional<int> ChildProcess::stop(int number, std::chrono::milliseconds patience) {
  signal(number);
  if (!exitStatusWithin(patience)) {
    signal(SIGKILL);
    // SIGKILL cannot be caught, but the child must still be reaped; the wait is bounded, and the
    // status stays empty if it runs out.
    exitStatusWithin(std::chrono::minutes(1));
  }
  return status_;
}

std::string ChildProcess::output() const { return contentsOf(capturedOutput_); }

std::string ChildProcess::errors() const { return contentsOf(capturedErrors_); }

std::unique_ptr<ChildProcess> startChild(ChildSetup setup) {
  auto child = std::make_unique<ChildProcess>(std::move(setup));
  if (!child->started()) throw std::runtime_error(child->failure());
  return child;
}

RunResult runToEnd(ChildSetup setup, std::chrono::milliseconds timeout) {
  setup.output = ProcessStream::captured();
  // withOutput is kept as the one choice of the caller, because it decides whether the errors are
  // interleaved with the output or kept apart.
  if (setup.errors.kind != ProcessStream::Kind::withOutput) setup.errors = ProcessStream::captured();
  ChildProcess program(std::move(setup));
  RunResult result;
  result.failure = program.failure();
  if (!program.started()) return result;
  if (const std::optional<int> status = program.exitStatusWithin(timeout)) {
    result.exitStatus = *status;
  } else {
    // exitStatus keeps its -1 here, whatever status the stop brings.
    result.timedOut = true;
    program.stop();
  }
  // Read after the program has ended or been stopped, so output from before a timeout is kept.
  // With withOutput there is no separate error file, and `errors` is empty.
  result.output = program.output();
  result.errors = program.errors();
  return result;
}

RunResult runToEnd(std::vector<std::string> arguments, std::chrono::milliseconds timeout) {
  return runToEnd(ChildSetup{.arguments = std::move(arguments)}, timeout);
}

std::string shellQuoted(std::string_view text) {
  std::string quoted = "'";
  // A single quote cannot stand inside single quotes, so it closes them, adds an escaped quote and
  // opens them again: it's becomes 'it'\''s'.
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

VirtualXServer::VirtualXServer(const std::string& screen, std::chrono::milliseconds patience) {
  // Xvfb takes the first display number nobody holds (its lock file made exclusively) and writes it,
  // once it takes connections, to the descriptor given: here its standard output.
  auto server = std::make_unique<ChildProcess>(
      ChildSetup{.arguments = {"Xvfb", "-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp"},
                 .output = ProcessStream::captured(),
                 .errors = ProcessStream::nowhere()});
  if (!server->started()) return;  // no Xvfb
  const auto until = SteadyClock::now() + patience;
  std::string written;
  // The wait is in the condition: each round gives the server up to 20 ms to end. The loop stops
  // at a whole line, at the server's end or at the time limit.
  while ((written = server->output()).find('\n') == std::string::npos && !server->exitStatusWithin(20ms) &&
         SteadyClock::now() < until) {
  }
  // Read once more, as the line may have come after the last look. The newline shows that the
  // number is complete, not cut short.
  written = server->output();
  if (written.find('\n') == std::string::npos || server->exitStatusWithin(0ms)) return;
  // "99" and a newline become ":99". server_ is set only now, so running() is true only with a
  // display name; on the earlier returns the local pointer ends the server.
  display_ = std::string(":").append(written, 0, written.find('\n'));
  server_ = std::move(server);
}

}  // namespace orx::testing
