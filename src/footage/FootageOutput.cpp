#include "footage/FootageOutput.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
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

// The bytes of each frame, made beside the painting and written in their order by a thread of their
// own, so that the painting of the next frames, the encoding of this one and the writing overlap. A
// repeated frame is the same bytes again, made once.
class FrameQueue {
 public:
  using Bytes = std::shared_future<std::shared_ptr<const std::string>>;
  // Up to `depth` frames wait; `write` writes one frame's bytes, or throws FootageError.
  FrameQueue(std::size_t depth, std::function<void(const std::string&)> write)
      : depth_(depth), write_(std::move(write)), writer_([this] { writeInOrder(); }) {}
  ~FrameQueue() { stop(); }

  // Waits while `depth` frames are waiting; throws the writer's failure.
  void push(Bytes bytes) {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [this] { return waiting_.size() < depth_ || failure_; });
    if (failure_) std::rethrow_exception(failure_);
    waiting_.push_back(std::move(bytes));
    ready_.notify_one();
  }
  void pushRepeat() { push(last_); }
  void pushNew(Bytes bytes) {
    last_ = bytes;
    push(std::move(bytes));
  }
  bool hasFrame() const { return last_.valid(); }

  // Writes what waits; throws the writer's failure.
  void finish() {
    stop();
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  void stop() {
    {
      std::lock_guard lock(mutex_);
      ending_ = true;
    }
    ready_.notify_one();
    if (writer_.joinable()) writer_.join();
  }

  void writeInOrder() {
    for (;;) {
      Bytes next;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return !waiting_.empty() || ending_; });
        if (waiting_.empty()) return;
        next = waiting_.front();
      }
      try {
        write_(*next.get());
      } catch (...) {
        std::lock_guard lock(mutex_);
        failure_ = std::current_exception();
        waiting_.clear();
        room_.notify_one();
        return;
      }
      std::lock_guard lock(mutex_);
      waiting_.pop_front();
      room_.notify_one();
    }
  }

  std::size_t depth_;
  std::function<void(const std::string&)> write_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable room_;
  std::deque<Bytes> waiting_;
  bool ending_ = false;
  std::exception_ptr failure_;
  Bytes last_;
  std::thread writer_;  // last: starts once the rest is made
};

// Bytes already made.
FrameQueue::Bytes madeBytes(std::string bytes) {
  std::promise<std::shared_ptr<const std::string>> made;
  made.set_value(std::make_shared<const std::string>(std::move(bytes)));
  return made.get_future().share();
}

// How many frames of width x height may wait at once: `wanted`, as far as 256 MiB of them allow
// (a frame of 7680 x 4320 is 132 MB), and never fewer than two, so that painting and writing overlap.
std::size_t framesWaiting(int width, int height, std::size_t wanted) {
  constexpr std::size_t budget = std::size_t{256} << 20;
  const std::size_t frameBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  return std::max<std::size_t>(2, std::min(wanted, budget / std::max<std::size_t>(1, frameBytes)));
}

class PngSequence : public FootageOutput {
 public:
  // PNG compression takes most of the time: each frame is compressed on a thread of its own, as many
  // at once as the processor has threads.
  PngSequence(std::string pattern, int width, int height)
      : pattern_(std::move(pattern)),
        frames_(framesWaiting(width, height, std::max(1u, std::thread::hardware_concurrency())),
                [this](const std::string& png) { write(png); }) {}
  void addFrame(const Picture& frame, bool repeatsLast) override {
    if (repeatsLast && frames_.hasFrame()) {
      frames_.pushRepeat();
      return;
    }
    frames_.pushNew(std::async(std::launch::async, [frame] {
                      return std::make_shared<const std::string>(pngFileBytes(frame));
                    }).share());
  }
  void finish() override { frames_.finish(); }

