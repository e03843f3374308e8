// SPDX-License-Identifier: MIT
// The console's stream buffers over file descriptors: output written at each
// flush and when the buffer is full, writes continued after a signal or a
// partial write, a failed write making the flush fail; input in blocks with
// the last character always ready to be handed back, the end of input
// lasting, and the characters read ahead handed back to a file.
#include "dialogue/console.h"

#include <gtest/gtest.h>

#if GRADOVERT_DESCRIPTOR_CONSOLE

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <istream>
#include <ostream>
#include <string>
#include <thread>

using namespace gradovert;

namespace {

// A text of n characters that shows where each one belongs.
std::string Pattern(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char>('a' + (i * 7 + i / 26) % 26));
  return s;
}

// Everything that arrives on fd until its end.
std::string ReadAll(int fd) {
  std::string got;
  char chunk[512];
  for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      ADD_FAILURE() << "read failed: errno " << errno;
      break;
    }
    got.append(chunk, static_cast<std::size_t>(n));
  }
  return got;
}

// What is in a pipe now, without waiting.
std::string Available(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  std::string got;
  char chunk[8192];
  for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;) got.append(chunk, n);
  fcntl(fd, F_SETFL, flags);
  return got;
}

struct Pipe {
  int read = -1, write = -1;
  Pipe() {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    read = fds[0];
    write = fds[1];
  }
  void CloseWrite() {
    if (write >= 0) close(write);
    write = -1;
  }
  ~Pipe() {
    if (read >= 0) close(read);
    CloseWrite();
  }
};

TEST(ConsoleOutput, WritesAtEachFlushAndWhenFull) {
  Pipe p;
  DescriptorOutputBuffer buf(p.write);
  std::ostream out(&buf);
  out << "Tipo de conversion: ";
  EXPECT_EQ(Available(p.read), "") << "written before the flush";
  out.flush();
  EXPECT_EQ(Available(p.read), "Tipo de conversion: ");
  const std::string big = Pattern(DescriptorOutputBuffer::kSize * 2 + 100);
  out << big;
  EXPECT_EQ(Available(p.read), big.substr(0, DescriptorOutputBuffer::kSize * 2))
      << "a full buffer is written at once";
  out.flush();
  EXPECT_EQ(Available(p.read), big.substr(DescriptorOutputBuffer::kSize * 2));
  EXPECT_TRUE(out.good());
}

// Signals without SA_RESTART, sent to one thread again and again: a blocked
// read or write there returns EINTR, or the part it has done.
std::atomic<unsigned> handled{0};
void CountSignal(int) { handled.fetch_add(1); }

class SignalStorm {
 public:
  // The handler stays for the rest of the run: a signal sent last may still
  // be on its way (under qemu-user, long after), and must not find the
  // default action, which ends the process.
  explicit SignalStorm(pthread_t target) : target_(target) {
    struct sigaction sa {};
    sa.sa_handler = CountSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    sigaction(SIGUSR1, &sa, nullptr);
    sender_ = std::thread([this] {
      while (!stop_.load()) {
        pthread_kill(target_, SIGUSR1);
        std::this_thread::yield();
      }
    });
  }
  void Stop() {
    if (sender_.joinable()) {
      stop_.store(true);
      sender_.join();
    }
  }
  ~SignalStorm() { Stop(); }

 private:
  pthread_t target_;
  std::atomic<bool> stop_{false};
  std::thread sender_;
};

// Writes a long text through the buffer while the writing thread is
// interrupted all the time: every byte must arrive once, in order. With
// `waitWhenFull`, a pipe of 4096 bytes and only whole buffers written (no
// flush until the end): once a write has filled the pipe, the next one is
// held in write(2) until the pipe is empty, as a write of 4096 bytes to a
// pipe is all or nothing. The reader then waits, again and again, until the
// pipe is full and more signals have reached the writer, each of which
// interrupts that write with EINTR. A stream socket with a small send buffer
// may also take a write in parts.
void WriteUnderSignals(int writeFd, int readFd, bool waitWhenFull) {
  const std::string text = Pattern(1 << 20);
  std::string got;
  std::atomic<bool> written{false};
  std::thread reader([&got, &written, readFd, waitWhenFull] {
    for (int round = 0; waitWhenFull && round < 20 && !written.load(); ++round) {
      int queued = 0;
      while (!written.load() && ioctl(readFd, FIONREAD, &queued) == 0 &&
             queued < static_cast<int>(DescriptorOutputBuffer::kSize)) {
        std::this_thread::yield();
      }
      const unsigned before = handled.load();
      while (!written.load() && handled.load() < before + 20) std::this_thread::yield();
      char chunk[DescriptorOutputBuffer::kSize];
      const ssize_t n = read(readFd, chunk, sizeof chunk);
      if (n > 0) got.append(chunk, static_cast<std::size_t>(n));
    }
    got += ReadAll(readFd);
  });
  {
    SignalStorm storm(pthread_self());
    DescriptorOutputBuffer buf(writeFd);
    std::ostream out(&buf);
    for (std::size_t at = 0; at < text.size(); at += 1000) {
      out << text.substr(at, 1000);
      if (!waitWhenFull && at % 3000 == 0) out.flush();
    }
    out.flush();
    EXPECT_TRUE(out.good());
    written.store(true);
    storm.Stop();
  }
  close(writeFd);
  reader.join();
  EXPECT_EQ(got.size(), text.size());
  EXPECT_TRUE(got == text) << "the bytes arrived out of order or twice";
  EXPECT_GT(handled.load(), 0u);
}

