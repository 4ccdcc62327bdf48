/*
 * Turns a PSF font file into 256 glyphs of 8 pixels across, ordered by code page 437 code. The
 * file is read whole and decompressed, its first bytes choose the PSF1 or PSF2 reader, and that
 * reader walks header, glyph data and optional Unicode table in file order with one shared cursor.
 * The result is a StoredFont whose glyph rows still point into the file's bytes, so these must
 * stay alive until glyphsInCodeOrder has copied the rows out. Problems found on the way end in
 * FontFile::fail, which throws a FontError starting with the path.
 */
#include "console/window/PsfFont.hpp"

#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <string_view>

#include "console/posix/Cp437.hpp"

namespace orx {
namespace {

constexpr int glyphWidth = 8;
constexpr int minimumHeight = 8;
constexpr int maximumHeight = 32;
constexpr std::size_t codeCount = 256;
constexpr std::size_t missingCodesListed = 4;

// The file's name on each complaint.
class FontFile {
 public:
  explicit FontFile(const std::filesystem::path& path) : path_(path) {}

  [[noreturn]] void fail(std::string_view problem) const {
    throw FontError(path_.string() + ": " + std::string(problem));
  }

  // The whole file, decompressed when it is gzip-compressed (gzread passes other files through).
  std::string read() const {
    gzFile file = gzopen(path_.c_str(), "rb");
    // gzopen can also fail for lack of memory without setting errno, so an errno of 0 is reported
    // as ENOMEM.
    if (file == nullptr) fail(std::string("cannot read: ") + std::strerror(errno != 0 ? errno : ENOMEM));
    std::string bytes;
    char buffer[65536];
    for (;;) {
      const int got = gzread(file, buffer, sizeof buffer);
      if (got < 0) {
        int zlibError = Z_OK;
        const char* message = gzerror(file, &zlibError);
        // On Z_ERRNO the reason lies in errno, otherwise in zlib's own message. The text is copied
        // before gzclose, which frees that message and may change errno.
        const std::string problem = zlibError == Z_ERRNO ? std::strerror(errno) : message;
        gzclose(file);
        fail("cannot read: " + problem);
      }
      if (got == 0) break;
      bytes.append(buffer, static_cast<std::size_t>(got));
    }
    // A gzip stream that ends early reads as its data so far, then as the end with this error.
    int zlibError = Z_OK;
    gzerror(file, &zlibError);
    // Closed before the check, because fail throws and nothing else would release the handle.
    gzclose(file);
    if (zlibError == Z_BUF_ERROR) fail("truncated compressed data");
    return bytes;
  }

 private:
  // Only a reference: the path given to the constructor must outlive this object.
  const std::filesystem::path& path_;
};

// A cursor over the file's bytes that names the part being read when the file ends inside it.
class ByteReader {
 public:
  ByteReader(const FontFile& file, std::string_view bytes) : file_(file), bytes_(bytes) {}

  // The count is compared with what is left rather than added to at_, so a huge count from a
  // header cannot wrap around. This relies on at_ never passing the end, which skipTo also keeps.
  // The returned view points into the caller's bytes.
  std::string_view take(std::size_t count, std::string_view part) {
    if (count > bytes_.size() - at_) file_.fail("truncated " + std::string(part));
    const std::string_view taken = bytes_.substr(at_, count);
    at_ += count;
    return taken;
  }
  std::uint8_t byte(std::string_view part) { return static_cast<std::uint8_t>(take(1, part)[0]); }
  // Low byte first. The casts to unsigned bytes keep a char of 0x80 or more from being
  // sign-extended into the high bits.
  std::uint16_t word16(std::string_view part) {
    const std::string_view b = take(2, part);
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(b[0]) | static_cast<std::uint8_t>(b[1]) << 8);
  }
  std::uint32_t word32(std::string_view part) {
    const std::string_view b = take(4, part);
    std::uint32_t word = 0;
    // Starts at the last byte, the most significant: 10 02 00 00 (hex) gives 0x0210.
    for (int i = 3; i >= 0; --i) word = word << 8 | static_cast<std::uint8_t>(b[static_cast<std::size_t>(i)]);
    return word;
  }
  // The offset counts from the start of the file, not from the cursor.
  void skipTo(std::size_t offset, std::string_view part) {
    if (offset > bytes_.size()) file_.fail("truncated " + std::string(part));
    at_ = offset;
  }

