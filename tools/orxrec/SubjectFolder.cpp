/*
 * Carries subjects between a folder of record files and the form that a sheet is made from.
 * Reading picks the files by name, groups them by base name under a shared lock, and adds a note
 * for a file that the sheet can't give back exactly. Writing takes the exclusive lock, stages
 * every record first and commits them only when all are staged, adding an empty history where a
 * subject's statistics would have none. Both throw a RecordFileFailure when the lock is busy,
 * before any record is read or staged.
 */
#include "SubjectFolder.hpp"

#include <pthread.h>

#include <algorithm>
#include <optional>
#include <set>
#include <csignal>
#include <tuple>
#include <system_error>

#include "console/posix/FileHelpers.hpp"
#include "records/FieldReader.hpp"
#include "records/RecordFile.hpp"
#include "records/RecordFileName.hpp"
#include "records/RecordLock.hpp"
#include "records/SubjectRecords.hpp"

namespace orx {

namespace {

using Kind = RecordFileFailure::Kind;
using Operation = RecordFileFailure::Operation;

// The kind of a subject's record file and its base name, or none for any other file.
struct RecordFileOfSubject {
  // An index into subjectRecordKinds(), which is also the index into a subject's records.
  std::size_t kind;
  std::string base;
};

std::optional<RecordFileOfSubject> subjectFileOfName(const std::string& name) {
  // A name counts only if formRecordFileName gives it back unchanged; one that it would alter or
  // refuse is passed over, as is the alarm file.
  if (name == alarmRecordFileName || formRecordFileName(name) != name) return std::nullopt;
  const std::size_t dot = name.rfind('.');
  const auto kinds = subjectRecordKinds();
  for (std::size_t kind = 0; kind < kinds.size(); ++kind) {
    if (name.substr(dot + 1) == kinds[kind].extension) return RecordFileOfSubject{kind, name.substr(0, dot)};
  }
  return std::nullopt;
}

std::string readBytes(const std::filesystem::path& file, const std::string& name) {
  try {
    return readFile(file);
  } catch (const std::system_error& failure) {
    const int error = failure.code().value();
    throw RecordFileFailure(error == ENOENT ? Kind::fileNotFound : error == EIO ? Kind::deviceError : Kind::accessDenied,
                            Operation::read, name);
  }
}

// The fields orxterm reads from the bytes, at most `count`; fewer when the file ends before.
std::vector<std::string> fieldsOf(std::string_view bytes, std::size_t count) {
  MemoryByteSource source(bytes);
  FieldReader reader(source);
  std::vector<std::string> fields;
  // Stops at the count even if bytes are left; noteOf finds such a rest when it compares the whole
  // file.
  while (fields.size() < count) {
    std::optional<std::string> field = reader.readField();
    if (!field) break;
    fields.push_back(std::move(*field));
  }
  return fields;
}

bool allEmpty(const std::vector<std::string>& fields) {
  return std::all_of(fields.begin(), fields.end(), [](const std::string& field) { return field.empty(); });
}

// What keeps a sheet from giving the file back byte for byte, or nothing.
std::string noteOf(const std::string& name, std::string_view bytes, const std::vector<std::string>& fields,
                   std::size_t count) {
  // The first reason that applies is the one given, so the order matters. A file without any field
  // counts as all empty and gets this note, not the one about 0 of its fields.
  if (allEmpty(fields)) {
    return name + " holds no text: the sheet leaves it out, since a row fills a form only with text";
  }
  if (fields.size() < count) {
    return name + " holds " + std::to_string(fields.size()) + " of its " + std::to_string(count) +
           " fields: the sheet has the others empty";
  }
  for (std::size_t field = 0; field < fields.size(); ++field) {
    const RecordText back = recordTextOfSheet(sheetText(fields[field]));
    if (!back.problem.empty()) {
      return name + " field " + std::to_string(field + 1) + " holds " + back.problem +
             ": import refuses the sheet until it is mended";
    }
  }
  // Writing the fields anew and comparing bytes catches what the fields alone can't show, such as
  // text after the last one.
  if (recordLine(fields) != bytes) {
    return name + " is not the one record line that orxterm writes: the sheet holds the fields orxterm reads from it";
  }
  return "";
}

// Holds back the signals that end a program (Ctrl+C, a hang-up, kill) while it lives: an end between
// the first record written and the last renamed would leave some records new, some old and the rest
// as temporary files beside them. A signal that came meanwhile acts once it is let go.
class HeldBackEndSignals {
 public:
  HeldBackEndSignals() {
    sigset_t endSignals;
    sigemptyset(&endSignals);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&endSignals, signal);
    pthread_sigmask(SIG_BLOCK, &endSignals, &before_);
  }
  // Puts back the mask from before instead of unblocking the four signals, so one that the caller
  // had blocked already stays blocked.
  ~HeldBackEndSignals() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  HeldBackEndSignals(const HeldBackEndSignals&) = delete;
  HeldBackEndSignals& operator=(const HeldBackEndSignals&) = delete;

