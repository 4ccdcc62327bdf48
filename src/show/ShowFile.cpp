/*
 * Turns the TOML bytes of a show file into settings and screen texts, and writes the built-in
 * values out as such a file. Parsing checks [settings] entry by entry and flattens [texts] into a
 * map of dotted keys; only when the whole document is read are the agency's names put into the
 * texts and the widths checked. A fault goes to TomlOrigin::fail with the place it stands at, and
 * the code after such a call relies on its not returning. Unknown names are answered with the
 * nearest known one.
 */
#include "show/ShowFile.hpp"

#include <algorithm>
#include <charconv>
#include <map>
#include <optional>

#include "show/TomlFile.hpp"

namespace orx {

namespace {

constexpr std::string_view settingsTable = "settings";
constexpr std::string_view textsTable = "texts";
constexpr std::string_view agencyKey = "agency";
constexpr std::string_view agencyShortKey = "agency-short";

// The steps from one text to another: insertions, deletions and changes of one character.
std::size_t editDistance(std::string_view from, std::string_view to) {
  // One row of the distance table is enough: before step i, row[j] is the distance from the first
  // i - 1 characters of `from` to the first j of `to`. From "ab" to "b" the row goes 0 1, then 1
  // 1, then 2 1, so the distance is 1.
  std::vector<std::size_t> row(to.size() + 1);
  for (std::size_t j = 0; j <= to.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= from.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= to.size(); ++j) {
      // Saved before it is overwritten, because the next column needs the previous row's value as
      // its diagonal.
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (from[i - 1] == to[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[to.size()];
}

// `known` must not be empty, since the result of min_element is dereferenced. Of several equally
// near names the first in the list wins.
std::string nearestOf(std::string_view name, const std::vector<std::string>& known) {
  return *std::min_element(known.begin(), known.end(), [name](const std::string& a, const std::string& b) {
    return editDistance(name, a) < editDistance(name, b);
  });
}

// The two agency keys are added by hand because they are no screen texts of their own: they fill
// the placeholders in the texts of textKeys().
std::vector<std::string> textKeyNames() {
  std::vector<std::string> names{std::string(agencyKey), std::string(agencyShortKey)};
  for (const TextKey& key : textKeys()) names.emplace_back(key.key);
  return names;
}

// The tables that keys of [texts] open: "banner", "warning"...
std::vector<std::string> textTableNames() {
  std::vector<std::string> names;
  for (const TextKey& key : textKeys()) {
    // Cut at the last dot, so "warning.title" gives "warning"; the search below lists a table once
    // however many keys it holds.
    const std::string table(key.key.substr(0, key.key.rfind('.')));
    if (std::find(names.begin(), names.end(), table) == names.end()) names.push_back(table);
  }
  return names;
}

std::vector<std::string> settingNames() {
  std::vector<std::string> names;
  for (const ShowSettingEntry& entry : showSettingEntries()) names.push_back(entry.name);
  return names;
}

// A text value given in the file: its text and where it stands.
struct GivenText {
  // Still as the file gives it; the code page 437 check waits until readTexts.
  std::string utf8;
  // The place of the value, not of its key, so errors about width or characters point at the text
  // itself.
  toml::source_region where;
};

// The reference points into the parsed document, so it is good only while that lives; collectTexts
// copies the text at once.
const std::string& textOf(const TomlOrigin& origin, const toml::node& node, const std::string& key) {
  const auto* text = node.as_string();
  if (text == nullptr) origin.fail(node.source(), "texts." + key + " must be a text in quotes");
  return text->get();
}

// The keys of [texts], with dotted keys and sub-tables ([texts.warning]) alike as "warning.title".
void collectTexts(const TomlOrigin& origin, const toml::table& table, const std::string& prefix,
                  std::map<std::string, GivenText>& given) {
  // Built on the first call and kept, so the recursive calls share one list.
  static const std::vector<std::string> known = textKeyNames();
  for (const auto& [name, node] : table) {
    const std::string key = prefix + std::string(name.str());
    if (const toml::table* inner = node.as_table()) {
      // The added dot makes whole name parts match: "warn" does not open "warning.title", but
      // "warning" does.
      const bool opens = std::any_of(known.begin(), known.end(),
                                     [&](const std::string& candidate) { return candidate.starts_with(key + "."); });
      if (!opens) {
        static const std::vector<std::string> tables = textTableNames();
        origin.fail(name.source(), "unknown table texts." + printableText(key) + " (the nearest known table is texts." +
                                       nearestOf(key, tables) + ")");
      }
      // The prefix grows by one part with each level, so `title` inside [texts.warning] is looked
      // up as "warning.title".
      collectTexts(origin, *inner, key + ".", given);
      continue;
    }
    if (std::find(known.begin(), known.end(), key) == known.end()) {
      origin.fail(name.source(),
                  "unknown key texts." + printableText(key) + " (the nearest known key is " + nearestOf(key, known) + ")");
    }
    given[key] = {textOf(origin, node, key), node.source()};
  }
}

// Numbers become text so that a setting reads the same whether it was written with quotes or
// without. Booleans, dates and other kinds fall through to the error.
std::string settingText(const TomlOrigin& origin, const toml::node& node, const std::string& name) {
  if (const auto* text = node.as_string()) return text->get();
  if (const auto* integer = node.as_integer()) return std::to_string(integer->get());
  if (const auto* real = node.as_floating_point()) {
    char digits[32];
    // Gives the shortest digits that read back as the same number, with a point whatever the
    // locale: 0.60 becomes "0.6" and 2.0 becomes "2". The longest such form of a double fits the
    // buffer.
    const auto end = std::to_chars(digits, digits + sizeof digits, real->get()).ptr;
    return std::string(digits, end);
  }
  origin.fail(node.source(), "settings." + name + " must be a text or a number");
}

std::vector<std::string> repeatableSettingNames() {
  std::vector<std::string> names;
  for (const ShowSettingEntry& entry : showSettingEntries()) {
    if (entry.kind == ShowSettingKind::repeatable) names.push_back(entry.name);
  }
  return names;
}

std::string joinedNames(const std::vector<std::string>& names) {
  std::string joined;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // One name stands alone, two give "a and b", three give "a, b and c".
    joined += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
  }
  return joined;
}

// Gives one entry for each value, with its place in the file for later messages. The checks run
// from the name to the kind to the value, so an unknown name is reported before anything about its
// value.
std::vector<ShowSetting> readSettings(const TomlOrigin& origin, const toml::table& table) {
  static const std::vector<std::string> known = settingNames();
  std::vector<ShowSetting> settings;
  for (const auto& [key, node] : table) {
    const std::string name(key.str());
    const std::optional<ShowSettingKind> kind = showSettingKind(name);
    if (!kind) {
      origin.fail(key.source(), "unknown setting settings." + printableText(name) + " (the nearest known setting is " +
                                    nearestOf(name, known) + ")");
    }
    // Known but refused here, so the message can say where the option belongs instead of calling
    // it unknown.
    if (*kind == ShowSettingKind::commandLineOnly) {
      origin.fail(key.source(), "settings." + name + ": --" + name + " is given on the command line only");
    }
    if (*kind == ShowSettingKind::flag) {
      // Only a TOML boolean counts: "true" in quotes or 1 is refused.
      const auto* on = node.as_boolean();
      if (on == nullptr) origin.fail(node.source(), "settings." + name + " must be true or false");
      settings.push_back({name, on->get(), origin.at(node.source())});
      continue;
    }
    const toml::array* values = node.as_array();
    // A single value is good for a repeatable setting too and gives one entry. A table also comes
    // this way and is refused by settingText.
    if (values == nullptr) {
      settings.push_back({name, settingText(origin, node, name), origin.at(node.source())});
      continue;
    }
    if (*kind != ShowSettingKind::repeatable) {
      static const std::vector<std::string> repeatable = repeatableSettingNames();
      origin.fail(node.source(), "settings." + name + " must be a text or a number (it is given once; only " +
                                     joinedNames(repeatable) + " may be an array)");
    }
    // Each value as if the option were given again, with the line it stands on.
    for (const toml::node& value : *values) {
      // Caught before settingText so that the message speaks of arrays. An empty array runs this
      // loop zero times and adds no setting.
      if (value.is_array() || value.is_table()) {
        origin.fail(value.source(), "settings." + name + " must be a text or an array of texts");
      }
      settings.push_back({name, settingText(origin, value, name), origin.at(value.source())});
    }
  }
  return settings;
}

// The agency's name of one form, checked: 1 character or more, each with a code page 437 form.
std::string agencyName(const TomlOrigin& origin, const std::map<std::string, GivenText>& given, std::string_view key,
                       const std::string& builtIn) {
  // A missing key means the built-in name, while a key given as empty text is an error, not a way
  // back to the built-in.
  const auto found = given.find(std::string(key));
  if (found == given.end()) return builtIn;
  if (found->second.utf8.empty()) origin.fail(found->second.where, "texts." + std::string(key) + " must not be empty");
  return cp437Text(origin, found->second.where, "texts." + std::string(key), found->second.utf8);
}

// Fills in every screen text, given or built in, so an empty map yields the built-in screens. The
// agency's names are settled first because any text may hold their placeholders.
ScreenTexts readTexts(const TomlOrigin& origin, const std::map<std::string, GivenText>& given) {
  const Agency builtInAgency;
  const Agency agency{agencyName(origin, given, agencyKey, builtInAgency.name),
                      agencyName(origin, given, agencyShortKey, builtInAgency.shortName)};
  ScreenTexts texts;
  for (const TextKey& key : textKeys()) {
    const auto found = given.find(std::string(key.key));
    const std::string raw =
        found == given.end() ? std::string(key.builtIn) : cp437Text(origin, found->second.where, "texts." + std::string(key.key), found->second.utf8);
    std::string text = withAgency(raw, agency);
    // Measured after the names are filled in, since a placeholder and the name it stands for
    // differ in length. A width equal to the budget still fits.
    const int width = shownWidth(text);
    if (width > key.budget) {
      const std::string over = std::to_string(width) + " characters, over its budget of " + std::to_string(key.budget) +
                               " (" + std::string(key.place) + ")";
      if (found != given.end()) origin.fail(found->second.where, "texts." + std::string(key.key) + " is " + over);
      // A built-in text grown too long by a name of the agency that the file gives.
      const bool byShortName = raw.find("{AGENCY-SHORT}") != std::string::npos && given.contains(std::string(agencyShortKey));
      const std::string_view cause = byShortName ? agencyShortKey : agencyKey;
      // at() throws when the file gives no such name, so the built-in texts must fit their budgets
      // with the built-in names.
      origin.fail(given.at(std::string(cause)).where,
                  "texts." + std::string(cause) + " makes texts." + std::string(key.key) + " " + over);
    }
    // key.text is a pointer to a member of ScreenTexts, so the key table alone decides which
    // member each text lands in.
    texts.*key.text = std::move(text);
  }
  return texts;
}

// A text as a TOML basic string.
std::string tomlString(std::string_view text) {
  std::string result = "\"";
  for (const char c : text) {
    // A text say "hi" comes out as "say \"hi\"". Only quotes and backslashes are escaped, so the
    // text must hold no line breaks or other control characters.
    if (c == '"' || c == '\\') result.push_back('\\');
    result.push_back(c);
  }
  return result + "\"";
}

// A built-in setting as TOML: a number when it is one.
std::string settingValue(std::string_view text) {
  // Digits only: 30 is written bare, while 1.5 or -1 goes in quotes, which settingText reads just
  // as well.
  const bool number = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  return number ? std::string(text) : tomlString(text);
}

// What --help says of an option: the text of its lines after the names ("  --tempo FACTOR   run the
// tone clock..."), continuation lines included. Empty for an option the help leaves out.
std::string helpOf(std::string_view option) {
  const std::string help = usageText();
  std::string said;
  bool inOption = false;
  std::size_t column = 0;
  for (std::size_t start = 0; start < help.size();) {
    // The last line may lack a line break; then the end is the help's size and the next start lies
    // past it, which ends the loop.
    const std::size_t end = std::min(help.find('\n', start), help.size());
    const std::string_view line(help.data() + start, end - start);
    start = end + 1;
    const std::size_t names = line.find_first_not_of(' ');
    if (names == 2 && line[2] == '-') {
      // The names end at the first double space. For "  --tempo FACTOR   run the" the head is 16
      // characters long and the text starts in column 19, where continuation lines must start too.
      const std::string_view head = line.substr(0, line.find("  ", 2));
      const std::size_t at = head.find(option);
      const std::size_t after = at + option.size();
      // The name must end here, or "--look" would also match the line of "--look-option".
      inOption = at != std::string_view::npos && (after == head.size() || head[after] == ' ' || head[after] == ',');
      // The text starts on the names' line, or on the next when the names fill it.
      column = line.find_first_not_of(' ', head.size());
      if (inOption && column != std::string_view::npos) said = line.substr(column);
    } else if (inOption && names != std::string_view::npos && names > 2 &&
               (names == column || column == std::string_view::npos)) {
      // When the names filled their line, the first text line sets the column that the following
      // ones must keep.
      column = names;
      said += (said.empty() ? "" : " ") + std::string(line.substr(names));
    } else {
      inOption = false;
    }
  }
  return said;
}

}  // namespace

// Both tables may be missing: the settings are then empty and the texts built in. A plain key
// called settings or texts is refused like an unknown name, as it is no table.
Show parseShow(std::string_view bytes, std::string_view fileName) {
  const TomlOrigin origin(fileName);
  const toml::table document = parseTomlDocument(origin, bytes, fileName);
  Show show;
  std::map<std::string, GivenText> given;
  for (const auto& [name, node] : document) {
    const toml::table* table = node.as_table();
    if (name.str() == settingsTable && table != nullptr) {
      show.settings = readSettings(origin, *table);
    } else if (name.str() == textsTable && table != nullptr) {
      collectTexts(origin, *table, "", given);
    } else {
      origin.fail(name.source(), "unknown table or key " + printableText(name.str()) +
                                     " (a show file holds the tables [settings] and [texts])");
    }
  }
  // Left until the loop is done, because an agency name can change the width of any text.
  show.texts = readTexts(origin, given);
  return show;
}

Show readShowFile(const std::filesystem::path& path) {
  return parseShow(readTomlFileBytes(path, "show file"), path.string());
}

// Entries with a built-in value are written live and the others as comments, so an unset setting
// stays unset when the file is read back.
std::string builtInShowFile() {
  std::string file =
      "# The show file of orxterm: orxterm.toml in the data folder (or --show FILE).\n"
      "# This one holds every setting and text with its built-in value: change what your show needs\n"
      "# and delete the rest.\n"
      "\n"
      "# Any option of orxterm --help by its long name; true or false for an option without a value.\n"
      "# An option that may be given more than once takes an array of its values, in their order:\n"
      "# look-option = [\"scanlines=0.6\", \"bloom=0.3\"]; the command line's come after them.\n"
      "# The environment (ORXTERM_*) and the command line win over these.\n"
      "[" + std::string(settingsTable) + "]\n";
  for (const ShowSettingEntry& entry : showSettingEntries()) {
    if (const std::string help = helpOf("--" + entry.name); !help.empty()) file += "\n# " + help + "\n";
    if (entry.builtIn.empty() && entry.kind == ShowSettingKind::repeatable) {
      file += "# " + entry.name + " = []  (not set; one value, or an array of them in their order)\n";
    } else if (entry.builtIn.empty()) {
      file += "# " + entry.name + " = \"\"  (not set)\n";
    } else {
      // A flag is written bare because readSettings refuses a quoted one.
      file += entry.name + " = " + (entry.kind == ShowSettingKind::flag ? std::string(entry.builtIn)
                                                                         : settingValue(entry.builtIn)) + "\n";
    }
  }
  file +=
      "\n"
      "# The fixed texts of the screens, in UTF-8, shown in code page 437. Each must fit its budget\n"
      "# of cells; a centred text stays centred. {AGENCY} is the agency's name in capitals,\n"
      "# {A G E N C Y} spaced out, {Agency} capitalised, {AGENCY-SHORT} the short name.\n"
      "[" + std::string(textsTable) + "]\n" +
      std::string(agencyKey) + " = " + tomlString(Agency{}.name) + "\n" + std::string(agencyShortKey) + " = " +
      tomlString(Agency{}.shortName) + "\n";
  // Dotted keys keep every text under the one [texts] header, and collectTexts sees them as
  // sub-tables. Placeholders are written unfilled, so a changed agency name still reaches these
  // texts.
  for (const TextKey& key : textKeys()) {
    file += "\n# " + std::string(key.place) + "; budget " + std::to_string(key.budget) + "\n" + std::string(key.key) +
            " = " + tomlString(key.builtIn) + "\n";
  }
  return file;
}

}  // namespace orx
