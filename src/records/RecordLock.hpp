#pragma once

#include <chrono>
#include <filesystem>
#include <string_view>

namespace orx {

// The lock file of a data folder. Its leading dot keeps it apart from every record name (a record's
// base name holds no dot).
inline constexpr std::string_view recordLockFileName = ".orxterm.lock";

// The advisory lock that the sessions on one data folder share: shared while a record is read,
// exclusive while one is written, so that no session reads a record being replaced and two writes of
// one record never interleave. Held only for one record operation, never while the program waits for
// keys. Let go when destroyed.
class RecordLock {
 public:
  enum class Mode { shared, exclusive };

  // Opens the folder's lock file, making it (0666 less the umask) when missing, and takes the lock,
  // trying again every few milliseconds for at most `timeout`. A folder where the lock file can be
  // neither made nor opened (read-only, no permission) gets no lock: reading it needs none, and a
  // write fails there on its own.
  RecordLock(const std::filesystem::path& directory, Mode mode, std::chrono::milliseconds timeout);
  ~RecordLock();
  RecordLock(const RecordLock&) = delete;
  RecordLock& operator=(const RecordLock&) = delete;

  // Whether another session held the lock for the whole timeout.
  bool busy() const { return busy_; }

 private:
  int descriptor_ = -1;
  bool busy_ = false;
};

}  // namespace orx
