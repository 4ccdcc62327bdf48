// The names the subject sheet gives the record fields stay the labels of the forms that show them.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "console/AsciiCase.hpp"
#include "flow/RecordScreens.hpp"
#include "records/SubjectRecords.hpp"

namespace orx {
namespace {

// The words of a field's name, without the line number of a form's several lines.
std::vector<std::string> labelWords(std::string_view name) {
  std::vector<std::string> words;
  std::istringstream in{std::string(name)};
  for (std::string word; in >> word;) {
    if (word.find_first_not_of("0123456789") != std::string::npos) words.push_back(asciiUpperCase(word));
  }
  return words;
}

// A form's title as it stands on the form: "P E R S O N A L   H I S T O R Y".
std::string letterSpaced(std::string_view title) {
  std::string spaced;
  for (char c : title) spaced += (spaced.empty() ? "" : " ") + std::string(1, asciiUpperCase(c));
  return spaced;
}

std::string formText(const std::vector<std::string>& rows) {
  std::string text;
  for (const std::string& row : rows) text += asciiUpperCase(row) + "\n";
  return text;
}

TEST(RecordFieldNames, AreTheLabelsOfTheirForms) {
  const std::string forms[] = {formText(statisticsTemplate()), formText(historyTemplate()),
                                            formText(investigationTemplate())};
  const std::size_t fieldCounts[] = {statisticsFields().size() - 1, historyPlaces().size(), investigationPlaces().size()};
  const auto kinds = subjectRecordKinds();
  ASSERT_EQ(kinds.size(), 3u);
  for (std::size_t kind = 0; kind < kinds.size(); ++kind) {
    EXPECT_EQ(kinds[kind].fieldNames.size(), fieldCounts[kind]) << kinds[kind].form;
    EXPECT_THAT(forms[kind], ::testing::HasSubstr(letterSpaced(kinds[kind].form)));
    for (std::string_view name : kinds[kind].fieldNames) {
      for (const std::string& word : labelWords(name)) {
        EXPECT_THAT(forms[kind], ::testing::HasSubstr(word)) << name << " on the " << kinds[kind].form << " form";
      }
    }
  }
}

}  // namespace
}  // namespace orx
