// What the fuzz targets share: a failed check that libFuzzer reports as a
// crash, and a stream buffer that counts the flushes a tied stream gets.
#ifndef GRADOVERT_TESTS_FUZZ_SUPPORT_H
#define GRADOVERT_TESTS_FUZZ_SUPPORT_H

#include <cstdio>
#include <cstdlib>
#include <ios>
#include <istream>
#include <streambuf>

#define FUZZ_CHECK(cond)                                                        \
  do {                                                                          \
    if (!(cond)) {                                                              \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                             \
    }                                                                           \
  } while (false)

// Swallows what is written and counts the flushes.
class CuentaVaciados : public std::streambuf {
 public:
  long vaciados() const { return vaciados_; }

 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
  int sync() override {
    ++vaciados_;
    return 0;
  }

 private:
  long vaciados_ = 0;
};

// How many characters of the string stream have been taken so far.
inline std::size_t Tomados(std::istream& in) {
  const auto pos = in.rdbuf()->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
  return static_cast<std::size_t>(static_cast<std::streamoff>(pos));
}

inline bool EsBlancoC(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

inline bool EsDigitoC(char c) { return c >= '0' && c <= '9'; }

#endif
