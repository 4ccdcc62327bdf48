/*
 * Finds the demo's files near the program and copies its title picture and sample records into a
 * folder the user names. initDataFolder works in stages: it lists the source, checks the target
 * and every name in it, and only then makes the folder and copies, taking back its finished copies
 * when one fails. Refusals and failures come back as an exit status with a line on the error
 * stream. File system errors are mostly taken as error codes; listing the source throws instead,
 * and the exception is caught.
 */
#include "flow/DataFolder.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <system_error>
#include <vector>

#include "flow/Settings.hpp"

namespace orx {

namespace {

namespace fs = std::filesystem;

constexpr int usageFailure = 2;
constexpr int runFailure = 1;
constexpr const char* titlePicture = "USR.SCR";
constexpr const char* commandScript = "TIVERN";

// The files a data folder starts with: the title picture and every sample record of the demo. The
// demo's other files (its art source, its TIVERN script) stay where they are.
std::vector<fs::path> demoDataFiles(const fs::path& demoSource) {
  // Compared byte for byte, so a name ending in .dat is not picked up.
  static constexpr std::array<std::string_view, 3> recordExtensions{".DAT", ".HST", ".INV"};
  std::vector<fs::path> names{titlePicture};
  for (const fs::directory_entry& entry : fs::directory_iterator(demoSource)) {
    const fs::path name = entry.path().filename();
    const bool isRecord = std::find(recordExtensions.begin(), recordExtensions.end(), name.extension().string()) !=
                          recordExtensions.end();
    if (isRecord && entry.is_regular_file()) names.push_back(name);
  }
  // A directory is read in no fixed order, so the records are sorted; the title picture stays
  // first.
  std::sort(names.begin() + 1, names.end());
  return names;
}

// The folder as a shell word, for the line that tells how to start.
std::string shellWord(const std::string& text) {
  const bool plain = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("/._-+,:@%").find(c) != std::string_view::npos;
  });
  if (plain) return text;
  std::string quoted = "'";
  // A single quote cannot stand inside single quotes, so each one closes the word, adds an escaped
  // quote and opens it again: it's becomes 'it'\''s'. An empty text becomes ''.
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

int complain(std::ostream& err, const std::string& message, int status) {
  err << "orxterm: " << message << "\n";
  return status;
}

std::string shown(const fs::path& path) { return printableText(path.string()); }

}  // namespace

fs::path demoDataFolder() {
  std::error_code failure;
  const fs::path executable = fs::read_symlink("/proc/self/exe", failure);
  // Two steps up from the executable: /opt/orx/bin/orxterm gives /opt/orx, and the first candidate
  // is then /opt/orx/share/orxterm/demo.
  const fs::path prefix = executable.parent_path().parent_path();
  const std::array<fs::path, 2> candidates{prefix / "share" / "orxterm" / "demo", prefix / "demo"};
  for (const fs::path& candidate : candidates) {
    if (fs::is_regular_file(candidate / titlePicture, failure)) return candidate;
  }
  return candidates.front();
}

int initDataFolder(const fs::path& target, const fs::path& demoSource, std::ostream& out, std::ostream& err) {
  std::error_code failure;
  if (!fs::is_regular_file(demoSource / titlePicture, failure)) {
    return complain(err, "no demo data in " + shown(demoSource) + " (" + titlePicture + " is missing)", runFailure);
  }
  std::vector<fs::path> names;
  try {
    names = demoDataFiles(demoSource);
  } catch (const fs::filesystem_error& error) {
    return complain(err, "cannot read the demo data in " + shown(demoSource) + ": " + error.code().message(),
                    runFailure);
  }

  // The link itself is looked at first, so a dangling link counts as existing; the check below
  // follows it, finds no folder and refuses.
  const fs::file_status targetStatus = fs::symlink_status(target, failure);
  const bool targetExists = fs::exists(targetStatus);
  if (targetExists && !fs::is_directory(fs::status(target, failure))) {
    return complain(err, shown(target) + " exists and is not a folder", usageFailure);
  }
  // Every name is checked before anything is written, so that a refusal leaves the folder as it was.
  // A dangling link counts as taken: writing through it would put a file somewhere else.
  for (const fs::path& name : names) {
    if (targetExists && fs::exists(fs::symlink_status(target / name, failure))) {
      return complain(err, shown(target / name) + " exists; nothing was written (--init never overwrites)",
                      usageFailure);
    }
  }
  // create_directories also returns false when the folder is already there, so it is called only
  // for a target that did not exist.
  if (!targetExists && !fs::create_directories(target, failure)) {
    return complain(err, "cannot make the folder " + shown(target) + ": " + failure.message(), usageFailure);
  }

  std::vector<fs::path> written;
  for (const fs::path& name : names) {
    // With copy_options::none an existing file is an error, so a name taken since the check above
    // is still not overwritten.
    if (!fs::copy_file(demoSource / name, target / name, fs::copy_options::none, failure)) {
      // The message is built before the clean-up, whose remove calls reuse the same error code.
      const std::string problem = "cannot write " + shown(target / name) + ": " + failure.message();
      for (const fs::path& copy : written) fs::remove(copy, failure);
      if (!targetExists) fs::remove(target, failure);
      return complain(err, problem, runFailure);
    }
    written.push_back(target / name);
  }

  out << "orxterm: made the data folder " << shown(target) << " with the demo's title and records:\n";
  for (const fs::path& name : names) out << "  " << shown(name) << "\n";
  out << "Start it with: cd " << printableText(shellWord(target.string())) << " && orxterm\n";
  if (fs::exists(demoSource / commandScript, failure)) {
    out << "The demo's command " << commandScript << " is " << shown(demoSource / commandScript)
        << ": copy it to a folder on PATH for the command code.\n";
  }
  return 0;
}

void adviseInitWhenNoTitle(const fs::path& folder, std::ostream& err) {
  std::error_code failure;
  if (fs::exists(folder / titlePicture, failure)) return;
  err << "orxterm: this folder has no " << titlePicture
      << "; orxterm --init DIR makes a data folder with the demo's title and records\n";
}

}  // namespace orx
