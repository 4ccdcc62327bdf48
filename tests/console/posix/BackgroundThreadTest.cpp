/*
 * Compares signal masks: the helper thread records its own, and the starting thread's is read
 * before and after. The join comes before any comparison, so the helper has finished writing its
 * mask by then.
 */
#include "console/posix/BackgroundThread.hpp"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <utility>

namespace orx {
namespace {

sigset_t maskOfThisThread() {
  sigset_t mask;
  // A null new mask changes nothing; the call only reads the current one.
  pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  return mask;
}

// The signals from outside reach the flow's thread only; a fault stays with the thread that made it.
TEST(BackgroundThreadTest, TakesNoSignalFromOutsideAndLeavesTheStartersMaskAsItWas) {
  const sigset_t before = maskOfThisThread();
  sigset_t helperMask;
  startBackgroundThread([&helperMask] { helperMask = maskOfThisThread(); }).join();
  const sigset_t after = maskOfThisThread();
  const std::pair<int, bool> blockedInHelper[] = {{SIGTERM, true}, {SIGHUP, true},   {SIGINT, true},
                                                  {SIGQUIT, true}, {SIGWINCH, true}, {SIGTSTP, true},
                                                  {SIGSEGV, false}, {SIGABRT, false}};
  for (const auto& [signalNumber, blocked] : blockedInHelper) {
    EXPECT_EQ(sigismember(&helperMask, signalNumber) == 1, blocked) << "signal " << signalNumber;
    // Compared with the mask from before, not with an empty one, as the test process may have
    // started with signals blocked.
    EXPECT_EQ(sigismember(&after, signalNumber), sigismember(&before, signalNumber)) << "signal " << signalNumber;
  }
}

}  // namespace
}  // namespace orx
