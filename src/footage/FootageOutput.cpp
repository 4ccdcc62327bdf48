#include "footage/FootageOutput.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

#include "console/posix/FileHelpers.hpp"
#include "console/posix/SquareWave.hpp"
#include "console/window/PngFile.hpp"

extern char** environ;

namespace orx {

namespace {

bool endsWith(const std::string& text, std::string_view end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

class PngSequence : public FootageOutput {
 public:
  explicit PngSequence(std::string pattern) : pattern_(std::move(pattern)) {}
  void addFrame(const Picture& frame, bool repeatsLast) override {
    std::vector<char> name(pattern_.size() + 32);
    std::snprintf(name.data(), name.size(), pattern_.c_str(), ++count_);
    if (!repeatsLast || png_.empty()) png_ = pngFileBytes(frame);
    // Plain writes: a sequence is made again as a whole, not kept file by file through a crash.
    const int file = ::open(name.data(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    const bool written = file >= 0 && writeAll(file, png_);
    if (file >= 0 && ::close(file) != 0) throw FootageError(std::string("cannot write ") + name.data());
    if (!written) throw FootageError(std::string("cannot write ") + name.data());
  }
  void finish() override {}

 private:
  std::string pattern_;
  int count_ = 0;
  std::string png_;  // the last frame's file
};

// Where the ffmpeg program is, on PATH.
std::optional<std::filesystem::path> ffmpegProgram() {
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= folders.size()) {
    const std::size_t end = std::min(folders.find(':', start), folders.size());
    const std::filesystem::path candidate = std::filesystem::path(folders.substr(start, end - start)) / "ffmpeg";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return std::nullopt;
}

// The RGB frames in YUV as HD video holds them: BT.709, limited range, and said so in the file.
const std::vector<std::string> hdVideoColours = {"-vf", "scale=out_color_matrix=bt709:out_range=tv",
                                                 "-colorspace", "bt709", "-color_primaries", "bt709",
                                                 "-color_trc", "bt709", "-color_range", "tv"};

// The encoder's words for each format: the video (and the sound, where the format has it).
std::vector<std::string> encoderArguments(FootageFormat format) {
  std::vector<std::string> words;
  switch (format) {
    case FootageFormat::mkv:
      return {"-c:v", "ffv1", "-level", "3", "-pix_fmt", "bgr0", "-c:a", "flac"};
    case FootageFormat::mov:
      words = hdVideoColours;
      words.insert(words.end(), {"-c:v", "prores_ks", "-profile:v", "4444", "-pix_fmt", "yuv444p10le", "-c:a",
                                 "pcm_s16le"});
      return words;
    case FootageFormat::mp4:
      words = hdVideoColours;
      words.insert(words.end(), {"-c:v", "libx264", "-crf", "16", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a",
                                 "192k", "-movflags", "+faststart"});
      return words;
    case FootageFormat::animatedPng:
      return {"-f", "apng", "-plays", "0"};
    case FootageFormat::gif:
      return {"-filter_complex", "split[a][b];[a]palettegen=stats_mode=single[p];[b][p]paletteuse=new=1", "-loop",
              "0"};
    case FootageFormat::pngSequence:
      break;
  }
  return {};
}

// A descriptor moved above the ones the child is given (3 and 4), close-on-exec.
int movedHigh(int descriptor) {
  const int moved = fcntl(descriptor, F_DUPFD_CLOEXEC, 10);
  close(descriptor);
  return moved;
}

class FfmpegFootage : public FootageOutput {
 public:
  FfmpegFootage(const std::filesystem::path& program, const std::string& output, FootageFormat format, FrameRate rate,
                int width, int height, std::vector<std::int16_t> sound)
      : output_(output), sound_(footageHasSound(format)), samples_(std::move(sound)) {
    int video[2];
    int audio[2] = {-1, -1};
    if (pipe(video) != 0 || (sound_ && pipe(audio) != 0)) throw FootageError("cannot make pipes for ffmpeg");
    for (int* end : {&video[0], &video[1], &audio[0], &audio[1]}) {
      if (*end >= 0) *end = movedHigh(*end);
    }
    // A frame is megabytes: a larger pipe (as far as the system allows) takes it in fewer turns.
    fcntl(video[1], F_SETPIPE_SZ, 1 << 20);
    const std::string rateText = std::to_string(rate.numerator) + "/" + std::to_string(rate.denominator);
    std::vector<std::string> words = {program.string(), "-hide_banner", "-loglevel", "error", "-nostdin", "-y",
                                      "-f", "rawvideo", "-pix_fmt", "rgb24", "-s",
                                      std::to_string(width) + "x" + std::to_string(height), "-framerate", rateText,
                                      "-i", "pipe:3"};
    if (sound_) {
      words.insert(words.end(), {"-f", "s16le", "-ar", std::to_string(speakerSampleRate), "-ac", "1", "-i", "pipe:4"});
    }
    const std::vector<std::string> encoder = encoderArguments(format);
    words.insert(words.end(), encoder.begin(), encoder.end());
    words.insert(words.end(), {"-threads", "0", output});
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, video[0], 3);
    if (sound_) posix_spawn_file_actions_adddup2(&actions, audio[0], 4);
    const int spawned = posix_spawn(&child_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(video[0]);
    if (audio[0] >= 0) close(audio[0]);
    video_ = video[1];
    audio_ = audio[1];
    if (spawned != 0) {
      closePipes();
      throw FootageError("cannot start ffmpeg: " + std::string(std::strerror(spawned)));
    }
    // A write to an ffmpeg that has ended fails with EPIPE instead of ending this process.
    signal(SIGPIPE, SIG_IGN);
    // The sound has a thread of its own: ffmpeg takes from both pipes as its interleaving needs.
    if (sound_) {
      audioWriter_ = std::thread([this] {
        writeAll(audio_, std::string_view(reinterpret_cast<const char*>(samples_.data()), samples_.size() * 2));
        close(std::exchange(audio_, -1));
      });
    }
  }
  ~FfmpegFootage() override {
    if (video_ >= 0) close(std::exchange(video_, -1));
    if (audioWriter_.joinable()) audioWriter_.join();
    if (child_ > 0) waitpid(child_, nullptr, 0);
  }

  void addFrame(const Picture& frame, bool repeatsLast) override {
    if (!repeatsLast || bytes_.empty()) {
      bytes_.clear();
      appendRgbBytes(frame, bytes_);
    }
    if (!writeAll(video_, std::string_view(reinterpret_cast<const char*>(bytes_.data()), bytes_.size()))) {
      failed_ = true;
    }
  }

  void finish() override {
    close(std::exchange(video_, -1));
    if (audioWriter_.joinable()) audioWriter_.join();
    int status = 0;
    const pid_t child = std::exchange(child_, -1);
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || failed_) {
      throw FootageError("ffmpeg could not write " + output_);
    }
  }

 private:
  void closePipes() {
    if (video_ >= 0) close(std::exchange(video_, -1));
    if (audio_ >= 0) close(std::exchange(audio_, -1));
  }

  std::string output_;
  bool sound_;
  pid_t child_ = -1;
  int video_ = -1;
  int audio_ = -1;
  bool failed_ = false;
  std::vector<std::uint8_t> bytes_;
  std::vector<std::int16_t> samples_;
  std::thread audioWriter_;
};

}  // namespace

std::optional<FootageFormat> footageFormatOf(const std::string& output) {
  if (output.find("%05d") != std::string::npos || endsWith(output, "/") || std::filesystem::is_directory(output)) {
    return FootageFormat::pngSequence;
  }
  if (endsWith(output, ".png")) return FootageFormat::animatedPng;
  if (endsWith(output, ".gif")) return FootageFormat::gif;
  if (endsWith(output, ".mkv")) return FootageFormat::mkv;
  if (endsWith(output, ".mov")) return FootageFormat::mov;
  if (endsWith(output, ".mp4")) return FootageFormat::mp4;
  return std::nullopt;
}

bool footageHasSound(FootageFormat format) {
  return format == FootageFormat::mkv || format == FootageFormat::mov || format == FootageFormat::mp4;
}

std::unique_ptr<FootageOutput> openFootage(const std::string& output, FootageFormat format, FrameRate rate,
                                           int width, int height, std::vector<std::int16_t> sound) {
  if (format == FootageFormat::pngSequence) {
    if (output.find("%05d") != std::string::npos) return std::make_unique<PngSequence>(output);
    std::error_code error;
    std::filesystem::create_directories(output, error);
    if (!std::filesystem::is_directory(output)) throw FootageError("cannot make the folder " + output);
    return std::make_unique<PngSequence>((std::filesystem::path(output) / "%05d.png").string());
  }
  const std::optional<std::filesystem::path> program = ffmpegProgram();
  if (!program) {
    throw FootageError(output + " is encoded by the ffmpeg program, which is not installed (Debian package ffmpeg)");
  }
  return std::make_unique<FfmpegFootage>(*program, output, format, rate, width, height, std::move(sound));
}

}  // namespace orx
