/*
 * Turns a take file's bytes into a list of answers in code page 437. readTakeFile fetches the
 * bytes and hands them to parseTake, which finds the answers array and has answerAt check and
 * convert its entries in order. A fault throws and ends the reading, so a partial list never comes
 * back.
 */
#include "show/TakeFile.hpp"

#include "flow/Settings.hpp"
#include "show/TomlFile.hpp"

namespace orx {

namespace {

constexpr std::string_view answersKey = "answers";
// A line entry takes up to 255 characters.
constexpr std::size_t longestAnswer = 255;

// The keys type the characters 32 to 254 of code page 437: of those a text can hold, all but 255.
constexpr char noBreakSpace = '\xFF';

// Conversion comes before the length check, so a character of two UTF-8 bytes counts once towards
// the 255. `number` counts from 1, for the messages.
std::string answerAt(const TomlOrigin& origin, const toml::node& node, std::size_t number) {
  const std::string name = "answer " + std::to_string(number);
  const auto* text = node.as_string();
  if (text == nullptr) origin.fail(node.source(), name + " must be a text in quotes");
  std::string answer = cp437Text(origin, node.source(), name, text->get());
  if (answer.find(noBreakSpace) != std::string::npos) {
    origin.fail(node.source(), name + " holds the no-break space U+00A0, which no key types");
  }
  if (answer.size() > longestAnswer) {
    origin.fail(node.source(), name + " is " + std::to_string(answer.size()) +
                                   " characters, more than the 255 of a line entry");
  }
  return answer;
}

}  // namespace

std::vector<std::string> parseTake(std::string_view bytes, std::string_view fileName) {
  const TomlOrigin origin(fileName);
  const toml::table document = parseTomlDocument(origin, bytes, fileName);
  // Points into `document`, which must stay alive until the answers are copied out. TOML refuses a
  // repeated key, so the loop sets it at most once.
  const toml::node* answers = nullptr;
  for (const auto& [name, node] : document) {
    if (name.str() != answersKey) {
      origin.fail(name.source(), "unknown key " + printableText(name.str()) + " (a take file holds answers = [...])");
    }
    answers = &node;
  }
  if (answers == nullptr) {
    origin.fail(document.source(), "no answers: a take file holds answers = [\"...\", ...], the answers in order");
  }
  const toml::array* list = answers->as_array();
  if (list == nullptr) origin.fail(answers->source(), "answers must be an array of texts in quotes");
  // An empty array passes and gives an empty take.
  std::vector<std::string> take;
  for (std::size_t i = 0; i < list->size(); ++i) take.push_back(answerAt(origin, *list->get(i), i + 1));
  return take;
}

std::vector<std::string> readTakeFile(const std::filesystem::path& path) {
  return parseTake(readTomlFileBytes(path, "take file"), path.string());
}

}  // namespace orx
