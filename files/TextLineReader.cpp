#include "files/TextLineReader.h"

namespace zk {

TextLineReader::TextLineReader(const std::string& path)
    : file_(path), source_(file_.fd(), 0, 0), buffer_(kBlockSize) {}

bool TextLineReader::Next(std::string_view& line) { return Advance(&line); }

bool TextLineReader::Skip() { return Advance(nullptr); }

bool TextLineReader::Advance(std::string_view* line) {
  if (!ok()) return false;
  // A long line's buffer is let go before the next line is read.
  if (line_.capacity() > kBlockSize) std::string().swap(line_);
  std::string_view text;
  while (!buffer_.NextLine(text)) {
    if (buffer_.eof()) return false;
    if (buffer_.full()) {
      LineSpan span = buffer_.BeginLongLine();
      while (!buffer_.PassLongLine(span)) {
        if (!buffer_.Fill(source_)) return false;
      }
      if (line && !buffer_.ReadBack(source_, span, line_)) return false;
      text = line_;
      break;
    }
    if (!buffer_.Fill(source_)) return false;
  }
  ++lineNumber_;
  if (line) *line = text;
  return true;
}

}  // namespace zk
