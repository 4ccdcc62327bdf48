/*
 * Writes and reads records in temporary folders and checks the bytes on disk, the reported kind of
 * failure and what is left in the folder. Small helpers turn the thrown failures into values, so
 * that a case can state success and failure alike. A record file left open by a short read blocks
 * later reads and writes until closeAllFiles, and several tests depend on that. The last group
 * makes writes fail through a size limit or a full file system and checks that the old record
 * survives.
 */
#include "records/RecordFile.hpp"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "console/posix/FileHelpers.hpp"
#include "records/RecordLock.hpp"

#include "support/TempDirectory.hpp"
#include "support/process/ChildProcess.hpp"
#include "support/process/ForkedChild.hpp"

namespace orx {
namespace {

using Kind = RecordFileFailure::Kind;
namespace fs = std::filesystem;

// Fields read into destinations that held "old" before, and the failure, if any.
struct ReadResult {
  std::vector<std::string> fields;
  std::optional<Kind> failure;
};

// Asks for `count` fields and catches the failure, so a test can look at both together. A field
// that still holds "old" was not stored.
ReadResult readFields(RecordFile& records, std::string_view fileName, std::size_t count) {
  ReadResult result{std::vector<std::string>(count, "old"), std::nullopt};
  std::vector<std::string*> destinations;
  // The vector has its full size by now and does not grow again, so these pointers stay valid
  // during the read.
  for (auto& field : result.fields) destinations.push_back(&field);
  try {
    records.readRecord(fileName, destinations);
  } catch (const RecordFileFailure& failure) {
    result.failure = failure.kind();
  }
  return result;
}

// No value means that the write succeeded.
std::optional<Kind> writeFields(RecordFile& records, std::string_view fileName,
                                const std::vector<std::string>& fields) {
  try {
    records.writeRecord(fileName, fields);
  } catch (const RecordFileFailure& failure) {
    return failure.kind();
  }
  return std::nullopt;
}

// The record files and whatever else a write left, without the folder's lock file, which stays.
std::vector<std::string> filesIn(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    if (entry.path().filename() != recordLockFileName) names.push_back(entry.path().filename().string());
  }
  // A directory is listed in no particular order, so the names are sorted to compare with fixed
  // lists.
  std::sort(names.begin(), names.end());
  return names;
}

std::string readBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Counts from 1: numberedFields(3) gives F1, F2, F3.
std::vector<std::string> numberedFields(int count) {
  std::vector<std::string> fields;
  for (int i = 1; i <= count; ++i) fields.push_back("F" + std::to_string(i));
  return fields;
}

class RecordFileTest : public ::testing::Test {
 protected:
  // Declared before `records`, which is built from its path; members are also destroyed in reverse
  // order, so the folder outlives the record file.
  testing::TempDirectory directory;
  RecordFile records{directory.path()};
};

TEST_F(RecordFileTest, WritesExactlyTheRecordLine) {
  struct Case {
    std::vector<std::string> fields;
    std::string bytes;
  };
  const Case cases[] = {
      {{" lead", "trail ", "\x80\xfe\xff"}, "\" lead\",\"trail \",\"\x80\xfe\xff\"\r\n"},
      {{"", "X", ""}, "\"\",\"X\",\"\"\r\n"},
      {{"A-1", "B, C"}, "\"A-1\",\"B, C\"\r\n"},  // 14 bytes
  };
  // The cases share one file, so the second line of 11 bytes also has to replace the first of 24
  // without leaving its tail.
  for (const Case& c : cases) {
    records.writeRecord("ALARM.DAT", c.fields);
    EXPECT_EQ(directory.read("ALARM.DAT"), c.bytes);
  }
}

TEST_F(RecordFileTest, ShorterRecordLeavesOnlyTheNewLineAndKeepsPermissions) {
  // Mode 0640, set after the first write, so the second write has to carry it over to the new
  // contents.
  const auto permissions = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
  records.writeRecord("SMITH.DAT", numberedFields(21));
  fs::permissions(directory.path() / "SMITH.DAT", permissions);
  records.writeRecord("SMITH.DAT", {"A", "B"});
  EXPECT_EQ(directory.read("SMITH.DAT"), "\"A\",\"B\"\r\n");
  EXPECT_EQ(fs::status(directory.path() / "SMITH.DAT").permissions(), permissions);
  EXPECT_EQ(filesIn(directory.path()), std::vector<std::string>{"SMITH.DAT"});
}

// Only root may hand a file to another owner; skipped elsewhere.
TEST_F(RecordFileTest, ReplacedRecordKeepsItsOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  // chown takes plain numbers, so no such account has to exist.
  constexpr uid_t otherUser = 4321;
  constexpr gid_t otherGroup = 4322;
  records.writeRecord("SMITH.DAT", {"OLD"});
  const fs::path file = directory.path() / "SMITH.DAT";
  ASSERT_EQ(::chown(file.c_str(), otherUser, otherGroup), 0);
  records.writeRecord("SMITH.DAT", {"NEW"});
  struct stat status {};
  ASSERT_EQ(::stat(file.c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, otherUser);
  EXPECT_EQ(status.st_gid, otherGroup);
}

TEST_F(RecordFileTest, RecordBehindALinkIsReplacedWhereTheLinkLeads) {
  fs::create_directory(directory.path() / "shared");
  directory.write("shared/REAL.DAT", "\"OLD\"\r\n");
  // The target is relative and is resolved from the link's own folder. Putting the new file at the
  // link's name would turn the link into a plain file and leave the shared record old, which the
  // checks below would show.
  fs::create_symlink("shared/REAL.DAT", directory.path() / "SMITH.DAT");
  records.writeRecord("SMITH.DAT", {"NEW"});
  EXPECT_TRUE(fs::is_symlink(directory.path() / "SMITH.DAT"));
  EXPECT_EQ(directory.read("shared/REAL.DAT"), "\"NEW\"\r\n");
  EXPECT_EQ(filesIn(directory.path() / "shared"), std::vector<std::string>{"REAL.DAT"});
}

TEST_F(RecordFileTest, EveryByteButQuoteZeroAndCtrlZReadsBack) {
  std::string allBytes;
  // 253 byte values remain, among them CR, LF and the comma, which are plain data between quotes.
  // The quote would close the field, Ctrl-Z would end the file and code 0 is dropped on reading.
  for (int code = 1; code < 256; ++code) {
    if (code != '"' && code != 26) allBytes.push_back(static_cast<char>(code));
  }
  const std::vector<std::string> fields = {allBytes, "", "  spaced  ", "\r\n", ","};
  records.writeRecord("ROUND.DAT", fields);
  EXPECT_EQ(readFields(records, "ROUND.DAT", fields.size()).fields, fields);
}

// Each case writes under one spelling, looks for the stored one on disk and reads back under a
// third. Only the letters a to z are raised: in the fourth case z becomes Z while the high bytes
// 8e and 99 stay.
TEST_F(RecordFileTest, NamesAreStoredInCapitals) {
  struct Case {
    const char* written;
    const char* stored;
    const char* readAs;
  };
  const Case cases[] = {
      {"smith.dat", "SMITH.DAT", "Smith.DAT"},
      {"VAN DYKE.HST", "VAN DYKE.HST", "van dyke.hst"},
      {"ABCDEFGH.INV", "ABCDEFGH.INV", "abcdefgh.INV"},
      {"\x8e\x99z.DAT", "\x8e\x99Z.DAT", "\x8e\x99z.dat"},
      {"CON.DAT", "CON.DAT", "con.DAT"},
      {"{}~@$%&!.DAT", "{}~@$%&!.DAT", "{}~@$%&!.dat"},
      {"\x7f-_'()^`.dat", "\x7f-_'()^`.DAT", "\x7f-_'()^`.DAT"},
  };
  for (const Case& c : cases) {
    // The name as written is also the contents, so the read shows that this very file was found.
    records.writeRecord(c.written, {c.written});
    EXPECT_TRUE(directory.exists(c.stored)) << c.written;
    EXPECT_EQ(readFields(records, c.readAs, 1).fields, std::vector<std::string>{c.written}) << c.written;
  }
}

TEST_F(RecordFileTest, BadNamesFailBeforeAnyFileIsTouched) {
  // Among them are an empty name, nine characters before the dot, a second dot, a missing, empty
  // or four-letter extension, path separators, wildcards and control characters.
  const char* const badNames[] = {
      ".DAT",    "ABCDEFGHI.DAT", "ST.JOHN.DAT", "SMITH",    "SMITH.DATA", "SMITH.",  "A/B.DAT", "A\\B.DAT",
      "C:X.DAT", "A*B.DAT",       "A?B.DAT",     "A\"B.DAT", "A\x01.DAT",  "A,B.DAT", "A|B.DAT", "../X.DAT",
      "A+B.DAT", "A;B.DAT",       "A<B.DAT",     "A=B.DAT",  "A>B.DAT",    "A[B.DAT", "A]B.DAT", "\tA.DAT",
      "A\x1f.DAT",
  };
  for (const char* name : badNames) {
    try {
      records.writeRecord(name, {"X"});
      ADD_FAILURE() << "writing " << name;
    } catch (const RecordFileFailure& failure) {
      EXPECT_EQ(failure.kind(), Kind::badFileName) << name;
      EXPECT_EQ(failure.operation(), RecordFileFailure::Operation::write);
    }
    // Reading must give the same kind again. An answer of alreadyOpen would mean that the refused
    // write had kept the slot.
    EXPECT_EQ(readFields(records, name, 1).failure, Kind::badFileName) << name;
  }
  EXPECT_TRUE(filesIn(directory.path()).empty());
}

TEST_F(RecordFileTest, ReadsTheFirstFieldsAndIgnoresTheRest) {
  using namespace std::string_literals;
  // The s suffix keeps the code 0 in the data. Four fields are read across the line end, and the
  // bytes after them must not disturb either read.
  directory.write("SMITH.INV", "\"A\",\"B\",\"C\"\r\n\"D\"\r\ngarbage\x1a\x00\xff"s);
  EXPECT_EQ(readFields(records, "SMITH.INV", 2).fields, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(readFields(records, "SMITH.INV", 4).fields, (std::vector<std::string>{"A", "B", "C", "D"}));
}

TEST_F(RecordFileTest, ShortRecordStoresWhatItHasAndKeepsTheFileOpen) {
  records.writeRecord("SMITH.DAT", numberedFields(20));
  records.writeRecord("SMITH.HST", {"H"});
  // The file holds 20 fields and 21 are asked for: the first 20 are stored, and the last
  // destination keeps its "old".
  const ReadResult shortRead = readFields(records, "SMITH.DAT", 21);
  EXPECT_EQ(shortRead.failure, Kind::pastEndOfFile);
  std::vector<std::string> expected = numberedFields(20);
  expected.push_back("old");
  EXPECT_EQ(shortRead.fields, expected);

  // One open file blocks the whole object, so another record can be neither read nor written, and
  // the refused write must not create its file.
  EXPECT_EQ(readFields(records, "SMITH.HST", 1).failure, Kind::alreadyOpen);
  EXPECT_EQ(writeFields(records, "JONES.DAT", {"J"}), Kind::alreadyOpen);
  EXPECT_FALSE(directory.exists("JONES.DAT"));

  // The second call finds nothing open and must do no harm.
  records.closeAllFiles();
  records.closeAllFiles();
  EXPECT_EQ(readFields(records, "SMITH.HST", 1).fields, std::vector<std::string>{"H"});
}

TEST_F(RecordFileTest, EmptyOrBlankFileFailsAtTheFirstField) {
  // In the third one Ctrl-Z comes first, so the field after it is out of reach and the file counts
  // as empty.
  for (const char* bytes : {"", "   ", "\x1a\"A\""}) {
    directory.write("EMPTY.DAT", bytes);
    const ReadResult result = readFields(records, "EMPTY.DAT", 2);
    EXPECT_EQ(result.failure, Kind::pastEndOfFile);
    EXPECT_EQ(result.fields, (std::vector<std::string>{"old", "old"}));
    // The failed read leaves the file open; without this the next round would get alreadyOpen.
    records.closeAllFiles();
  }
}

// A file that no one may write or read is refused even to root, who the system would let through.
TEST_F(RecordFileTest, FailuresOfOpeningLeaveTheSlotFreeAndTheFilesAsTheyWere) {
  // In onWrite and onRead no value means that the operation is expected to succeed.
  struct Case {
    const char* title;
    std::function<void(const fs::path&)> prepare;
    std::string fileName;
    std::optional<Kind> onWrite;
    std::optional<Kind> onRead;
  };
  const auto readOnly = [](const fs::path& dir) {
    // The stream is a temporary that closes at the end of the statement, so the record is written
    // before the permissions change.
    std::ofstream(dir / "LOCKED.DAT") << "\"OLD\"\r\n";
    fs::permissions(dir / "LOCKED.DAT", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  };
  const auto unreadable = [](const fs::path& dir) {
    std::ofstream(dir / "HIDDEN.DAT") << "\"OLD\"\r\n";
    fs::permissions(dir / "HIDDEN.DAT", fs::perms::owner_write);
  };
  // A read-only record can still be read, and an unreadable one can still be replaced. A missing
  // file fails only the read, since writing creates it. The pipe has to be refused and not waited
  // on, as opening one can block until somebody opens its other end.
  const Case cases[] = {
      {"directory of that name", [](const fs::path& dir) { fs::create_directory(dir / "SMITH.DAT"); }, "smith.dat",
       Kind::accessDenied, Kind::accessDenied},
      {"read-only file", readOnly, "LOCKED.DAT", Kind::accessDenied, std::nullopt},
      {"unreadable file", unreadable, "HIDDEN.DAT", std::nullopt, Kind::accessDenied},
      {"missing file", [](const fs::path&) {}, "NOBODY.DAT", std::nullopt, Kind::fileNotFound},
      {"pipe of that name", [](const fs::path& dir) { ASSERT_EQ(::mkfifo((dir / "PIPE.DAT").c_str(), 0644), 0); },
       "PIPE.DAT", Kind::accessDenied, Kind::accessDenied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    testing::TempDirectory caseDirectory;
    c.prepare(caseDirectory.path());
    const auto before = filesIn(caseDirectory.path());
    RecordFile caseRecords(caseDirectory.path());
    const fs::path file = caseDirectory.path() / c.fileName;
    // Only a regular file is read for its old bytes: reading the pipe here would hang the test.
    const bool regular = fs::is_regular_file(file);
    const std::string oldBytes = regular ? readBytes(file) : "";

    // The read comes first on the same object, so a failed open that kept the slot would show up
    // as alreadyOpen in the write.
    EXPECT_EQ(readFields(caseRecords, c.fileName, 1).failure, c.onRead);
    EXPECT_EQ(writeFields(caseRecords, c.fileName, {"NEW"}), c.onWrite);
    // After a write that succeeds the folder may differ, so it is compared only where a failure is
    // expected.
    if (c.onWrite) {
      EXPECT_EQ(filesIn(caseDirectory.path()), before);
      if (regular) {
        EXPECT_EQ(readBytes(file), oldBytes);
      }
    }
    EXPECT_EQ(writeFields(caseRecords, "OTHER.DAT", {"X"}), std::nullopt) << "the slot is free";
  }
}

TEST_F(RecordFileTest, MissingDirectoryIsPathNotFound) {
  directory.write("PLAIN", "not a directory");
  // A folder that does not exist and a plain file in the folder's place are reported alike.
  for (const fs::path& missing : {directory.path() / "missing", directory.path() / "PLAIN"}) {
    RecordFile elsewhere(missing);
    EXPECT_EQ(writeFields(elsewhere, "SMITH.DAT", {"X"}), Kind::pathNotFound) << missing;
    EXPECT_EQ(readFields(elsewhere, "SMITH.DAT", 1).failure, Kind::pathNotFound) << missing;
  }
  // The failed write must not have made the folder.
  EXPECT_FALSE(fs::exists(directory.path() / "missing"));
}

// A write that fails part way leaves the old record byte for byte and no temporary file behind.
class FailedWriteTest : public RecordFileTest {
 protected:
  // As the program does at start-up.
  void SetUp() override { catchFileSizeSignal(); }
  // Uses a record file of its own on the given folder, so that it also works on a mounted file
  // system, and keeps the bytes for the later comparison.
  void writeOldRecord(const fs::path& where) {
    RecordFile(where).writeRecord("SMITH.DAT", oldFields);
    oldBytes = readBytes(where / "SMITH.DAT");
  }
  std::vector<std::string> oldFields = numberedFields(21);
  // 21 fields of 400 bytes make a line of 8464 with quotes, commas and line end, far more than the
  // 64 bytes the first test allows.
  std::vector<std::string> newFields = std::vector<std::string>(21, std::string(400, 'N'));
  std::string oldBytes;
};

TEST_F(FailedWriteTest, BeyondTheFileSizeLimit) {
  writeOldRecord(directory.path());
  // The limit holds for a whole process, and a lowered hard limit cannot be raised again without
  // privilege, so it is set in a child.
  testing::ForkedChild child([&](int) {
    const rlimit limit{64, 64};
    // Exit code 3 tells a limit that could not be set from 4, a write with the wrong outcome.
    // _exit runs no destructors, so the child does not remove the folder that the parent still
    // checks.
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(3);
    ::_exit(writeFields(records, "SMITH.DAT", newFields) == Kind::writeFailed ? 0 : 4);
  });
  const int status = child.status();
  // The size signal kills a process by default, so a normal exit shows that the write got an error
  // to report instead.
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(directory.read("SMITH.DAT"), oldBytes);
  EXPECT_EQ(filesIn(directory.path()), std::vector<std::string>{"SMITH.DAT"});
}

// The program keeps a write beyond the size limit from killing it, but a command it runs afterwards is
// stopped by the signal as usual.
TEST_F(FailedWriteTest, CommandsRunAfterwardsStillGetTheFileSizeSignal) {
  // The shell sets the limit for the command.
  const testing::RunResult run = testing::runToEnd(
      {.arguments = {"sh", "-c", "ulimit -f 1 && exec head -c 100000 /dev/zero > BIG"}, .folder = directory.path()});
  EXPECT_EQ(run.exitStatus, 128 + SIGXFSZ) << run.output;
}

// Needs root and a kernel that lets it mount a small tmpfs; skipped elsewhere. The file system is full
// either of data or of files (four inodes: the root, the lock file, the old record and the filler).
TEST_F(FailedWriteTest, OnAFullFileSystem) {
  struct Case {
    const char* title;
    const char* mountOptions;
    bool fillWithData;
    const char* fileName;
    Kind failure;
  };
  // Running out of data fails during the write, running out of inodes when a file is created. The
  // third case fails although SMITH.DAT exists, because its replacement needs a file of its own
  // beside the old one.
  const Case cases[] = {
      {"no room for data", "size=16k", true, "SMITH.DAT", Kind::writeFailed},
      {"no room for a new record", "size=16k,nr_inodes=4", false, "JONES.DAT", Kind::cannotCreate},
      {"no room for the replacement", "size=16k,nr_inodes=4", false, "SMITH.DAT", Kind::cannotCreate},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    testing::TempDirectory caseDirectory;
    const fs::path mountPoint = caseDirectory.path() / "small";
    fs::create_directory(mountPoint);
    if (::geteuid() != 0 || ::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, c.mountOptions) != 0) {
      GTEST_SKIP() << "cannot mount a small tmpfs here";
    }
    // Declared after caseDirectory and so destroyed before it: the file system is unmounted before
    // the folder around it is removed, also when the test leaves early.
    struct Unmount {
      const fs::path& path;
      ~Unmount() { ::umount(path.c_str()); }
    } unmount{mountPoint};

    // The old record has to be there before the space or the inodes are used up.
    writeOldRecord(mountPoint);
    {
      // Opening the filler alone takes an inode, which is all the last two cases need. With data,
      // each block is flushed so that a full file system shows at once as a failed stream and ends
      // the loop. The inner block closes the file before the write under test.
      std::ofstream filler(mountPoint / "FILLER", std::ios::binary);
      const std::string block(4096, 'f');
      while (c.fillWithData && filler.write(block.data(), block.size())) filler.flush();
    }
    RecordFile full(mountPoint);
    EXPECT_EQ(writeFields(full, c.fileName, newFields), c.failure);
    EXPECT_EQ(readBytes(mountPoint / "SMITH.DAT"), oldBytes);
    // Also shows that no part of the new record and no temporary file was left behind.
    EXPECT_EQ(filesIn(mountPoint), (std::vector<std::string>{"FILLER", "SMITH.DAT"}));
  }
}

}  // namespace
}  // namespace orx
