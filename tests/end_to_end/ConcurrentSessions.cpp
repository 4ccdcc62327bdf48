/*
 * Drives many program sessions through input mode at once and then judges the data folder they
 * shared. subjectsOfSession builds values that carry their session's letter, runInputModePass
 * types them as prompts appear, and runConcurrentPasses gives each session a thread. The run keeps
 * the subjects it typed, and tallyFolder takes these as the expected contents, so it belongs after
 * the sessions have ended. A shared record may hold any one session's write, but never a blend of
 * two.
 */
#include "ConcurrentSessions.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <thread>

#include "records/RecordFile.hpp"
#include "records/RecordLock.hpp"

namespace orx::testing {

namespace {

// Values such as "C2H15": session C, its subject 2, history line 15.
std::vector<std::string> numberedValues(char session, int subject, char kind, int count) {
  std::vector<std::string> values;
  for (int i = 1; i <= count; ++i) values.push_back(std::string{session} + std::to_string(subject) + kind + std::to_string(i));
  return values;
}

// Session 2 with subject 1 gets the letter C and values such as "C1H1" to "C1H15".
SubjectEntry subjectEntry(std::string lastName, int session, int subject) {
  const char letter = static_cast<char>('A' + session);
  SubjectEntry entry{std::move(lastName), numberedValues(letter, subject, 'S', 22),
                     numberedValues(letter, subject, 'H', 15), numberedValues(letter, subject, 'I', 8)};
  // The first entry typed must equal lastName, from which tallyFolder builds the file names. It is
  // read from the entry because the parameter has already been moved from.
  entry.statistics.front() = entry.lastName;
  return entry;
}

std::string entries(const std::vector<std::string>& values) {
  std::string keys;
  for (const std::string& value : values) keys += value + "\r";
  return keys;
}

// Binary mode keeps CR LF as stored; a file that cannot be opened gives an empty string.
std::string fileBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The fields of a record file as RecordFile reads them, or none when the read fails.
std::optional<std::vector<std::string>> readBack(RecordFile& records, const std::string& fileName, std::size_t count) {
  // Sized before the addresses are taken, since growing the vector later would leave the pointers
  // dangling.
  std::vector<std::string> fields(count);
  std::vector<std::string*> destinations;
  for (std::string& field : fields) destinations.push_back(&field);
  try {
    records.readRecord(fileName, destinations);
  } catch (const RecordFileFailure&) {
    // tallyFolder goes on using the same RecordFile for the next name, so nothing may stay open
    // after a failed read.
    records.closeAllFiles();
    return std::nullopt;
  }
  return fields;
}

struct RecordKind {
  const char* extension;
  std::vector<std::string> (*fields)(const SubjectEntry&);
};

// One row for each file written per subject; tallyFolder counts a write for every row.
const RecordKind recordKinds[] = {
    {".DAT", statisticsRecord},
    {".HST", [](const SubjectEntry& subject) { return subject.history; }},
    {".INV", [](const SubjectEntry& subject) { return subject.investigation; }},
};

}  // namespace

std::string recordLine(const std::vector<std::string>& fields) {
  std::string line;
  // An empty line marks the first field, which gets no comma: a and b become "a","b". Quotes
  // inside a field are not escaped.
  for (const std::string& field : fields) line += (line.empty() ? "\"" : ",\"") + field + "\"";
  return line + "\r\n";
}

// Needs at least three entries; the 22 typed ones leave 21 fields.
std::vector<std::string> statisticsRecord(const SubjectEntry& subject) {
  std::vector<std::string> fields = subject.statistics;
  fields.erase(fields.begin() + 2);
  return fields;
}

// Own and shared subjects alternate while both last. Session 1 with three of each gives OWNB1,
// SHARED2, OWNB2, SHARED3, OWNB3, SHARED1, numbered 1 to 6. A sharedCount of 0 never reaches the
// modulo.
std::vector<SubjectEntry> subjectsOfSession(int session, int ownCount, int sharedCount) {
  std::vector<SubjectEntry> subjects;
  const char letter = static_cast<char>('A' + session);
  for (int i = 0; i < std::max(ownCount, sharedCount); ++i) {
    const int number = static_cast<int>(subjects.size()) + 1;
    if (i < ownCount) subjects.push_back(subjectEntry("OWN" + std::string{letter} + std::to_string(i + 1), session, number));
    if (i < sharedCount) {
      const int shared = (session + i) % sharedCount + 1;
      subjects.push_back(subjectEntry("SHARED" + std::to_string(shared), session, static_cast<int>(subjects.size()) + 1));
    }
  }
  return subjects;
}

// The explicit length is needed because the bytes contain zeros, at which a plain C string would
// end.
std::string emptyTitleImage() { return std::string("\xFD\x00\xB8\x00\x00\x00\x00", 7); }

std::string runInputModePass(PtySession& session, const std::vector<SubjectEntry>& subjects,
                             std::chrono::milliseconds screenTimeout) {
  std::string missed;
  const auto answer = [&](std::string_view text, std::string_view keys) {
    // After the first miss the remaining steps do nothing, so the report keeps the screen of that
    // moment and no further timeouts are waited out.
    if (!missed.empty()) return;
    if (!session.waitForText(text, screenTimeout)) {
      missed = "never shown: " + std::string(text) + "\n" + session.screenText();
      return;
    }
    session.write(keys);
  };
  answer("ENTER YOUR ACCESS CODE:", "KOBRA\r");
  answer("(P)ersonal Data OR (A)Larm Data?", "P\r");
  for (std::size_t i = 0; i < subjects.size(); ++i) {
    const SubjectEntry& subject = subjects[i];
    answer("P E R S O N A L   S T A T I S T I C S", entries(subject.statistics));
    answer("P E R S O N A L   H I S T O R Y", entries(subject.history));
    answer("WOULD YOU LIKE TO CREATE AN INVESTIGATIVE FILE (Y/N)?", "Y");
    answer("I N V E S T I G A T I V E   F I L E", entries(subject.investigation));
    answer("WOULD YOU LIKE TO INPUT ANOTHER RECORD (Y/N)?", i + 1 < subjects.size() ? "Y\r" : "N\r");
  }
  if (!missed.empty()) return missed;
  const std::optional<int> status = session.waitForExit(screenTimeout);
  // An empty status, when no exit was seen in time, also differs from 0 and is reported here.
  if (status != 0) return "the run did not end with status 0\n" + session.screenText();
  return {};
}

FolderTally tallyFolder(const std::filesystem::path& folder, const std::vector<std::vector<SubjectEntry>>& sessions) {
  FolderTally tally;
  RecordFile records(folder);
  // Every session's values of each record file, by name; a name with one writer is an own record.
  std::map<std::string, std::vector<std::vector<std::string>>> written;
  for (const auto& subjects : sessions) {
    for (const SubjectEntry& subject : subjects) {
      for (const RecordKind& kind : recordKinds) {
        // Writers of one name add up in its list: a SHARED1.DAT typed by eight sessions has eight
        // acceptable versions.
        written[subject.lastName + kind.extension].push_back(kind.fields(subject));
        ++tally.writes;
      }
    }
  }
  std::set<std::string> expectedFiles = {"USR.SCR", std::string(recordLockFileName)};
  for (const auto& [fileName, writes] : written) {
    expectedFiles.insert(fileName);
    // The extension fixes the number of fields, so the first write's size holds for all writes of
    // that name.
    const auto fields = readBack(records, fileName, writes.front().size());
    // The fields must equal one complete write, and the raw bytes must match too, which shows
    // stray bytes or different quoting that parsing alone could let through. A failed read counts
    // as lost.
    const bool whole = fields && std::find(writes.begin(), writes.end(), *fields) != writes.end() &&
                       fileBytes(folder / fileName) == recordLine(*fields);
    if (!whole) {
      ++tally.lost;
      tally.problems.push_back(fileName + " is no session's whole write: " + fileBytes(folder / fileName));
    }
  }
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    // A leftover is listed as a problem but does not raise the lost count.
    if (!expectedFiles.contains(name)) tally.problems.push_back("left in the folder: " + name);
  }
  return tally;
}

