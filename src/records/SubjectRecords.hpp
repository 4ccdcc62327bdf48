#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace orx {

// One of the three files a subject can have, named <LAST NAME>.<extension>, with the names of its
// fields in file order, after their labels on the form that shows them.
struct SubjectRecordKind {
  std::string_view form;
  std::string_view extension;
  std::span<const std::string_view> fieldNames;
};

// The Personal Statistics (DAT, 21 fields), the Personal History (HST, 15) and the Investigative
// File (INV, 8), in the order the forms come.
std::span<const SubjectRecordKind> subjectRecordKinds();
inline constexpr std::size_t statisticsKind = 0;
inline constexpr std::size_t historyKind = 1;

// The alarm record shares the statistics' extension but is no subject's.
inline constexpr std::string_view alarmRecordFileName = "ALARM.DAT";

}  // namespace orx
