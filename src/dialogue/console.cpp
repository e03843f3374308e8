// SPDX-License-Identifier: MIT
#include "dialogue/console.h"

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <new>

#if GRADOVERT_DESCRIPTOR_CONSOLE
#include <sys/types.h>
#include <unistd.h>
#endif

namespace gradovert {

#if GRADOVERT_DESCRIPTOR_CONSOLE

DescriptorOutputBuffer::DescriptorOutputBuffer(int fd) : fd_(fd) { setp(buffer_, buffer_ + kSize); }

bool DescriptorOutputBuffer::WritePending() {
  const char* next = pbase();
  std::size_t left = static_cast<std::size_t>(pptr() - pbase());
  setp(buffer_, buffer_ + kSize);
  while (left > 0) {
    const ssize_t n = ::write(fd_, next, left);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return false;
    }
    next += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

DescriptorOutputBuffer::int_type DescriptorOutputBuffer::overflow(int_type c) {
  if (!WritePending()) {
    return traits_type::eof();
  }
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

int DescriptorOutputBuffer::sync() { return WritePending() ? 0 : -1; }

DescriptorInputBuffer::DescriptorInputBuffer(int fd) : fd_(fd) {
  setg(buffer_ + 1, buffer_ + 1, buffer_ + 1);
}

DescriptorInputBuffer::int_type DescriptorInputBuffer::underflow() {
  if (gptr() < egptr()) {
    return traits_type::to_int_type(*gptr());
  }
  if (ended_) {
    return traits_type::eof();
  }
  // The last character taken, which the new block overwrites.
  const bool taken = gptr() > eback();
  const char last = taken ? gptr()[-1] : '\0';
  ssize_t n;
  do {
    n = ::read(fd_, buffer_ + 1, kSize);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) {
    ended_ = true;
    if (taken) {
      // The get area as it was, so the last character can still be handed
      // back.
      buffer_[0] = last;
      setg(buffer_, buffer_ + 1, buffer_ + 1);
    }
    return traits_type::eof();
  }
  buffer_[0] = last;
  setg(taken ? buffer_ : buffer_ + 1, buffer_ + 1, buffer_ + 1 + n);
  return traits_type::to_int_type(*gptr());
}

int DescriptorInputBuffer::sync() {
  const off_t unread = static_cast<off_t>(egptr() - gptr());
  if (unread > 0 && ::lseek(fd_, -unread, SEEK_CUR) != static_cast<off_t>(-1)) {
    setg(eback(), gptr(), gptr());
  }
  return 0;
}

namespace {

// Never destroyed: std::cout is flushed at exit after every static object
// of the program may already be gone.
alignas(DescriptorOutputBuffer) unsigned char salidaStorage[sizeof(DescriptorOutputBuffer)];
alignas(DescriptorInputBuffer) unsigned char entradaStorage[sizeof(DescriptorInputBuffer)];

// The buffer's own sync, not std::cin.sync(): that one does nothing once
// the input has failed, and the characters read ahead are handed back all
// the same.
void TerminaConsola() {
  std::cout.flush();
  std::cin.rdbuf()->pubsync();
}

}  // namespace

void PreparaConsola() {
  std::cout.rdbuf(new (salidaStorage) DescriptorOutputBuffer(1));
  std::cin.rdbuf(new (entradaStorage) DescriptorInputBuffer(0));
  // Should the handler not be registered, EscojeModo's own flush still
  // writes what is pending; only the hand-back of the input read ahead is
  // lost.
  (void)std::atexit(TerminaConsola);
}

#else

void PreparaConsola() {}

#endif

}  // namespace gradovert
