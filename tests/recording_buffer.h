// SPDX-License-Identifier: MIT
// An output stream buffer for tests: keeps everything written and the
// offsets at which the stream was flushed.
#ifndef GRADOVERT_TESTS_RECORDING_BUFFER_H
#define GRADOVERT_TESTS_RECORDING_BUFFER_H

#include <cstddef>
#include <streambuf>
#include <string>
#include <vector>

namespace gradovert {

class RecordingBuffer : public std::streambuf {
 public:
  const std::string& text() const { return text_; }
  // Offsets into text() at which a flush happened, in order.
  const std::vector<std::size_t>& flushes() const { return flushes_; }

 protected:
  // No put area: every character arrives here at once, so a flush sees all
  // that was written before it.
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      text_.push_back(traits_type::to_char_type(c));
    }
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    text_.append(s, static_cast<std::size_t>(n));
    return n;
  }
  int sync() override {
    flushes_.push_back(text_.size());
    return 0;
  }

 private:
  std::string text_;
  std::vector<std::size_t> flushes_;
};

}  // namespace gradovert

#endif
