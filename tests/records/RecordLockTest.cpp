// The data folder's lock as other sessions see it: a lock of their own taken on the lock file
// through a separate open file description, as another orxterm process would.

#include "records/RecordLock.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "records/RecordFile.hpp"
#include "support/TempDirectory.hpp"

namespace orx {
namespace {

using namespace std::chrono_literals;
using Kind = RecordFileFailure::Kind;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// The wait given to a RecordFile in tests where another holder outlasts the operation, so that the
// busy failure comes after 100 ms.
constexpr auto shortTimeout = 100ms;

fs::path lockFileIn(const fs::path& directory) { return directory / std::string(recordLockFileName); }

// Another session's hold on the lock file.
class ForeignLock {
 public:
  // An flock lock belongs to the open file description, so this open of its own conflicts with
  // RecordFile's lock even inside one process. O_RDONLY is enough for either kind of lock, and
  // O_CREAT makes the file when no session has yet. If the open fails the descriptor is -1, and
  // take() then gives false.
  explicit ForeignLock(const fs::path& directory)
      : descriptor_(::open(lockFileIn(directory).c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666)) {}
  ~ForeignLock() {
    // Closing the descriptor also drops a lock still held, so a test that leaves early does not
    // keep the folder locked.
    if (descriptor_ >= 0) ::close(descriptor_);
  }
  ForeignLock(const ForeignLock&) = delete;
  ForeignLock& operator=(const ForeignLock&) = delete;

  // Tries once, without waiting.
  bool take(int operation) { return ::flock(descriptor_, operation | LOCK_NB) == 0; }
  // The file stays open, so take() can be called again afterwards.
  void release() { ::flock(descriptor_, LOCK_UN); }