TEST(ConsoleOutput, ContinuesAfterSignalsAndPartialWrites) {
  {
    Pipe p;
    ASSERT_EQ(fcntl(p.write, F_SETPIPE_SZ, static_cast<int>(DescriptorOutputBuffer::kSize)),
              static_cast<int>(DescriptorOutputBuffer::kSize));
    WriteUnderSignals(p.write, p.read, true);
    p.write = -1;
  }
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  const int small = 1024;
  setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  setsockopt(fds[1], SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  WriteUnderSignals(fds[0], fds[1], false);
  close(fds[1]);
}

TEST(ConsoleOutput, AFailedWriteFailsTheFlushAndDropsWhatItHeld) {
  const int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  Pipe p;
  const int fd = dup(full);
  DescriptorOutputBuffer buf(fd);
  std::ostream out(&buf);
  out << "lost";
  out.flush();
  EXPECT_TRUE(out.bad());
  // The same descriptor now leads to a pipe: only what comes after the
  // failed write arrives there.
  dup2(p.write, fd);
  out.clear();
  out << "kept";
  out.flush();
  EXPECT_TRUE(out.good());
  EXPECT_EQ(Available(p.read), "kept");
  close(fd);
  close(full);
}

TEST(ConsoleOutput, AWriteFailingWhenTheBufferIsFullMarksTheStreamBad) {
  const int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  DescriptorOutputBuffer buf(full);
  std::ostream out(&buf);
  out << Pattern(DescriptorOutputBuffer::kSize + 1);
  EXPECT_TRUE(out.bad());
  close(full);
}

TEST(ConsoleInput, HandsTheLastCharacterBackAcrossBlocks) {
  const std::string text = Pattern(DescriptorInputBuffer::kSize * 3 + 17);
  Pipe p;
  // The pipe holds it all: no writer needs to run beside the reads.
  ASSERT_EQ(write(p.write, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  p.CloseWrite();
  DescriptorInputBuffer buf(p.read);
  std::string got;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Each character taken, handed back and taken again, as a read does
    // with the one that ends its number; then a look at the next one, which
    // may read the next block, and the taken one handed back across it.
    const auto c = buf.sbumpc();
    ASSERT_NE(c, std::char_traits<char>::eof()) << "at " << i;
    ASSERT_EQ(buf.sungetc(), c) << "at " << i;
    ASSERT_EQ(buf.sbumpc(), c) << "at " << i;
    buf.sgetc();
    ASSERT_EQ(buf.sungetc(), c) << "handed back across a new block at " << i;
    ASSERT_EQ(buf.sbumpc(), c) << "at " << i;
    got.push_back(static_cast<char>(c));
  }
  EXPECT_EQ(buf.sbumpc(), std::char_traits<char>::eof());
  EXPECT_EQ(buf.sungetc(), text.back()) << "handed back after the end";
  EXPECT_TRUE(got == text);
}

TEST(ConsoleInput, WaitsThroughSignals) {
  Pipe p;
  handled.store(0);
  const pthread_t self = pthread_self();
  std::thread writer([&p, self] {
    SignalStorm storm(self);
    // Enough signals that some reach the read while it waits.
    while (handled.load() < 200) std::this_thread::yield();
    storm.Stop();
    EXPECT_EQ(write(p.write, "7", 1), 1);
  });
  DescriptorInputBuffer buf(p.read);
  EXPECT_EQ(buf.sbumpc(), '7');
  writer.join();
}

TEST(ConsoleInput, TheEndIsLasting) {
  Pipe ended, more;
  DescriptorInputBuffer buf(ended.read);
  ended.CloseWrite();
  EXPECT_EQ(buf.sgetc(), std::char_traits<char>::eof());
  // The same descriptor now has input waiting: it is not read.
  ASSERT_EQ(write(more.write, "1", 1), 1);
  dup2(more.read, ended.read);
  EXPECT_EQ(buf.sgetc(), std::char_traits<char>::eof());
}

TEST(ConsoleInput, SyncHandsWhatWasReadAheadBackToAFile) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  const int fd = fileno(file);
  const std::string text = "1 212\nthe rest";
  ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  lseek(fd, 0, SEEK_SET);
  DescriptorInputBuffer buf(fd);
  std::istream in(&buf);
  int choice = 0, temperature = 0;
  in >> choice >> temperature;
  EXPECT_EQ(buf.pubsync(), 0);
  char rest[32] = {};
  EXPECT_EQ(read(fd, rest, sizeof rest), static_cast<ssize_t>(text.size() - 5));
  EXPECT_STREQ(rest, "\nthe rest");
  std::fclose(file);
}

}  // namespace

#endif
