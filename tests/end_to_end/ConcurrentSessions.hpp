#pragma once

// Many sessions filling in records in one data folder at once: the subjects each session types in
// input mode, the key script of its pass, and the check of what the folder holds afterwards.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "PtySession.hpp"

namespace orx::testing {

// One subject as a session types it in input mode. Every value names the session, the subject and
// the field, so a record holding values of two sessions shows.
struct SubjectEntry {
  std::string lastName;
  std::vector<std::string> statistics;     // the 22 entries of the form, the last name first, the SSN third
  std::vector<std::string> history;        // the 15 lines
  std::vector<std::string> investigation;  // the 8 fields
};

// A record file's bytes: the fields quoted, separated by commas, ended by CR LF.
std::string recordLine(const std::vector<std::string>& fields);

// What the .DAT file holds of the statistics entries: all but the SSN.
std::vector<std::string> statisticsRecord(const SubjectEntry& subject);

// Session `session`'s subjects: `ownCount` of its own (names no other session uses) and
// `sharedCount` that every session writes, the shared ones at a different turn in each session.
std::vector<SubjectEntry> subjectsOfSession(int session, int ownCount, int sharedCount);

// The title image that the sessions start with: the header of an empty screen image.
std::string emptyTitleImage();

// Types the input-mode code at the warning screen, then fills in every subject's three forms and ends
// the run. Empty when it got through, else what it waited for in vain and the screen then.
std::string runInputModePass(PtySession& session, const std::vector<SubjectEntry>& subjects,
                             std::chrono::milliseconds screenTimeout);

// What the folder holds after every session has ended.
struct FolderTally {
  int writes = 0;  // the record files that the sessions wrote, counting each write
  int lost = 0;    // own records not as their session typed them, shared ones not one session's whole write
  std::vector<std::string> problems;
};

// Reads every record back with RecordFile and compares it byte for byte: each own record must be its
// session's values, each shared record file one session's whole write; nothing else may be left in the
// folder but the title image and the lock file.
FolderTally tallyFolder(const std::filesystem::path& folder, const std::vector<std::vector<SubjectEntry>>& sessions);

// Sessions started one after another, then driven through their passes all at once, one thread each.
struct ConcurrentRun {
  std::vector<std::vector<SubjectEntry>> subjects;  // by session
  std::vector<std::unique_ptr<PtySession>> sessions;
  std::vector<std::string> failures;  // by session, empty when its pass got through
  std::chrono::duration<double> elapsed{};  // from the first start to the last end
};
ConcurrentRun runConcurrentPasses(int sessionCount, int ownCount, int sharedCount,
                                  const std::function<PtyLaunch(int session)>& launchOf,
                                  std::chrono::milliseconds screenTimeout);

// Prints the figures of a run and records them as properties of the running test.
void reportFigures(std::string_view title, const ConcurrentRun& run, const FolderTally& tally);

}  // namespace orx::testing
