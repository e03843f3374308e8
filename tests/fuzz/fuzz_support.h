// SPDX-License-Identifier: MIT
// What the fuzz targets share: a failed check that libFuzzer reports as a
// crash, a stream buffer that counts the flushes a tied stream gets, and the
// check that a read made once the stream carries a mark fails at once.
#ifndef GRADOVERT_TESTS_FUZZ_SUPPORT_H
#define GRADOVERT_TESTS_FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ios>
#include <istream>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>

#include "dialogue/number_input.h"

namespace gradovert {

#define FUZZ_CHECK(cond)                                                            \
  do {                                                                              \
    if (!(cond)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                                 \
    }                                                                               \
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

// The fuzz input as a string stream, tied as standard input is to a stream
// whose flushes are counted.
struct EntradaAtada {
  explicit EntradaAtada(const std::string& texto) : in(texto) { in.tie(&salida); }
  std::istringstream in;
  CuentaVaciados atado;
  std::ostream salida{&atado};
};

// Once the stream carries a mark, a read fails at once: no flush, nothing
// taken (`tomados` stays where it is), failbit added, and the destination
// keeps every byte of `intacto`.
template <class T, class Lee>
void ChequeaMarcaDuradera(EntradaAtada& e, std::size_t tomados, T intacto, Lee lee) {
  const std::ios_base::iostate antes = e.in.rdstate();
  T destino = intacto;
  const long vaciados = e.atado.vaciados();
  FUZZ_CHECK(lee(e.in, destino) == Lectura::LecturaFallida);
  FUZZ_CHECK(e.atado.vaciados() == vaciados);
  FUZZ_CHECK(Tomados(e.in) == tomados);
  FUZZ_CHECK(e.in.rdstate() == (antes | std::ios_base::failbit));
  FUZZ_CHECK(std::memcmp(&destino, &intacto, sizeof destino) == 0);
}

inline bool EsBlancoC(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

inline bool EsDigitoC(char c) { return c >= '0' && c <= '9'; }

}  // namespace gradovert

#endif
