/*
 * Decodes PNG or JPEG bytes in memory into four bytes a pixel, RGBA, and names some other picture
 * kinds by their first bytes. readPicture chooses the decoder by signature, and bytes that the
 * decoder refuses end in PictureError. Both decoders compare the size in the header with
 * maximumPicturePixels before the pixel buffer is allocated. libpng reports failure by return
 * value, libjpeg by callbacks and a long jump, which is why JPEG decoding is split into a function
 * that jumps and one that throws.
 */
#include "PictureFile.hpp"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <string>

#ifdef ORX_HAVE_JPEG
#include <jpeglib.h>
#endif

namespace orx {
namespace {

constexpr std::string_view pngSignature = "\x89PNG\r\n\x1A\n";
constexpr std::string_view jpegSignature = "\xFF\xD8\xFF";

// Multiplied in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and pass.
void checkSize(std::int64_t width, std::int64_t height) {
  if (width * height > maximumPicturePixels) {
    throw PictureError("picture too large: " + std::to_string(width) + "x" + std::to_string(height) +
                       " pixels, at most " + std::to_string(maximumPicturePixels / 1'000'000) + " million");
  }
}

RgbaPicture readPng(std::string_view bytes) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0) {
    throw PictureError(std::string("damaged PNG picture: ") + image.message);
  }
  try {
    checkSize(image.width, image.height);
  } catch (const PictureError&) {
    // After a successful begin the image owns decoder state, which must be released when the
    // finishing read is never reached.
    png_image_free(&image);
    throw;
  }
  // Must be set before PNG_IMAGE_SIZE, which computes the buffer size from it: 100x50 in RGBA is
  // 20000 bytes.
  image.format = PNG_FORMAT_RGBA;
  RgbaPicture picture{std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image)), static_cast<int>(image.width),
                      static_cast<int>(image.height)};
  // Releases the decoder state itself, on failure too, so no png_image_free follows. A row stride
  // of 0 means rows packed without gaps.
  if (png_image_finish_read(&image, nullptr, picture.pixels.data(), 0, nullptr) == 0) {
    throw PictureError(std::string("damaged PNG picture: ") + image.message);
  }
  return picture;
}

#ifdef ORX_HAVE_JPEG

// manager must stay the first member: libjpeg hands the callbacks a pointer to it, which they cast
// back to JpegErrors.
struct JpegErrors {
  jpeg_error_mgr manager;
  std::jmp_buf escape;
  char lastMessage[JMSG_LENGTH_MAX];
};

// libjpeg requires that error_exit does not return; its default one ends the process.
[[noreturn]] void leaveJpegDecoder(j_common_ptr decoder) {
  std::longjmp(reinterpret_cast<JpegErrors*>(decoder->err)->escape, 1);
}

// libjpeg would print its warnings (a file cut short, corrupt data) on stderr and go on with grey
// pixels; they are kept instead, and the picture is refused.
void keepJpegMessage(j_common_ptr decoder) {
  decoder->err->format_message(decoder, reinterpret_cast<JpegErrors*>(decoder->err)->lastMessage);
}

