#pragma once

#include <chrono>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "SubjectSheet.hpp"

namespace orx {

// The subjects of a data folder and what a sheet of them cannot carry exactly.
struct FolderSubjects {
  std::vector<Subject> subjects;
  // One line per record file that a sheet does not give back byte for byte: one whose fields are all
  // empty (left out of the subjects, as a sheet's row of empty cells writes nothing), one with fewer
  // fields than its kind, one with a field that import refuses (a line break, a control code's glyph),
  // or one whose bytes are not the record line that orxterm writes of its fields.
  std::vector<std::string> notes;
};

// The subjects of the folder by their record files, <NAME>.DAT, .HST and .INV (named in capitals,
// ALARM.DAT aside), in the order of their names, each record read as orxterm reads it, all under the
// folder's shared lock. Throws RecordFileFailure (read) for a file that cannot be read or the lock
// held by another session for `lockTimeout`, std::filesystem::filesystem_error for a folder that
// cannot be listed.
FolderSubjects readSubjects(const std::filesystem::path& folder,
                            std::chrono::milliseconds lockTimeout = std::chrono::seconds(5));

// Writes each record the subjects have as orxterm's input mode writes it, under the folder's
// exclusive lock: every new record is first written out whole beside its file, then each is renamed
// into place, so that a failure while writing leaves every file as it was; Ctrl+C and the other
// signals that end a program wait from the first record written to the last renamed. Throws
// RecordFileFailure (write). A subject whose statistics are written but whose history, under the
// stored last name, is neither written nor in the folder gets an empty history too, since orxterm
// shows a subject only with both; their names are returned.
std::vector<std::string> writeSubjects(const std::filesystem::path& folder, std::span<const Subject> subjects,
                                       std::chrono::milliseconds lockTimeout = std::chrono::seconds(5));

}  // namespace orx
