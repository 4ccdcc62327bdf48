#pragma once

#include <string>

#include "ConcurrentSessions.hpp"
#include "support/TempDirectory.hpp"

namespace orx::testing {

// A data directory with an empty title image and the records of subject DOE.
struct SubjectDataDirectory : TempDirectory {
  SubjectDataDirectory() {
    write("USR.SCR", emptyTitleImage());
    write("DOE.DAT", recordLine({"DOE", "JOHN Q", "01/02/50", "JD", "7", "A", "12 ELM ST", "SPRINGFIELD", "IL",
                                 "62701", "555-1234", "NONE", "IND", "LOW", "HET", "CLERK", "X", "", "3", "2",
                                 "NO ARRESTS"}));
    write("DOE.HST", recordLine({"ARMY 1968-72", "SGT", "HONORABLE", "MILL", "FOREMAN", "1972-80", "MARRIED",
                                 "1970", "TWO", "NONE", "NONE", "NONE", "CHESS", "BOWLS", "KNOWN"}));
  }
};

}  // namespace orx::testing