// libjpeg reports an error by a jump back here; only plain C objects live in this function, so that
// the jump skips no destructor. False with libjpeg's message on failure.
bool decodeJpeg(std::string_view bytes, RgbaPicture& picture, std::string& message) {
  jpeg_decompress_struct decoder{};
  JpegErrors errors{};
  // Fills in the default handlers, so the two replacements must be set after it.
  decoder.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = leaveJpegDecoder;
  errors.manager.output_message = keepJpegMessage;
  // 0 on the first pass, 1 when leaveJpegDecoder jumps back. decoder starts zeroed, so destroying
  // it works even if its creation failed.
  if (setjmp(errors.escape) != 0) {
    keepJpegMessage(reinterpret_cast<j_common_ptr>(&decoder));
    message = errors.lastMessage;
    jpeg_destroy_decompress(&decoder);
    return false;
  }
  jpeg_create_decompress(&decoder);
  jpeg_mem_src(&decoder, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  jpeg_read_header(&decoder, TRUE);
  // Too large a picture returns true with its size but no pixels; checkSize in readJpeg then
  // throws, outside the reach of the jump.
  if (static_cast<std::int64_t>(decoder.image_width) * decoder.image_height > maximumPicturePixels) {
    picture.width = static_cast<int>(decoder.image_width), picture.height = static_cast<int>(decoder.image_height);
    jpeg_destroy_decompress(&decoder);
    return true;
  }
  // After jpeg_read_header, which sets a default, and before decompression starts. The fourth byte
  // of each pixel is filled in as opaque.
  decoder.out_color_space = JCS_EXT_RGBA;
  jpeg_start_decompress(&decoder);
  picture.width = static_cast<int>(decoder.output_width), picture.height = static_cast<int>(decoder.output_height);
  picture.pixels.resize(static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height) * 4);
  // libjpeg advances output_scanline as it delivers rows, so each row's address is worked out
  // afresh.
  while (decoder.output_scanline < decoder.output_height) {
    JSAMPROW row = picture.pixels.data() + static_cast<std::size_t>(decoder.output_scanline) * picture.width * 4;
    jpeg_read_scanlines(&decoder, &row, 1);
  }
  jpeg_finish_decompress(&decoder);
  // Counted after the finish, so that warnings raised at the end of the file are included.
  const bool whole = errors.manager.num_warnings == 0;
  if (!whole) message = errors.lastMessage;
  jpeg_destroy_decompress(&decoder);
  return whole;
}

RgbaPicture readJpeg(std::string_view bytes) {
  RgbaPicture picture;
  std::string message;
  if (!decodeJpeg(bytes, picture, message)) throw PictureError("damaged JPEG picture: " + message);
  checkSize(picture.width, picture.height);
  return picture;
}

#else

// isPictureFile accepts JPEG in this build too, so the user gets this reason and the file is not
// taken for text.
RgbaPicture readJpeg(std::string_view) {
  throw PictureError("JPEG pictures cannot be read: orxscr was built without libjpeg (libjpeg-dev)");
}

#endif

}  // namespace

bool isPictureFile(std::string_view fileBytes) {
  return fileBytes.starts_with(pngSignature) || fileBytes.starts_with(jpegSignature);
}

std::string_view otherPictureKind(std::string_view fileBytes) {
  using namespace std::string_view_literals;
  // The bytes at `offset`, fewer or none where the file ends before.
  const auto bytesAt = [fileBytes](std::size_t offset, std::size_t count) {
    // substr throws when the offset lies past the end; an empty view simply matches none of the
    // marks.
    return offset < fileBytes.size() ? fileBytes.substr(offset, count) : std::string_view();
  };
  if (fileBytes.starts_with("GIF87a") || fileBytes.starts_with("GIF89a")) return "GIF";
  // Without the sv suffix the literal would end at its first NUL and compare as empty.
  if (fileBytes.starts_with("BM") && bytesAt(6, 4) == "\0\0\0\0"sv) return "BMP";  // text has no NUL
  if (fileBytes.starts_with("RIFF") && bytesAt(8, 4) == "WEBP") return "WebP";
  if (fileBytes.starts_with("II*\0"sv) || fileBytes.starts_with("MM\0*"sv)) return "TIFF";
  // Films in MP4 also have "ftyp" here, so the brand after it decides.
  if (bytesAt(4, 4) == "ftyp") {
    const std::string_view brand = bytesAt(8, 4);
    if (brand == "heic" || brand == "heix" || brand == "mif1" || brand == "avif") return "HEIF";
  }
  return "";
}

RgbaPicture readPicture(std::string_view fileBytes) {
  if (fileBytes.starts_with(pngSignature)) return readPng(fileBytes);
  if (fileBytes.starts_with(jpegSignature)) return readJpeg(fileBytes);
  throw PictureError("not a PNG or JPEG picture");
}

}  // namespace orx