ConcurrentRun runConcurrentPasses(int sessionCount, int ownCount, int sharedCount,
                                  const std::function<PtyLaunch(int session)>& launchOf,
                                  std::chrono::milliseconds screenTimeout) {
  ConcurrentRun run;
  // Sized before the threads start, so each can store its result in its own element without a
  // lock.
  run.failures.resize(static_cast<std::size_t>(sessionCount));
  const auto start = std::chrono::steady_clock::now();
  // Started from this thread alone, so that no fork happens while another thread is half way through one.
  for (int session = 0; session < sessionCount; ++session) {
    run.subjects.push_back(subjectsOfSession(session, ownCount, sharedCount));
    run.sessions.push_back(std::make_unique<PtySession>(launchOf(session)));
  }
  std::vector<std::thread> drivers;
  for (std::size_t session = 0; session < run.sessions.size(); ++session) {
    // The index is captured by value because the loop moves on; run is captured by reference and
    // outlives the threads, which are joined below.
    drivers.emplace_back([&run, session, screenTimeout] {
      run.failures[session] = runInputModePass(*run.sessions[session], run.subjects[session], screenTimeout);
    });
  }
  // Joining comes before the time is taken and run is returned, so all results are in by then.
  for (std::thread& driver : drivers) driver.join();
  run.elapsed = std::chrono::steady_clock::now() - start;
  return run;
}

void reportFigures(std::string_view title, const ConcurrentRun& run, const FolderTally& tally) {
  // The elapsed time prints as fractional seconds, while the property holds whole milliseconds:
  // 2.5 s is recorded as 2500.
  std::cout << title << ": " << run.sessions.size() << " sessions, " << tally.writes << " writes, "
            << run.elapsed.count() << " s, lost: " << tally.lost << "\n";
  ::testing::Test::RecordProperty("sessions", static_cast<int>(run.sessions.size()));
  ::testing::Test::RecordProperty("writes", tally.writes);
  ::testing::Test::RecordProperty("milliseconds",
                                  static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(run.elapsed).count()));
  ::testing::Test::RecordProperty("lost", tally.lost);
}

}  // namespace orx::testing