 private:
  int descriptor_;
};

// A record of one field. On disk OLD becomes "OLD" in quotes, followed by CR LF.
std::vector<std::string> oneField(std::string value) { return {std::move(value)}; }

// The number of destinations says how many fields are wanted, here one. A RecordFileFailure passes
// through to the caller.
std::string readOne(RecordFile& records, std::string_view fileName) {
  std::string field;
  std::string* const destinations[] = {&field};
  records.readRecord(fileName, destinations);
  return field;
}

// Gives the kind of failure, or nullopt when the operation ran to its end. Other exceptions are
// not caught here.
std::optional<Kind> failureOf(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const RecordFileFailure& failure) {
    return failure.kind();
  }
  return std::nullopt;
}

class RecordLockTest : public ::testing::Test {
 protected:
  // The member directory is built before this body runs, so each test starts with a folder of its
  // own that holds SMITH.DAT.
  RecordLockTest() { RecordFile(directory.path()).writeRecord("SMITH.DAT", oneField("OLD")); }
  testing::TempDirectory directory;
};

TEST_F(RecordLockTest, AWriteWaitsForEveryOtherHolderAndAReadOnlyForAWriter) {
  struct Case {
    const char* title;
    int foreignLock;
    bool writes;
    bool waits;
  };
  const Case cases[] = {
      {"read beside a reader", LOCK_SH, false, false},
      {"read beside a writer", LOCK_EX, false, true},
      {"write beside a reader", LOCK_SH, true, true},
      {"write beside a writer", LOCK_EX, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // Puts the old record back without going through the lock, because an earlier write case may
    // have left NEW.
    directory.write("SMITH.DAT", "\"OLD\"\r\n");
    ForeignLock foreign(directory.path());
    // The lock must be held before the session starts. A failed assertion returns from the test,
    // which is harmless here but would call std::terminate once a joinable thread exists.
    ASSERT_TRUE(foreign.take(c.foreignLock));
    // Atomic because it is read while the session runs. The plain variable failure is read only
    // after the join.
    std::atomic<bool> done = false;
    std::optional<Kind> failure;
    std::thread session([&] {
      RecordFile records(directory.path());
      failure = failureOf([&] {
        if (c.writes) {
          records.writeRecord("SMITH.DAT", oneField("NEW"));
        } else {
          readOne(records, "SMITH.DAT");
        }
      });
      done = true;
    });
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(done, !c.waits);
    // Both writing cases wait, so the file must still hold OLD in each of the four cases at this
    // point.
    EXPECT_EQ(directory.read("SMITH.DAT"), c.writes && !c.waits ? "\"NEW\"\r\n" : "\"OLD\"\r\n");
    // Comes before the join, since a waiting session can go on only once this lock is gone.
    foreign.release();
    session.join();
    EXPECT_EQ(failure, std::nullopt);
    if (c.writes) {
      EXPECT_EQ(directory.read("SMITH.DAT"), "\"NEW\"\r\n");
    }
  }
}

// Readers are kept out for the length of every write: another session's try for the shared lock
// fails now and then while writes run one after another, and succeeds once they have ended.
TEST_F(RecordLockTest, ReadersAreKeptOutWhileAWriteRuns) {
  // The two flags end each other's loops: keptOut stops the writer at the first refused try, and
  // writing turns false when the writer gives up at its deadline.
  std::atomic<bool> keptOut = false;
  std::atomic<bool> writing = true;
  int writes = 0;
  std::thread writer([&] {
    RecordFile records(directory.path());
    const auto deadline = Clock::now() + 10s;
    while (!keptOut && Clock::now() < deadline) {
      // 21 fields of 200 characters, 4200 in all, lengthen the write and with it the time in which
      // a try can be refused.
      records.writeRecord("SMITH.DAT", std::vector<std::string>(21, std::string(200, 'W')));
      ++writes;
    }
    writing = false;
  });
  ForeignLock reader(directory.path());
  while (!keptOut && writing) {
    if (reader.take(LOCK_SH)) {
      // Let go at once, or the writer could not get its exclusive lock for the next write.
      reader.release();
    } else {
      keptOut = true;
    }
  }
  writer.join();
  EXPECT_TRUE(keptOut) << "after " << writes << " writes";
  EXPECT_TRUE(reader.take(LOCK_EX));
}

// The lock lasts one operation, whatever its end: a short record keeps its file open, but not the lock.
TEST_F(RecordLockTest, EveryOperationLetsGoOfTheLock) {
  // One RecordFile lives through the whole list, so its destruction cannot be what frees the lock.
  RecordFile records(directory.path());
  // The order matters: the first operation makes the JONES.DAT that the later reads use.
  const std::vector<std::pair<const char*, std::function<void()>>> operations = {
      {"write", [&] { records.writeRecord("JONES.DAT", oneField("J")); }},
      {"read", [&] { readOne(records, "JONES.DAT"); }},
      {"read of a missing file", [&] { readOne(records, "NOBODY.DAT"); }},
      {"write over a directory", [&] {
         fs::create_directory(directory.path() / "BOX.DAT");
         records.writeRecord("BOX.DAT", oneField("B"));
       }},
      {"read of a short record", [&] {
         // Two fields are asked of a record that has one.
         std::string first, second;
         std::string* const destinations[] = {&first, &second};
         records.readRecord("JONES.DAT", destinations);
       }},
  };
  for (const auto& [title, operation] : operations) {
    SCOPED_TRACE(title);
    // The outcome is not looked at; failureOf keeps a RecordFileFailure from ending the test.
    failureOf(operation);
    ForeignLock other(directory.path());
    // An exclusive try is refused beside a shared lock as well, so it shows up a leftover of
    // either kind. The lock goes with other at the end of the round.
    EXPECT_TRUE(other.take(LOCK_EX));
  }
}

TEST_F(RecordLockTest, ALockKeptPastTheTimeoutIsBusy) {
  ForeignLock foreign(directory.path());
  ASSERT_TRUE(foreign.take(LOCK_EX));
  RecordFile records(directory.path(), shortTimeout);
  for (const auto operation : {RecordFileFailure::Operation::write, RecordFileFailure::Operation::read}) {
    // Taken anew for each operation, so the write's wait is not counted in the read's.
    const auto start = Clock::now();
    try {
      if (operation == RecordFileFailure::Operation::write) {
        records.writeRecord("smith.dat", oneField("NEW"));
      } else {
        readOne(records, "smith.dat");
      }
      ADD_FAILURE() << "no failure";
    } catch (const RecordFileFailure& failure) {
      const auto waited = Clock::now() - start;
      EXPECT_EQ(failure.kind(), Kind::busy);
      EXPECT_EQ(failure.operation(), operation);
      EXPECT_EQ(failure.fileName(), "SMITH.DAT");
      EXPECT_NE(std::string(failure.what()).find("SMITH.DAT: the data folder is locked by another session"),
                std::string::npos)
          << failure.what();
      EXPECT_GE(waited, shortTimeout);
      EXPECT_LT(waited, 2s);
    }
  }
  EXPECT_EQ(directory.read("SMITH.DAT"), "\"OLD\"\r\n");
  foreign.release();
  // The same RecordFile works again after two busy failures.
  records.writeRecord("SMITH.DAT", oneField("NEW"));
  EXPECT_EQ(directory.read("SMITH.DAT"), "\"NEW\"\r\n");
}

// A folder where nothing can be made: a read-only file system for root, whom permissions do not stop,
// a folder without write permission for anyone else.
class ReadOnlyFolder {
 public:
  ReadOnlyFolder() : path_(outer_.path() / "records") {
    fs::create_directory(path_);
    // mounted_ stays false both for an ordinary user and for root when the mount is refused;
    // available() tells the two apart.
    mounted_ = ::geteuid() == 0 && ::mount("tmpfs", path_.c_str(), "tmpfs", 0, "size=64k") == 0;
  }
  ~ReadOnlyFolder() {
    // Runs before outer_ is destroyed, so the mount is gone when the temporary folder goes.
    if (mounted_) ::umount(path_.c_str());
  }
  ReadOnlyFolder(const ReadOnlyFolder&) = delete;
  ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

  bool available() const { return mounted_ || ::geteuid() != 0; }
  const fs::path& path() const { return path_; }
  // Called once the records are in place, as nothing can be made in the folder afterwards.
  void seal() {
    if (mounted_) {
      ASSERT_EQ(::mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    } else {
      fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_exec);
    }
  }

 private:
  testing::TempDirectory outer_;
  fs::path path_;
  bool mounted_ = false;
};

TEST(RecordLockInAReadOnlyFolder, ReadsWorkWritesFailAsBefore) {
  for (const bool hasLockFile : {false, true}) {
    SCOPED_TRACE(hasLockFile ? "with a lock file made earlier" : "without a lock file");
    ReadOnlyFolder folder;
    if (!folder.available()) GTEST_SKIP() << "root cannot mount a read-only tmpfs here";
    RecordFile(folder.path()).writeRecord("SMITH.DAT", oneField("OLD"));
    if (!hasLockFile) fs::remove(lockFileIn(folder.path()));
    // An ASSERT inside seal() returns from seal() alone, so the test has to check for it here.
    ASSERT_NO_FATAL_FAILURE(folder.seal());

    RecordFile records(folder.path(), shortTimeout);
    EXPECT_EQ(readOne(records, "SMITH.DAT"), "OLD");
    // The failure is accessDenied and not busy, with or without a lock file.
    EXPECT_EQ(failureOf([&] { records.writeRecord("SMITH.DAT", oneField("NEW")); }), Kind::accessDenied);
    EXPECT_EQ(fs::exists(lockFileIn(folder.path())), hasLockFile);
    if (hasLockFile) {
      // The lock file opens for reading there, and the read still keeps to another session's lock.
      ForeignLock writer(folder.path());
      ASSERT_TRUE(writer.take(LOCK_EX));
      EXPECT_EQ(failureOf([&] { readOne(records, "SMITH.DAT"); }), Kind::busy);
    }
  }
}

}  // namespace
}  // namespace orx
