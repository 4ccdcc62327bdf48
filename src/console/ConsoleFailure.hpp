#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>

namespace orx {

// A console operation that cannot be carried out. The flow's error trap catches it.
class ConsoleFailure : public std::runtime_error {
 public:
  enum class Kind { illegalFunctionCall, outOfMemory };

  explicit ConsoleFailure(Kind kind)
      : std::runtime_error(kind == Kind::illegalFunctionCall ? "Illegal function call" : "Out of memory"),
        kind_(kind) {}

  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

// How many bytes a screen image file that is too short holds, and how many it would need: the
// header's own, or the header and the data bytes it announces.
struct ScreenImageShortfall {
  std::size_t found = 0;
  std::size_t needed = 0;
  bool withinHeader = false;
};

// The screen image file could not be loaded.
class ScreenImageFailure : public std::runtime_error {
 public:
  enum class Kind { imageNotFound, imageUnreadable, imageTooShort };

  ScreenImageFailure(Kind kind, std::string fileName, ScreenImageShortfall shortfall = {})
      : std::runtime_error(describe(kind) + ": " + fileName),
        kind_(kind),
        fileName_(std::move(fileName)),
        shortfall_(shortfall) {}
  // A file that could not be looked at or read, with the system's reason ("Permission denied").
  ScreenImageFailure(Kind kind, std::string fileName, std::string reason)
      : std::runtime_error(describe(kind) + ": " + fileName),
        kind_(kind),
        fileName_(std::move(fileName)),
        reason_(std::move(reason)) {}

  Kind kind() const { return kind_; }
  // The name as it was looked up (in capitals).
  const std::string& fileName() const { return fileName_; }
  // What failed without the file's name, for a caller that names the file itself; a short file says
  // by how much ("image too short: 9 bytes, the header asks for 4007").
  std::string problem() const {
    if (kind_ != Kind::imageTooShort) return describe(kind_);
    return describe(kind_) + ": " + std::to_string(shortfall_.found) + " bytes, " +
           (shortfall_.withinHeader ? "a header takes " : "the header asks for ") +
           std::to_string(shortfall_.needed);
  }
  // The system's reason, where the system gave one; empty otherwise.
  const std::string& reason() const { return reason_; }

 private:
  static std::string describe(Kind kind) {
    switch (kind) {
      case Kind::imageNotFound: return "image not found";
      case Kind::imageUnreadable: return "image unreadable";
      case Kind::imageTooShort: return "image too short";
    }
    return "image failure";
  }

  Kind kind_;
  std::string fileName_;
  ScreenImageShortfall shortfall_;
  std::string reason_;
};

// The failure's kind as events and reports name it: "image-too-short".
inline const char* screenImageFailureName(ScreenImageFailure::Kind kind) {
  switch (kind) {
    case ScreenImageFailure::Kind::imageNotFound: return "image-not-found";
    case ScreenImageFailure::Kind::imageUnreadable: return "image-unreadable";
    case ScreenImageFailure::Kind::imageTooShort: return "image-too-short";
  }
  return "image-failure";
}

// Thrown by Console::endProgram: not a failure, the end of the run. The driver catches it and the
// process ends with exit status 0. `hangUp`: the display went away (a window closed).
struct ProgramEnded {
  bool hangUp = false;
};

}  // namespace orx