 private:
  const FontFile& file_;
  std::string_view bytes_;
  std::size_t at_ = 0;
};

constexpr std::string_view psf1Magic("\x36\x04", 2);
constexpr std::string_view psf2Magic("\x72\xB5\x4A\x86", 4);
constexpr std::uint8_t psf1Has512Glyphs = 0x01;
// Either bit announces a table.
constexpr std::uint8_t psf1HasTable = 0x02 | 0x04;
constexpr std::uint16_t psf1SequenceStart = 0xFFFE;
constexpr std::uint16_t psf1EntryEnd = 0xFFFF;
constexpr std::uint32_t psf2HasTable = 0x01;
constexpr std::uint8_t psf2SequenceStart = 0xFE;
constexpr std::uint8_t psf2EntryEnd = 0xFF;
constexpr std::string_view tablePart = "Unicode table";

// The font as stored: its glyphs in file order and, when it has a table, the glyph of each character.
struct StoredFont {
  int height = 0;
  std::string_view glyphRows;
  std::optional<std::map<char32_t, std::size_t>> glyphOfCharacter;

  // emplace keeps the first entry, so a character listed for several glyphs stays with the
  // earliest. The map must have been created before.
  void addCharacter(char32_t character, std::size_t glyph) { glyphOfCharacter->emplace(character, glyph); }
};

// Runs before the height is used to size the glyph data or converted to int, and guarantees that
// later divisions by it are not by zero.
void checkHeight(const FontFile& file, std::uint32_t height) {
  if (height < minimumHeight || height > maximumHeight) {
    file.fail("glyphs are " + std::to_string(height) + " pixels high; the window draws 8 to 32");
  }
}

StoredFont readPsf1(const FontFile& file, ByteReader& reader) {
  reader.take(psf1Magic.size(), "header");
  const std::uint8_t mode = reader.byte("header");
  const std::uint8_t height = reader.byte("header");
  checkHeight(file, height);
  const std::size_t glyphCount = (mode & psf1Has512Glyphs) != 0 ? 512 : 256;
  // One byte holds a row of 8 pixels, so a glyph takes as many bytes as it is high: 512 glyphs of
  // 16 rows are 8192 bytes.
  StoredFont font{height, reader.take(glyphCount * height, "glyph data"), std::nullopt};
  if ((mode & psf1HasTable) == 0) return font;
  font.glyphOfCharacter.emplace();
  for (std::size_t glyph = 0; glyph < glyphCount; ++glyph) {
    bool inSequences = false;
    for (std::uint16_t entry = reader.word16(tablePart); entry != psf1EntryEnd; entry = reader.word16(tablePart)) {
      // From the first sequence marker to the end of the entry, values belong to combinations of
      // characters. They are read to keep the cursor in step but not stored, since the lookup is
      // by single character.
      if (entry == psf1SequenceStart) inSequences = true;
      if (!inSequences) font.addCharacter(entry, glyph);
    }
  }
  return font;
}

// One UTF-8 character of a PSF2 table entry whose lead byte is `lead`.
char32_t readUtf8(const FontFile& file, ByteReader& reader, std::uint8_t lead) {
  int continuationBytes = 0;
  char32_t character = 0;
  if (lead < 0x80) return lead;
  if ((lead & 0xE0) == 0xC0) {
    continuationBytes = 1;
    character = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    continuationBytes = 2;
    character = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    continuationBytes = 3;
    character = lead & 0x07;
  } else {
    file.fail("Unicode table is not UTF-8");
  }
  // Each further byte adds 6 bits: E2 96 88 starts as 2, becomes 0x96 and ends as 0x2588.
  for (int i = 0; i < continuationBytes; ++i) {
    const std::uint8_t next = reader.byte(tablePart);
    if ((next & 0xC0) != 0x80) file.fail("Unicode table is not UTF-8");
    character = character << 6 | (next & 0x3F);
  }
  return character;
}

StoredFont readPsf2(const FontFile& file, ByteReader& reader) {
  reader.take(psf2Magic.size(), "header");
  reader.word32("header");  // version: every version so far has this layout
  const std::uint32_t headerSize = reader.word32("header");
  const std::uint32_t flags = reader.word32("header");
  const std::uint32_t glyphCount = reader.word32("header");
  const std::uint32_t glyphSize = reader.word32("header");
  const std::uint32_t height = reader.word32("header");
  const std::uint32_t width = reader.word32("header");
  if (width > glyphWidth) file.fail("too wide: glyphs are " + std::to_string(width) + " pixels wide; the window draws 8");
  if (width < glyphWidth) file.fail("too narrow: glyphs are " + std::to_string(width) + " pixels wide; the window draws 8");
  checkHeight(file, height);
  // With a width of exactly 8 a row is one byte, so the size in bytes must equal the height.
  if (glyphSize != height) {
    file.fail("glyph size " + std::to_string(glyphSize) + " does not fit glyphs of 8 x " + std::to_string(height));
  }
  // The header gives its own length, so any fields beyond those read above are passed over.
  reader.skipTo(headerSize, "header");
  // Widened before multiplying, so that the product is not cut to 32 bits where std::size_t is
  // larger.
  StoredFont font{static_cast<int>(height), reader.take(std::size_t{glyphCount} * glyphSize, "glyph data"),
                  std::nullopt};
  if ((flags & psf2HasTable) == 0) return font;
  font.glyphOfCharacter.emplace();
  for (std::size_t glyph = 0; glyph < glyphCount; ++glyph) {
    bool inSequences = false;
    // The markers 0xFE and 0xFF never occur in UTF-8, so testing the byte where a character would
    // start tells them apart from text.
    for (std::uint8_t lead = reader.byte(tablePart); lead != psf2EntryEnd; lead = reader.byte(tablePart)) {
      if (lead == psf2SequenceStart) {
        inSequences = true;
        continue;
      }
      // Decoded even inside a sequence, to move the cursor past the whole character.
      const char32_t character = readUtf8(file, reader, lead);
      if (!inSequences) font.addCharacter(character, glyph);
    }
  }
  return font;
}

std::string hexCode(std::size_t code) {
  static constexpr char digits[] = "0123456789ABCDEF";
  // Two digits suffice for codes up to 255: 219 splits into 13 and 11 and gives 0xDB.
  return std::string{'0', 'x', digits[code >> 4], digits[code & 15]};
}

// The stored glyph that shows each code page 437 code: through the table's Unicode characters, or
// by position in a font without a table.
std::vector<std::uint8_t> glyphsInCodeOrder(const FontFile& file, const StoredFont& font) {
  const auto height = static_cast<std::size_t>(font.height);
  const std::size_t storedGlyphs = font.glyphRows.size() / height;
  std::vector<std::uint8_t> rows(codeCount * height, 0);
  std::vector<std::size_t> missing;
  for (std::size_t code = 0; code < codeCount; ++code) {
    std::optional<std::size_t> glyph;
    if (!font.glyphOfCharacter) {
      // Glyphs past the first 256 are ignored here; a font with fewer leaves the remaining codes
      // missing.
      if (code < storedGlyphs) glyph = code;
    } else if (code == 0) {
      continue;  // U+0000 is no character a font draws: code 0 stays blank
    } else {
      const auto& table = *font.glyphOfCharacter;
      auto found = table.find(cp437ToUnicode(static_cast<std::uint8_t>(code)));
      if (found == table.end() && code == 0xFF) found = table.find(U' ');  // no-break space looks like space
      if (found != table.end()) glyph = found->second;
    }
    if (!glyph) {
      missing.push_back(code);
      continue;
    }
    // Code 65 at height 16 is written at byte 1040, wherever its glyph was stored.
    std::memcpy(rows.data() + code * height, font.glyphRows.data() + *glyph * height, height);
  }
  if (!missing.empty()) {
    std::string list;
    // Gaps are collected first so that one error names them together: with six missing, four are
    // listed, then "and 2 more".
    for (std::size_t i = 0; i < missing.size() && i < missingCodesListed; ++i) {
      list += (i == 0 ? "" : ", ") + hexCode(missing[i]);
    }
    if (missing.size() > missingCodesListed) list += " and " + std::to_string(missing.size() - missingCodesListed) + " more";
    file.fail("no glyph for code page 437 code" + std::string(missing.size() == 1 ? " " : "s ") + list);
  }
  return rows;
}

}  // namespace

PsfFont PsfFont::load(const std::filesystem::path& path) {
  const FontFile file(path);
  // Holds the bytes that reader and font only view, so it must live until the return below has
  // built its own copy.
  const std::string bytes = file.read();
  ByteReader reader(file, bytes);
  StoredFont font;
  if (bytes.starts_with(psf2Magic)) {
    font = readPsf2(file, reader);
  } else if (bytes.starts_with(psf1Magic)) {
    font = readPsf1(file, reader);
  } else {
    file.fail("not a PSF font file");
  }
  return PsfFont(font.height, glyphsInCodeOrder(file, font));
}

std::filesystem::path defaultFontFile() { return "/usr/share/consolefonts/default8x16.psf.gz"; }

}  // namespace orx
