// Any bytes as a CSV sheet: either subjects or a SheetError, never a crash; the subjects read make
// a sheet that reads back as the same subjects, and a row of CSV written reads back as its fields.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "tools/orxrec/Csv.hpp"
#include "tools/orxrec/SubjectSheet.hpp"

namespace {

bool sameSubjects(const std::vector<orx::Subject>& a, const std::vector<orx::Subject>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].fileName != b[i].fileName || a[i].records != b[i].records) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    for (const orx::CsvRow& row : orx::readCsv(bytes)) {
      const std::vector<orx::CsvRow> again = orx::readCsv(orx::csvRow(row.fields));
      if (again.size() != 1 || again.front().fields != row.fields) std::abort();
    }
  } catch (const orx::CsvError&) {
  }
  try {
    const std::vector<orx::Subject> subjects = orx::subjectsOfSheet(bytes);
    if (!sameSubjects(orx::subjectsOfSheet(orx::sheetOfSubjects(subjects)), subjects)) std::abort();
  } catch (const orx::SheetError&) {
  }
  return 0;
}
