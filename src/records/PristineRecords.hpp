#pragma once

// Fresh records for every run: the record files of a data folder made the same as those of a folder
// kept as it should be, so that each group of a show starts on the same records.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace orx {

// The pristine folder or a record cannot be read, or the data folder cannot be written; the message
// names the file (as it is: the caller makes it printable) and the fault.
class PristineRecordsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The names of the record files in `folder`, sorted: regular files named as records are stored
// (capitals, a base name of 1 to 8 characters, .DAT, .HST or .INV). Throws PristineRecordsError when
// the folder cannot be read.
std::vector<std::string> recordFileNames(const std::filesystem::path& folder);

// Under the data folder's exclusive lock, gives each record file of `pristineFolder` to `dataFolder`
// (each replaced whole, and only when it differs) and removes the data folder's record files that
// the pristine folder lacks. Every other file (USR.SCR, the show file...) is left alone. Throws
// PristineRecordsError.
void restorePristineRecords(const std::filesystem::path& pristineFolder, const std::filesystem::path& dataFolder);

}  // namespace orx
