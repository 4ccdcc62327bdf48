/*
 * Gives the local calendar date, or a default CalendarDate if conversion fails; tm_year counts
 * from 1900, tm_mon from 0.
 */
#include "console/posix/SystemDate.hpp"

#include <ctime>

namespace orx {

CalendarDate SystemDate::today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (::localtime_r(&now, &local) == nullptr) return CalendarDate{};
  return CalendarDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

}  // namespace orx
