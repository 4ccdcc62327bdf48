#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orx {

// The name a record file is stored under: letters a to z turned into capitals, nothing else changed.
// Nothing when the name breaks the naming rules: the base name before the dot has 1 to 8 characters,
// no dot, no control character, none of " * + , : ; < = > ? [ ] |, no \ or /; the extension after the
// dot has 1 to 3 characters under the same rules.
std::optional<std::string> formRecordFileName(std::string_view fileName);

}  // namespace orx
