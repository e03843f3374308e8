// SPDX-License-Identifier: MIT
#include "dialogue/number_input.h"

#include <limits>
#include <streambuf>
#include <string>

#include "dialogue/decimal_conversion.h"
#include "dialogue/decimal_scan.h"

namespace gradovert {

static_assert(std::numeric_limits<double>::is_iec559 && std::numeric_limits<float>::is_iec559,
              "the decimal read narrows an IEEE double to an IEEE float");

namespace {

using Traits = std::char_traits<char>;
using Caracter = Traits::int_type;

bool EsFin(Caracter c) { return Traits::eq_int_type(c, Traits::eof()); }

// The six white-space characters of the "C" locale, whatever the stream's
// locale says; a byte of 128 or more is never white space.
bool EsBlanco(Caracter c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool EsDigito(Caracter c) { return c >= '0' && c <= '9'; }

// What both reads do first. Returns true when the scan may begin, with c the
// first character that is not white space, already taken: a scan hands its
// last character back to the buffer once, when that one is not part of the
// number. Otherwise the read is over and its outcome is in `fin`.
bool EmpiezaLectura(std::istream& in, Caracter& c, Lectura& fin) {
  if (!in.good()) {
    // A lasting mark: no flush, no look, no wait.
    in.setstate(std::ios_base::failbit);
    fin = Lectura::LecturaFallida;
    return false;
  }
  if (std::ostream* atado = in.tie()) {
    atado->flush();
  }
  std::streambuf& buf = *in.rdbuf();
  do {
    c = buf.sbumpc();
  } while (EsBlanco(c));
  if (EsFin(c)) {
    in.setstate(std::ios_base::eofbit | std::ios_base::failbit);
    fin = Lectura::EntradaTerminada;
    return false;
  }
  return true;
}

}  // namespace

Lectura LeeNum(std::istream& in, num& destino) {
  Caracter c{};
  Lectura fin{};
  if (!EmpiezaLectura(in, c, fin)) {
    return fin;
  }
  std::streambuf& buf = *in.rdbuf();

  if (c == '+') {
    c = buf.sbumpc();
  }
  // The value is built as the digits arrive; once above 65535 it stays too
  // large, and the rest of the digits are still taken.
  bool hayDigito = false;
  bool demasiado = false;
  unsigned long valor = 0;
  while (EsDigito(c)) {
    hayDigito = true;
    if (!demasiado) {
      valor = valor * 10 + static_cast<unsigned long>(c - '0');
      demasiado = valor > std::numeric_limits<num>::max();
    }
    c = buf.sbumpc();
  }
  std::ios_base::iostate marcas = std::ios_base::goodbit;
  if (EsFin(c)) {
    marcas = std::ios_base::eofbit;
  } else {
    buf.sungetc();
  }

  Lectura resultado = Lectura::LecturaFallida;
  if (hayDigito && !demasiado) {
    destino = static_cast<num>(valor);
    resultado = Lectura::ValorGuardado;
  } else {
    marcas |= std::ios_base::failbit;
  }
  in.setstate(marcas);
  return resultado;
}

Lectura LeeDecimal(std::istream& in, float& destino) {
  Caracter c{};
  Lectura fin{};
  if (!EmpiezaLectura(in, c, fin)) {
    return fin;
  }
  // The scan keeps a bounded prefix of the digits, so a number of any length
  // takes the same small memory and no storage can run out.
  DecimalEscaneado numero;
  const bool alFin = EscaneaDecimal(*in.rdbuf(), c, numero);
  std::ios_base::iostate marcas = alFin ? std::ios_base::eofbit : std::ios_base::goodbit;

  double valor = 0.0;
  Lectura resultado = Lectura::LecturaFallida;
  if (ConvierteDecimal(numero, valor)) {
    // The one rounding to single precision (to nearest, ties to even; beyond
    // the float range an infinity of the sign). An "e" with no digits after
    // it was taken and adds nothing.
    destino = static_cast<float>(valor);
    resultado = Lectura::ValorGuardado;
  } else {
    marcas |= std::ios_base::failbit;
  }
  in.setstate(marcas);
  return resultado;
}

}  // namespace gradovert
