/*
 * Runs one program synchronously, passing its three standard streams through files in a temporary
 * directory. The input is written before the spawn and the captures are read after waitpid, so no
 * pipe can fill up and block either side. The directory goes away on return, once both captures
 * are copied into the result.
 */
#include "support/ProgramRun.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include "support/TempDirectory.hpp"

namespace orx::testing {

ProcessResult runProgram(const char* binary, const std::filesystem::path& directory,
                         const std::vector<std::string>& arguments, std::string_view standardInput) {
  const TempDirectory captures;
  captures.write("in", standardInput);
  const std::string inPath = (captures.path() / "in").string();
  const std::string outPath = (captures.path() / "out").string();
  const std::string errPath = (captures.path() / "err").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, inPath.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // The change of directory happens before the program is executed, so a relative `binary` is
  // looked up from `directory`.
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  std::vector<std::string> words{binary};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // These pointers lead into `words`, which must not change until the spawn.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t child = -1;
  char* noEnvironment[] = {nullptr};
  const int spawned = posix_spawn(&child, binary, &actions, nullptr, argv.data(), noEnvironment);
  posix_spawn_file_actions_destroy(&actions);
  ProcessResult run;
  int status = 0;
  if (spawned != 0 || waitpid(child, &status, 0) != child) return run;
  // Death by a signal gives -1, the same value as a failed start.
  run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.standardOutput = captures.read("out");
  run.standardError = captures.read("err");
  return run;
}

}  // namespace orx::testing
