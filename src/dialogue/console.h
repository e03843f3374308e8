// SPDX-License-Identifier: MIT
// The process's standard input and output.
//
// On POSIX systems std::cin and std::cout are put on stream buffers of the
// program's own, straight on file descriptors 0 and 1, instead of going
// character by character through C stdio: output is kept until a flush (or
// 4 KiB) and then written with write(2), input is read in blocks of 4 KiB
// with read(2). std::cin stays tied to std::cout, so every read first
// flushes what the program has written. Windows keeps C stdio, which turns a
// line break into CR LF; WebAssembly keeps its C library's stdin, whose read
// is the one that the browser page lets wait for the person's typing.
#ifndef GRADOVERT_DIALOGUE_CONSOLE_H
#define GRADOVERT_DIALOGUE_CONSOLE_H

#include <cstddef>
#include <streambuf>

#if (defined(__unix__) || defined(__APPLE__)) && !defined(__EMSCRIPTEN__)
#define GRADOVERT_DESCRIPTOR_CONSOLE 1
#else
#define GRADOVERT_DESCRIPTOR_CONSOLE 0
#endif

namespace gradovert {

#if GRADOVERT_DESCRIPTOR_CONSOLE

// Output kept in a 4 KiB buffer and written to a file descriptor at each
// flush and whenever the buffer is full. A write that a signal interrupts or
// that takes only part of the text is continued; a write that fails makes
// the flush (or the insertion that filled the buffer) fail, so the stream
// sets badbit, and what it held is dropped, as C stdio drops it.
class DescriptorOutputBuffer : public std::streambuf {
 public:
  static constexpr std::size_t kSize = 4096;
  explicit DescriptorOutputBuffer(int fd);

 protected:
  int_type overflow(int_type c) override;
  int sync() override;

 private:
  // Writes and empties the buffer; false when a write failed.
  bool WritePending();

  int fd_;
  char buffer_[kSize];
};

// Input read from a file descriptor in blocks of up to 4 KiB, with room to
// hand the last character taken back. The end of input, or a read that
// fails, is lasting: no read is tried after it. sync gives the characters
// read ahead but not taken back to the file, where it can seek, so that
// what follows the program in the same file sees them, as C stdio does at
// exit.
class DescriptorInputBuffer : public std::streambuf {
 public:
  static constexpr std::size_t kSize = 4096;
  explicit DescriptorInputBuffer(int fd);

 protected:
  int_type underflow() override;
  int sync() override;

 private:
  int fd_;
  bool ended_ = false;
  // buffer_[0] keeps the character before the block for a putback.
  char buffer_[1 + kSize];
};

#endif

// Puts std::cin and std::cout on the buffers above where the platform has
// them (see the top of this file) and has every exit write what std::cout
// holds; elsewhere leaves the streams as they are. Called once, before
// anything is written.
void PreparaConsola();

}  // namespace gradovert

#endif
