#include "platform/text_input.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/processor.h"
#include "platform/unnamed_file.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace flipwise {

namespace {

constexpr char ctrl_z = 26;  // ends a text file's data

#if defined(__x86_64__) || defined(__i386__)
// For each pattern of returns among 8 bytes, the shuffle that packs the
// other bytes to the front, for the low half of 16 bytes and the high, and
// how many bytes are kept.
struct Packing {
  std::uint64_t low[256];
  std::uint64_t high[256];
  std::uint8_t kept[256];
  constexpr Packing() : low(), high(), kept() {
    for (unsigned returns = 0; returns < 256; ++returns) {
      std::uint64_t low_shuffle = ~std::uint64_t{0}, high_shuffle = ~std::uint64_t{0};
      unsigned kept = 0;
      for (unsigned byte = 0; byte < 8; ++byte) {
        if (returns & (1u << byte)) continue;
        const unsigned shift = 8 * kept++;
        low_shuffle &= ~(std::uint64_t{0xFF} << shift);
        low_shuffle |= std::uint64_t{byte} << shift;
        high_shuffle &= ~(std::uint64_t{0xFF} << shift);
        high_shuffle |= std::uint64_t{byte + 8} << shift;
      }
      low[returns] = low_shuffle;
      high[returns] = high_shuffle;
      this->kept[returns] = static_cast<std::uint8_t>(kept);
    }
  }
};
constexpr Packing packing;

// Drops the returns 16 bytes at a time, with no branch on where they are:
// in a file of CR LF lines that would be one mispredicted branch a line.
// Each store ends within the 16 bytes just read, so `out` may be `in`.
[[gnu::target("ssse3")]] void drop_returns_packed(char*& out, const char*& in, const char* end) {
  const __m128i returns = _mm_set1_epi8('\r');
  for (; end - in >= 16; in += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const auto found = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, returns)));
    const unsigned low = found & 0xFF, high = found >> 8;
    const __m128i shuffle = _mm_set_epi64x(static_cast<long long>(packing.high[high]),
                                           static_cast<long long>(packing.low[low]));
    const __m128i packed = _mm_shuffle_epi8(chunk, shuffle);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), packed);
    out += packing.kept[low];
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_srli_si128(packed, 8));
    out += packing.kept[high];
  }
}

// The same 64 bytes at a time, where the processor packs bytes by a mask
// itself. Each store ends within the 64 bytes just read.
[[gnu::target("avx512f,avx512bw,avx512vbmi2,popcnt")]] void drop_returns_compressed(
    char*& out, const char*& in, const char* end) {
  const __m512i returns = _mm512_set1_epi8('\r');
  for (; end - in >= 64; in += 64) {
    const __m512i chunk = _mm512_loadu_si512(in);
    const __mmask64 kept = _mm512_cmpneq_epi8_mask(chunk, returns);
    _mm512_storeu_si512(out, _mm512_maskz_compress_epi8(kept, chunk));
    out += __builtin_popcountll(kept);
  }
}

bool packs() {
  static const bool supported =
      (__builtin_cpu_init(), __builtin_cpu_supports("ssse3")) && processor_allows(Processor::ssse3);
  return supported;
}

bool compresses() {
  static const bool supported = (__builtin_cpu_init(), __builtin_cpu_supports("avx512bw") &&
                                                           __builtin_cpu_supports("avx512vbmi2")) &&
                                processor_allows(Processor::avx512);
  return supported;
}
#endif

}  // namespace

std::size_t end_at_ctrl_z(char* data, std::size_t size, bool& ended, std::size_t* stop) {
  if (const void* found = std::memchr(data, ctrl_z, size)) {
    size = static_cast<std::size_t>(static_cast<const char*>(found) - data);
    ended = true;
    if (stop) *stop = size;
  }
  return size;
}

std::size_t apply_text_mode(char* data, std::size_t size, bool& ended, std::size_t* stop) {
  size = end_at_ctrl_z(data, size, ended, stop);
  char* cr = static_cast<char*>(std::memchr(data, '\r', size));
  if (!cr) return size;
  char* out = cr;
  const char* in = cr;
  const char* const end = data + size;
#if defined(__x86_64__) || defined(__i386__)
  if (compresses()) drop_returns_compressed(out, in, end);
  if (packs()) drop_returns_packed(out, in, end);
#endif
  for (; in < end; ++in)
    if (*in != '\r') *out++ = *in;
  return static_cast<std::size_t>(out - data);
}

