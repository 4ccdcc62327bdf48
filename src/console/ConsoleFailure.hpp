#pragma once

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

// The screen image file could not be loaded.
class ScreenImageFailure : public std::runtime_error {
 public:
  enum class Kind { imageNotFound, imageUnreadable, imageTooShort };

  // `cause` says what is wrong for the operator ("1000 bytes; a screen image needs 4007").
  ScreenImageFailure(Kind kind, std::string fileName, std::string cause = {})
      : std::runtime_error(describe(kind) + ": " + fileName),
        kind_(kind),
        fileName_(std::move(fileName)),
        cause_(cause.empty() ? describe(kind) : std::move(cause)) {}

  Kind kind() const { return kind_; }
  // The name as it was looked up (in capitals).
  const std::string& fileName() const { return fileName_; }
  const std::string& cause() const { return cause_; }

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
  std::string cause_;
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
