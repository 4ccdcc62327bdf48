// orxrec: the subjects of a data folder as a spreadsheet's CSV sheet, and back.

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "BuildInfo.hpp"
#include "SubjectFolder.hpp"
#include "SubjectSheet.hpp"
#include "console/posix/FileHelpers.hpp"
#include "records/RecordFile.hpp"

namespace {

// Status 1 also covers a failed write to standard output, and 2 also covers a sheet file that
// cannot be read.
constexpr int exitRecordFailure = 1;
constexpr int exitUsage = 2;

// The short form for error messages; it, the help text and the parsing in main describe the same
// commands and have to change together.
constexpr std::string_view usageLine = "usage: orxrec export [--bom] [DIR] | orxrec import FILE.csv [DIR] | orxrec --help";

constexpr std::string_view helpText =
    "usage: orxrec export [--bom] [DIR] > subjects.csv\n"
    "       orxrec import subjects.csv [DIR]\n"
    "\n"
    "export  writes the subjects of the data folder DIR (default: this folder) as CSV: a header row,\n"
    "        then one row per subject: the name of its record files (File), the fields of its\n"
    "        Personal Statistics (.DAT), Personal History (.HST) and Investigative File (.INV), each\n"
    "        named after its label on the form. UTF-8, rows ended by CR LF; --bom starts the text\n"
    "        with a byte order mark, for spreadsheets that want one.\n"
    "import  writes the subjects of a CSV sheet (- for standard input) into DIR, as input mode\n"
    "        writes them: each row the .DAT, .HST and .INV whose fields it fills, named after File\n"
    "        or, where File is empty, after the last name; other files are left alone. The header\n"
    "        names the columns in any order; columns left out are empty. UTF-8 with or without a\n"
    "        byte order mark; quoted fields may hold commas (no line breaks: a field stands on one\n"
    "        line). Statistics without a history get an empty one, which orxterm needs to show\n"
    "        the subject. The sheet is checked whole first: any fault and nothing is written.\n"
    "\n"
    "Exit status: 0 done; 1 a record file could not be read or written; 2 a bad command line, a\n"
    "sheet that cannot be imported (its row and column named on stderr), or a folder that is not one.\n";

// The message is passed as an argument and not as the format, so a percent sign in a path or a
// cell prints as it stands.
void printError(const std::string& message) { std::fprintf(stderr, "orxrec: %s\n", message.c_str()); }

// Returns the status so that main can report and leave in one statement.
int usageError(const std::string& problem) {
  printError(problem + " (" + std::string(usageLine) + ")");
  return exitUsage;
}

// Reads all the subjects before writing anything, so a folder that fails to read leaves standard
// output empty.
int exportSheet(const std::filesystem::path& folder, bool byteOrderMark) {
  orx::FolderSubjects read;
  try {
    read = orx::readSubjects(folder);
  } catch (const orx::RecordFileFailure& failure) {
    printError(folder.string() + ": " + failure.what());
    return exitRecordFailure;
  } catch (const std::filesystem::filesystem_error& failure) {
    printError(folder.string() + ": cannot list the folder: " + failure.code().message());
    return exitUsage;
  }
  // Notes go to standard error, since standard output is usually redirected into the sheet and
  // must hold nothing else. They do not change the exit status.
  for (const std::string& note : read.notes) printError("note: " + (folder / note).string());
  // The three bytes are U+FEFF in UTF-8 and have to come before the header row to be taken as a
  // mark.
  const std::string sheet = (byteOrderMark ? "\xEF\xBB\xBF" : "") + orx::sheetOfSubjects(read.subjects);
  if (!orx::writeAll(STDOUT_FILENO, sheet)) {
    std::perror("orxrec: standard output");
    return exitRecordFailure;
  }
  return 0;
}

// Goes from the cheapest check to the only step that changes the folder: read the sheet, test the
// folder, convert the rows, write the records. Each earlier failure returns before writeSubjects
// is reached.
int importSheet(const std::string& sheetFile, const std::filesystem::path& folder) {
  std::string csv;
  try {
    // Standard input is opened by its device path, so the same reader serves both cases; messages
    // still call it "-".
    csv = orx::readFile(sheetFile == "-" ? std::filesystem::path("/dev/stdin") : std::filesystem::path(sheetFile));
  } catch (const std::system_error& failure) {
    printError(sheetFile + ": " + failure.what());
    return exitUsage;
  }
  std::error_code error;
  // With the error_code overload a path that cannot be examined yields false instead of throwing,
  // so it gets the same message as a plain file.
  if (!std::filesystem::is_directory(folder, error)) {
    printError(folder.string() + ": not a folder");
    return exitUsage;
  }
  std::vector<orx::Subject> subjects;
  try {
    subjects = orx::subjectsOfSheet(csv);
  } catch (const orx::SheetError& failure) {
    // The promise in this message holds because subjectsOfSheet throws before any record is handed
    // on for writing.
    printError(sheetFile + ": " + failure.what() + "; nothing is written");
    return exitUsage;
  }
  std::size_t files = 0;
  // Counts the records the sheet fills, one file each. A row with statistics alone adds 1 and a
  // row with all three forms adds 3.
  for (const orx::Subject& subject : subjects) {
    for (const auto& record : subject.records) files += record ? 1 : 0;
  }
  std::vector<std::string> emptyHistories;
  try {
    emptyHistories = orx::writeSubjects(folder, subjects);
  } catch (const orx::RecordFileFailure& failure) {
    printError(folder.string() + ": " + failure.what());
    return exitRecordFailure;
  }
  for (const std::string& history : emptyHistories) {
    std::printf("orxrec: %s written empty: orxterm shows a subject only with its history\n", history.c_str());
  }
  // The histories added by writeSubjects are not in the sheet, so they are counted here: the 4
  // files of those two rows become 5 if the first had no history in the folder.
  files += emptyHistories.size();
  std::printf("orxrec: %zu record files of %zu subjects written in %s\n", files, subjects.size(), folder.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  orx::catchFileSizeSignal();
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  // Recognised only as the sole argument; "export --help" ends as an unknown option with status 2.
  if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
    std::fwrite(helpText.data(), 1, helpText.size(), stdout);
    return 0;
  }
  if (arguments.size() == 1 && arguments[0] == "--version") {
    std::printf("orxrec %s\n", orx::programVersion);
    return 0;
  }
  if (arguments.empty()) return usageError("no command");
  const std::string& command = arguments[0];
  if (command == "export") {
    bool byteOrderMark = false;
    std::vector<std::string> folders;
    // Options and the folder may come in either order, and a repeated --bom changes nothing. A
    // lone "-" is taken as a folder name, not as an option.
    for (auto word = arguments.begin() + 1; word != arguments.end(); ++word) {
      if (*word == "--bom") {
        byteOrderMark = true;
      } else if (word->starts_with("-") && *word != "-") {
        return usageError("unknown option '" + *word + "'");
      } else {
        folders.push_back(*word);
      }
    }
    // Checked after the loop, so an unknown option is reported ahead of a surplus folder.
    if (folders.size() > 1) return usageError("export takes at most a folder");
    return exportSheet(folders.empty() ? "." : folders.front(), byteOrderMark);
  }
  if (command == "import") {
    // The count includes the command word: 2 means a sheet for the current folder, 3 a sheet and
    // its folder.
    if (arguments.size() < 2 || arguments.size() > 3) return usageError("import takes a CSV file and at most a folder");
    return importSheet(arguments[1], arguments.size() == 3 ? arguments[2] : ".");
  }
  return usageError("unknown command '" + command + "'");
}