 private:
  void write(const std::string& png) {
    std::vector<char> name(pattern_.size() + 32);
    std::snprintf(name.data(), name.size(), pattern_.c_str(), ++count_);
    // Plain writes: a sequence is made again as a whole, not kept file by file through a crash.
    const int file = ::open(name.data(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    const bool written = file >= 0 && writeAll(file, png);
    if (file >= 0 && ::close(file) != 0) throw FootageError(std::string("cannot write ") + name.data());
    if (!written) throw FootageError(std::string("cannot write ") + name.data());
  }

  std::string pattern_;
  int count_ = 0;
  FrameQueue frames_;  // last: its writer uses the rest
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

// The RGB frames in YUV as HD video holds them: BT.709, limited range, and said so in the file. The
// scaler converts straight to the encoder's pixel format.
std::vector<std::string> hdVideoColours(const char* pixelFormat) {
  return {"-vf", std::string("scale=out_color_matrix=bt709:out_range=tv,format=") + pixelFormat, "-colorspace",
          "bt709", "-color_primaries", "bt709", "-color_trc", "bt709", "-color_range", "tv"};
}

}  // namespace

std::vector<std::string> footageEncoderArguments(FootageFormat format) {
  std::vector<std::string> words;
  switch (format) {
    case FootageFormat::mkv:
      // Frames in slices, each coded on a thread of its own (the encoder takes no other threading);
      // the frames come as the encoder keeps them, with no conversion.
      return {"-c:v", "ffv1", "-level", "3", "-slices", "24", "-pix_fmt", "bgr0", "-c:a", "flac"};
    case FootageFormat::mov:
      words = hdVideoColours("yuv444p10le");
      words.insert(words.end(), {"-c:v", "prores_ks", "-profile:v", "4444", "-c:a", "pcm_s16le"});
      return words;
    case FootageFormat::mp4:
      words = hdVideoColours("yuv420p");
      words.insert(words.end(), {"-c:v", "libx264", "-crf", "16", "-c:a", "aac", "-b:a", "192k", "-movflags",
                                 "+faststart"});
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

std::vector<std::string> footageFrameArguments(int width, int height, FrameRate rate) {
  // The painter's pixels are 0x00RRGGBB words: in memory B, G, R, 0 on a little-endian machine.
  const char* layout = std::endian::native == std::endian::little ? "bgr0" : "0rgb";
  return {"-f", "rawvideo", "-pix_fmt", layout, "-s", std::to_string(width) + "x" + std::to_string(height),
          "-framerate", std::to_string(rate.numerator) + "/" + std::to_string(rate.denominator)};
}

namespace {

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
    std::vector<std::string> words = {program.string(), "-hide_banner", "-loglevel", "error", "-nostdin", "-y"};
    const std::vector<std::string> frames = footageFrameArguments(width, height, rate);
    words.insert(words.end(), frames.begin(), frames.end());
    words.insert(words.end(), {"-i", "pipe:3"});
    if (sound_) {
      words.insert(words.end(), {"-f", "s16le", "-ar", std::to_string(speakerSampleRate), "-ac", "1", "-i", "pipe:4"});
    }
    const std::vector<std::string> encoder = footageEncoderArguments(format);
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
    frames_.emplace(framesWaiting(width, height, encoderFramesWaiting), [this](const std::string& bytes) {
      if (!writeAll(video_, bytes)) throw FootageError("ffmpeg could not write " + output_);
    });
  }
  ~FfmpegFootage() override {
    // The frames waiting go to the encoder (or fail at once on an encoder that has ended) before
    // the pipe closes.
    frames_.reset();
    if (video_ >= 0) close(std::exchange(video_, -1));
    if (audioWriter_.joinable()) audioWriter_.join();
    if (child_ > 0) waitpid(child_, nullptr, 0);
  }

  void addFrame(const Picture& frame, bool repeatsLast) override {
    if (repeatsLast && frames_->hasFrame()) {
      frames_->pushRepeat();
      return;
    }
    frames_->pushNew(madeBytes(std::string(reinterpret_cast<const char*>(frame.pixels.data()),
                                           frame.pixels.size() * sizeof frame.pixels[0])));
  }

  void finish() override {
    bool written = true;
    try {
      frames_->finish();
    } catch (const FootageError&) {
      written = false;
    }
    close(std::exchange(video_, -1));
    if (audioWriter_.joinable()) audioWriter_.join();
    int status = 0;
    const pid_t child = std::exchange(child_, -1);
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || !written) {
      throw FootageError("ffmpeg could not write " + output_);
    }
  }

 private:
  // Frames waiting for the pipe while the next are painted: enough to keep the encoder fed when
  // the painting takes longer for a while (a change of the whole screen).
  static constexpr std::size_t encoderFramesWaiting = 4;

  void closePipes() {
    if (video_ >= 0) close(std::exchange(video_, -1));
    if (audio_ >= 0) close(std::exchange(audio_, -1));
  }

  std::string output_;
  bool sound_;
  pid_t child_ = -1;
  int video_ = -1;
  int audio_ = -1;
  std::vector<std::int16_t> samples_;
  std::thread audioWriter_;
  std::optional<FrameQueue> frames_;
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
    if (output.find("%05d") != std::string::npos) return std::make_unique<PngSequence>(output, width, height);
    std::error_code error;
    std::filesystem::create_directories(output, error);
    if (!std::filesystem::is_directory(output)) throw FootageError("cannot make the folder " + output);
    return std::make_unique<PngSequence>((std::filesystem::path(output) / "%05d.png").string(), width, height);
  }
  const std::optional<std::filesystem::path> program = ffmpegProgram();
  if (!program) {
    throw FootageError(output + " is encoded by the ffmpeg program, which is not installed (Debian package ffmpeg)");
  }
  return std::make_unique<FfmpegFootage>(*program, output, format, rate, width, height, std::move(sound));
}

}  // namespace orx
