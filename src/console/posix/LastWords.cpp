/*
 * Carries a signal number out of a signal handler to a thread that can run ordinary code, over two
 * pipes. sayLastWords writes the number as one byte and polls the second pipe; the constructor's
 * thread reads it, calls say_ and answers with a byte. The handler finds the pipes through two
 * atomics, which hold -1 when no LastWords is in force.
 */
#include "console/posix/LastWords.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>

#include "console/posix/BackgroundThread.hpp"

namespace orx {

namespace {

// The one LastWords in force: where the handler writes the signal, and where it waits for the end.
std::atomic<int> signalPipe{-1};
std::atomic<int> donePipe{-1};

// Shares the pipe with the signal numbers without a clash, as sayLastWords never sends 0.
constexpr unsigned char stopThread = 0;

}  // namespace

LastWords::LastWords(std::function<void(int)> say) : say_(std::move(say)) {
  int signals[2];
  int done[2];
  if (pipe2(signals, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "cannot make a pipe");
  if (pipe2(done, O_CLOEXEC) != 0) {
    // Kept first, because close() may change errno.
    const int error = errno;
    ::close(signals[0]);
    ::close(signals[1]);
    throw std::system_error(error, std::generic_category(), "cannot make a pipe");
  }
  signalRead_ = signals[0];
  signalWrite_ = signals[1];
  doneRead_ = done[0];
  doneWrite_ = done[1];
  thread_ = startBackgroundThread([this] {
    for (;;) {
      unsigned char signalNumber = stopThread;
      const ssize_t got = ::read(signalRead_, &signalNumber, 1);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0 || signalNumber == stopThread) return;
      say_(signalNumber);
      const char said = 1;
      [[maybe_unused]] const auto written = ::write(doneWrite_, &said, 1);
    }
  });
  // Published once the thread runs, signalPipe last: sayLastWords loads it first, so seeing it set
  // means donePipe is set too.
  donePipe = doneRead_;
  signalPipe = signalWrite_;
}

LastWords::~LastWords() {
  signalPipe = -1;
  donePipe = -1;
  // Ends the thread's blocking read; the join then waits for a say_ still running before the
  // descriptors close.
  [[maybe_unused]] const auto written = ::write(signalWrite_, &stopThread, 1);
  thread_.join();
  for (const int descriptor : {signalRead_, signalWrite_, doneRead_, doneWrite_}) ::close(descriptor);
}

void sayLastWords(int signalNumber) {
  const int signals = signalPipe.load();
  const int done = donePipe.load();
  if (signals < 0 || done < 0 || signalNumber <= 0 || signalNumber > 255) return;
  const auto number = static_cast<unsigned char>(signalNumber);
  if (::write(signals, &number, 1) != 1) return;
  pollfd said{done, POLLIN, 0};
  if (::poll(&said, 1, LastWords::longestWaitMilliseconds) > 0) {
    char byte;
    [[maybe_unused]] const auto got = ::read(done, &byte, 1);
  }
}

}  // namespace orx