 private:
  sigset_t before_{};
};

}  // namespace

FolderSubjects readSubjects(const std::filesystem::path& folder, std::chrono::milliseconds lockTimeout) {
  std::vector<std::pair<std::string, RecordFileOfSubject>> files;
  for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (const auto file = subjectFileOfName(name); file && entry.is_regular_file()) files.emplace_back(name, *file);
  }
  // A directory is listed in no fixed order. Sorting by base name puts a subject's files side by
  // side, so that below it is enough to compare with the last subject added.
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
    return std::tie(a.second.base, a.second.kind) < std::tie(b.second.base, b.second.kind);
  });

  const RecordLock lock(folder, RecordLock::Mode::shared, lockTimeout);
  if (lock.busy()) throw RecordFileFailure(Kind::busy, Operation::read, std::string(recordLockFileName));
  FolderSubjects read;
  for (const auto& [name, file] : files) {
    const std::size_t count = subjectRecordKinds()[file.kind].fieldNames.size();
    const std::string bytes = readBytes(folder / name, name);
    std::vector<std::string> fields = fieldsOf(bytes, count);
    // The note comes before the skip, so that a file left out for being empty is still reported.
    if (std::string note = noteOf(name, bytes, fields, count); !note.empty()) read.notes.push_back(std::move(note));
    if (allEmpty(fields)) continue;
    if (read.subjects.empty() || read.subjects.back().fileName != file.base) {
      read.subjects.push_back({file.base, std::vector<std::optional<std::vector<std::string>>>(subjectRecordKinds().size())});
    }
    // Fills a short record up with empty fields. This must follow noteOf, which needs the number
    // of fields really read.
    fields.resize(count);
    read.subjects.back().records[file.kind] = std::move(fields);
  }
  return read;
}

std::vector<std::string> writeSubjects(const std::filesystem::path& folder, std::span<const Subject> subjects,
                                       std::chrono::milliseconds lockTimeout) {
  const RecordLock lock(folder, RecordLock::Mode::exclusive, lockTimeout);
  if (lock.busy()) throw RecordFileFailure(Kind::busy, Operation::write, std::string(recordLockFileName));
  // Declared after the lock and before the staged records, so on any way out, an exception
  // included, the staged records are destroyed first, then the signals let go, then the lock
  // object destroyed.
  const HeldBackEndSignals heldBack;
  std::vector<StagedRecord> staged;
  std::set<std::string> written;
  for (const Subject& subject : subjects) {
    for (std::size_t kind = 0; kind < subject.records.size(); ++kind) {
      if (!subject.records[kind]) continue;
      const std::string name = subject.fileName + "." + std::string(subjectRecordKinds()[kind].extension);
      staged.emplace_back(folder, name, *subject.records[kind]);
      written.insert(name);
    }
  }
  // orxterm reads a subject's history together with its statistics, under the stored last name, and
  // shows a subject without one as having no file at all.
  std::vector<std::string> emptyHistories;
  const std::size_t historyFieldCount = subjectRecordKinds()[historyKind].fieldNames.size();
  for (const Subject& subject : subjects) {
    if (!subject.records[statisticsKind]) continue;
    const std::optional<std::string> history =
        formRecordFileName(subject.records[statisticsKind]->front() + "." + std::string(subjectRecordKinds()[historyKind].extension));
    std::error_code error;
    // A history staged in this call is not yet in the folder under its own name, so the set has to
    // be asked as well. It also keeps two subjects with the same last name from staging the same
    // empty history twice.
    if (!history || written.contains(*history) || std::filesystem::exists(folder / *history, error)) continue;
    staged.emplace_back(folder, *history, std::vector<std::string>(historyFieldCount));
    written.insert(*history);
    emptyHistories.push_back(*history);
  }
  // Nothing is committed until every record is staged, so an exception while staging leaves before
  // the first commit.
  for (StagedRecord& record : staged) record.commit();
  return emptyHistories;
}

}  // namespace orx