namespace {

// Copies what `fd` reads (a pipe, a FIFO) into a file with no name, so
// that it can be read twice; gives the copy's descriptor, at its start, or
// -1 with `why`.
int copy_stream(int fd, const std::string& name, std::string& why) {
  Opened<UnnamedFile> copy = UnnamedFile::create("a copy of " + name);
  if (!copy) {
    why = copy.cause;
    return -1;
  }
  std::vector<char> block(64 * 1024);
  for (;;) {
    const ssize_t got = ::read(fd, block.data(), block.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      why = std::string("error reading it: ") + std::strerror(errno);
      return -1;
    }
    if (got == 0) break;
    if (!write_all(copy.value->fd(),
                   std::string_view(block.data(), static_cast<std::size_t>(got)))) {
      why = "cannot keep a copy of it: " + std::string(std::strerror(errno));
      return -1;
    }
  }
  if (::lseek(copy.value->fd(), 0, SEEK_SET) != 0) {
    why = "cannot read the copy of it: " + std::string(std::strerror(errno));
    return -1;
  }
  return ::fcntl(copy.value->fd(), F_DUPFD_CLOEXEC, 3);
}

// Waits until a writer has the FIFO `fd` open (or has been and gone,
// leaving its text), as a blocking open would, but on the one descriptor:
// a writer already waiting writes into it and may leave at once.
bool wait_for_writer(int fd, std::string& why) {
  for (;;) {
    pollfd wait{fd, POLLIN, 0};
    const int ready = ::poll(&wait, 1, -1);
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) {
      why = std::strerror(errno);
      return false;
    }
  }
}

}  // namespace

Opened<TextFile> TextFile::open(const std::string& name) {
  // Non-blocking so that opening a device cannot hang; a FIFO is opened so
  // too, once, and read as cat reads it: from when a writer has it open, to
  // its end.
  int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {nullptr, std::strerror(errno)};
  struct stat info {};
  std::string why;
  if (::fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode) && !wait_for_writer(fd, why)) {
    ::close(fd);
    return {nullptr, why};
  }
  // Read blocking from now on; a failure here is said as it is.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    why = std::strerror(errno);
    ::close(fd);
    return {nullptr, why};
  }
  return from_descriptor(fd, name, true);
}

Opened<TextFile> TextFile::open_standard_input() {
  const int fd = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
  if (fd < 0) return {nullptr, std::strerror(errno)};
  return from_descriptor(fd, standard_input_name, false);
}

Opened<TextFile> TextFile::from_descriptor(int fd, const std::string& name, bool named) {
  struct stat info {};
  std::string why;
  if (::fstat(fd, &info) != 0) {
    why = std::strerror(errno);
  } else if (S_ISDIR(info.st_mode)) {
    why = std::strerror(EISDIR);
  } else if (::lseek(fd, 0, SEEK_CUR) < 0) {
    // It is read once for the report and once to print it: a stream is
    // kept whole first.
    if (errno != ESPIPE) {
      why = std::strerror(errno);
    } else {
      const int copy = copy_stream(fd, name, why);
      if (copy >= 0) {
        ::close(fd);
        fd = copy;
        named = false;  // its name no longer leads to the text
        if (::fstat(fd, &info) != 0) why = std::strerror(errno);
      }
    }
  }
  if (!why.empty()) {
    ::close(fd);
    return {nullptr, why};
  }
  return {std::unique_ptr<TextFile>(new TextFile(fd, named ? name : std::string(), info)), {}};
}

TextFile::TextFile(int fd, std::string name, const struct stat& info)
    : fd_(fd),
      name_(std::move(name)),
      identity_{info.st_dev, info.st_ino},
      size_(info.st_size),
      modified_(info.st_mtim) {}

bool TextFile::changed() const {
  struct stat now {};
  if (::fstat(fd_, &now) != 0) {
    look_failure_ = std::strerror(errno);
    return true;
  }
  if (now.st_size != size_ || now.st_mtim.tv_sec != modified_.tv_sec ||
      now.st_mtim.tv_nsec != modified_.tv_nsec)
    return true;
  // Saved under the same name as a new file (as editors do), or moved away.
  if (name_.empty()) return false;  // a copy, or standard input: no name leads to it
  if (::stat(name_.c_str(), &now) != 0) {
    if (errno != ENOENT && errno != ENOTDIR) look_failure_ = std::strerror(errno);
    return true;
  }
  return now.st_dev != identity_.device || now.st_ino != identity_.inode;
}

TextFile::~TextFile() { ::close(fd_); }

std::size_t TextFile::read(char* buffer, std::size_t capacity) {
  while (!ended_) {
    ssize_t got = ::read(fd_, buffer, capacity);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) failure_ = std::strerror(errno);
    if (got <= 0) {
      ended_ = true;
      break;
    }
    std::size_t stop = 0;
    const auto size = static_cast<std::size_t>(got);
    const std::size_t kept = returns_left_ ? end_at_ctrl_z(buffer, size, ended_, &stop)
                                           : apply_text_mode(buffer, size, ended_, &stop);
    if (ended_) ctrl_z_at_ = offset_ + stop;
    offset_ += static_cast<std::uint64_t>(got);
    if (kept > 0) return kept;
  }
  return 0;
}

bool TextFile::leave_returns() {
#if defined(__x86_64__) || defined(__i386__)
  if (compresses()) return false;
#endif
  returns_left_ = true;
  return true;
}

std::optional<TextFile::CtrlZ> TextFile::ctrl_z() const {
  if (!ctrl_z_at_) return std::nullopt;
  const auto size = static_cast<std::uint64_t>(size_);
  return CtrlZ{*ctrl_z_at_, size > *ctrl_z_at_ ? size - *ctrl_z_at_ - 1 : 0};
}

bool TextFile::rewind() {
  if (::lseek(fd_, 0, SEEK_SET) < 0) {
    failure_ = std::strerror(errno);
    return false;
  }
  ended_ = false;
  offset_ = 0;
  return true;
}

}  // namespace flipwise
