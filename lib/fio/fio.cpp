#include "lib/fio/fio.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "lib/exc/exc.h"

namespace {

constexpr char kCtrlZ = 26;
constexpr std::string_view kBom = "\xEF\xBB\xBF";

// getdelim's buffer, kept per thread between calls and freed with the thread.
struct LineBuffer {
  char* data = nullptr;
  size_t capacity = 0;
  ~LineBuffer() { std::free(data); }
};
thread_local LineBuffer t_buffer;

// Everything after a Ctrl-Z is not part of the text: skip to the end so that the next read
// reports the end of the file.
void skipToEnd(FILE* stream) {
  if (std::fseek(stream, 0, SEEK_END) == 0) {
    // A seek clears the end flag; one read sets it again.
    (void)std::fgetc(stream);
    return;
  }
  char scrap[4096];
  while (std::fread(scrap, 1, sizeof scrap, stream) == sizeof scrap) {
  }
}

}  // namespace

long fReadLine(FILE* stream, std::string& line) {
  return excGuard(EXC_HERE, "fReadLine", [&]() -> long {
    line.clear();
    if (stream == nullptr) EXC_THROW(ERR_PARAM);
    errno = 0;
    ssize_t n = ::getdelim(&t_buffer.data, &t_buffer.capacity, '\n', stream);
    if (n < 0) {
      if (errno == ENOMEM) EXC_THROW(ERR_NOMEM);
      if (std::ferror(stream)) EXC_THROW(ERR_READ);
      return -1;
    }
    std::string_view text(t_buffer.data, static_cast<size_t>(n));
    // Only a line that begins with the mark asks where it began: the question costs a system call.
    if (text.substr(0, kBom.size()) == kBom && std::ftell(stream) == static_cast<long>(n))
      text.remove_prefix(kBom.size());
    size_t stop = text.find(kCtrlZ);
    if (stop != std::string_view::npos) {
      skipToEnd(stream);
      if (std::ferror(stream)) EXC_THROW(ERR_READ);
      // The text before the mark is a last line of its own; a mark at a line start ends at once.
      if (stop == 0) return -1;
      text = text.substr(0, stop);
    } else if (!text.empty() && text.back() == '\n') {
      text.remove_suffix(1);
      if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    }
    line.assign(text);
    return static_cast<long>(line.size());
  });
}

long textReadLine(std::string_view text, size_t& position, std::string& line) {
  line.clear();
  if (position == 0 && text.substr(0, kBom.size()) == kBom) position = kBom.size();
  if (position >= text.size()) {
    position = text.size();
    return -1;
  }
  std::string_view rest = text.substr(position);
  size_t newline = rest.find('\n');
  std::string_view body = rest.substr(0, newline);
  size_t stop = body.find(kCtrlZ);
  if (stop != std::string_view::npos) {
    position = text.size();
    if (stop == 0) return -1;
    line.assign(body.substr(0, stop));
    return static_cast<long>(line.size());
  }
  if (newline == std::string_view::npos) {
    position = text.size();
  } else {
    position += newline + 1;
    if (!body.empty() && body.back() == '\r') body.remove_suffix(1);
  }
  line.assign(body);
  return static_cast<long>(line.size());
}

int fClose(FILE* stream) {
  return excGuard(EXC_HERE, "fClose", [&]() -> int {
    if (stream != nullptr && std::fclose(stream) != 0) EXC_THROW(ERR_IO);
    return 0;
  });
}
