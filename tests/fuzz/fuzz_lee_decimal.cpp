// SPDX-License-Identifier: MIT
// The decimal read against a model of it written from its rules: arbitrary
// bytes are read with LeeDecimal again and again until the stream carries a
// mark; then one more read must fail at once. The model collects its own
// text and converts it with strtod in the "C" locale. Each read is also made
// with the full-text read that the bounded one replaced, on a stream of its
// own, and the two must agree in every outcome, bit, state and character
// taken, below the double range too.
#include <cerrno>
#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "../float_bits.h"
#include "../full_text_decimal_read.h"
#include "dialogue/number_input.h"
#include "fuzz_support.h"

using namespace gradovert;

namespace {

enum class Conversion {
  Guarda,     // the value must be stored
  Falla,      // the read must fail
  Cualquiera  // below the double range: failing or storing the narrowed
              // value are both right
};

struct Esperado {
  Conversion conversion;
  bool terminada;       // Input ended: only blanks before the end
  std::size_t tomados;  // characters the read takes
  float valor;          // when the value may be stored
  bool fin;             // the end of the input was met
};

bool EsSigno(char c) { return c == '+' || c == '-'; }

Esperado Modelo(const std::string& s, std::size_t desde) {
  const std::size_t n = s.size();
  std::size_t i = desde;
  while (i < n && EsBlancoC(s[i])) {
    ++i;
  }
  if (i == n) {
    return {Conversion::Falla, true, i - desde, 0.0f, true};
  }

  std::string texto;
  if (EsSigno(s[i])) {
    if (s[i] == '-') {
      texto += '-';  // a "+" is taken and not collected
    }
    ++i;
  }
  bool digito = false;
  if (i < n && s[i] == '0') {
    texto += '0';  // a run of leading zeros is collected as one
    digito = true;
    while (i < n && s[i] == '0') {
      ++i;
    }
  }
  bool punto = false;
  bool exponente = false;
  while (i < n) {
    const char c = s[i];
    if (EsDigitoC(c)) {
      texto += c;
      digito = true;
      ++i;
    } else if (c == '.' && !punto && !exponente) {
      texto += '.';
      punto = true;
      ++i;
    } else if ((c == 'e' || c == 'E') && digito && !exponente) {
      texto += 'e';
      exponente = true;
      ++i;
      if (i < n && EsSigno(s[i])) {
        texto += s[i];
        ++i;
      }
    } else {
      break;
    }
  }
  Esperado e{Conversion::Falla, false, i - desde, 0.0f, i == n};

  char* usado = nullptr;
  errno = 0;
  const double v = std::strtod(texto.c_str(), &usado);
  const bool rango = errno == ERANGE;
  if (usado == texto.c_str()) {
    return e;  // nothing the conversion can use
  }
  if (rango && std::fabs(v) > DBL_MAX) {
    return e;  // beyond the double range
  }
  e.valor = static_cast<float>(v);
  e.conversion = rango && std::fabs(v) < DBL_MIN ? Conversion::Cualquiera : Conversion::Guarda;
  return e;
}

// A NaN with a payload of its own: no read can store a NaN.
float Intacto() { return FromBits(0x7FC1234Du); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The model converts in the "C" locale, as the read itself must.
  std::setlocale(LC_ALL, "C");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string texto(reinterpret_cast<const char*>(data), size);
  EntradaAtada entrada(texto);
  std::istringstream& in = entrada.in;
  const CuentaVaciados& atado = entrada.atado;

  std::istringstream referencia(texto);

  std::size_t pos = 0;
  while (in.good()) {
    const Esperado e = Modelo(texto, pos);
    float destino = Intacto();
    const long vaciados = atado.vaciados();
    const Lectura r = LeeDecimal(in, destino);
    FUZZ_CHECK(atado.vaciados() == vaciados + 1);
    FUZZ_CHECK(Tomados(in) == pos + e.tomados);
    pos += e.tomados;

    float completo = Intacto();
    FUZZ_CHECK(LeeDecimalTextoCompleto(referencia, completo) == r);
    FUZZ_CHECK(Bits(completo) == Bits(destino));
    FUZZ_CHECK(referencia.rdstate() == in.rdstate());
    FUZZ_CHECK(Tomados(referencia) == pos);

    const std::ios_base::iostate fin = e.fin ? std::ios_base::eofbit : std::ios_base::goodbit;
    if (e.terminada) {
      FUZZ_CHECK(r == Lectura::EntradaTerminada);
    } else if (e.conversion == Conversion::Guarda) {
      FUZZ_CHECK(r == Lectura::ValorGuardado);
    } else if (e.conversion == Conversion::Falla) {
      FUZZ_CHECK(r == Lectura::LecturaFallida);
    } else {
      FUZZ_CHECK(r == Lectura::ValorGuardado || r == Lectura::LecturaFallida);
    }
    if (r == Lectura::ValorGuardado) {
      FUZZ_CHECK(Bits(destino) == Bits(e.valor));
      FUZZ_CHECK(in.rdstate() == fin);
    } else {
      FUZZ_CHECK(Bits(destino) == Bits(Intacto()));
      FUZZ_CHECK(in.rdstate() == (fin | std::ios_base::failbit));
    }
  }

  ChequeaMarcaDuradera(entrada, pos, Intacto(), LeeDecimal);
  return 0;
}
