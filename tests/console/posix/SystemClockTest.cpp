/*
 * Runs the system clock and date on the real machine, so the checks are bounds and ranges instead
 * of exact values.
 */
#include "console/posix/SystemClock.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "console/posix/SystemDate.hpp"

namespace orx {
namespace {

using namespace std::chrono_literals;

TEST(SystemClockTest, SleepsToAnAbsoluteDeadlineAndNotBefore) {
  SystemClock clock;
  const Nanoseconds deadline = clock.now() + 20ms;
  clock.sleepUntil(deadline);
  // No upper bound: a loaded machine may wake the sleeper late, but never early.
  EXPECT_GE(clock.now(), deadline);
}

TEST(SystemClockTest, ADeadlineInThePastReturnsAtOnce) {
  SystemClock clock;
  const Nanoseconds before = clock.now();
  // Were the distance taken without its sign, this would sleep a full second and break the bound
  // below.
  clock.sleepUntil(before - 1s);
  clock.sleepUntil(Nanoseconds(0));
  EXPECT_LT(clock.now() - before, 1s);  // generous: only a real sleep of a second would fail it
}

TEST(SystemDateTest, GivesAPlausibleCalendarDate) {
  const CalendarDate today = SystemDate().today();
  // A year counted from 1900, as in std::tm, fails here: 2024 would read 124.
  EXPECT_GE(today.year, 2020);
  EXPECT_GE(today.month, 1);
  EXPECT_LE(today.month, 12);
  EXPECT_GE(today.day, 1);
  EXPECT_LE(today.day, 31);
}

}  // namespace
}  // namespace orx
