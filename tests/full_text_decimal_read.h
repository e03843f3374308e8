// SPDX-License-Identifier: MIT
// The decimal read as it was before it kept a bounded prefix: it collects the
// whole text of the number in a string and converts that. Test code only, as
// the reference that the bounded read must match in every outcome, stored
// bit, stream state and unread character.
#ifndef GRADOVERT_TESTS_FULL_TEXT_DECIMAL_READ_H
#define GRADOVERT_TESTS_FULL_TEXT_DECIMAL_READ_H

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <istream>
#include <ostream>
#include <streambuf>
#include <string>
#include <system_error>

#include "conversion/x87.h"
#include "dialogue/number_input.h"

namespace gradovert {

// The text converted by the C++ library itself, independently of the
// program's conversion: true with the value when the library used some of
// the text and reported no range error. GNU's library has from_chars for
// double (and reports a range error beyond the largest double and for a
// nonzero value that rounds to zero); a library without it (LLVM's before
// version 17) gives strtod, which returns an infinity on overflow and a value
// no larger than the least normal double on underflow, with ERANGE for both.
inline bool ConvierteTextoDeLaBiblioteca(const char* inicio, const char* fin, double& valor) {
#if defined(__cpp_lib_to_chars)
#if GRADOVERT_X87_EVALUATES_DOUBLE
  const unsigned short palabraDeControl = X87ReadControlWord();
  X87LoadControlWord(kX87ControlWordDouble);
#endif
  const std::from_chars_result r = std::from_chars(inicio, fin, valor);
#if GRADOVERT_X87_EVALUATES_DOUBLE
  X87LoadControlWord(palabraDeControl);
#endif
  return r.ec == std::errc{} && r.ptr != inicio;
#else
  // The texts hold nothing strtod would read further than from_chars; the
  // string ends where the text does.
  const std::string texto(inicio, fin);
  char* usado = nullptr;
  errno = 0;
  const double v = std::strtod(texto.c_str(), &usado);
  if (usado == texto.c_str() || (errno == ERANGE && (std::isinf(v) || v == 0.0))) {
    return false;
  }
  valor = v;
  return true;
#endif
}

// `doble`, when given, receives the double the text converted to, on a read
// that stores.
inline Lectura LeeDecimalTextoCompleto(std::istream& in, float& destino, double* doble = nullptr) {
  using Traits = std::char_traits<char>;
  using Caracter = Traits::int_type;
  const auto esFin = [](Caracter c) { return Traits::eq_int_type(c, Traits::eof()); };
  const auto esDigito = [](Caracter c) { return c >= '0' && c <= '9'; };

  if (!in.good()) {
    in.setstate(std::ios_base::failbit);
    return Lectura::LecturaFallida;
  }
  if (std::ostream* atado = in.tie()) {
    atado->flush();
  }
  std::streambuf& buf = *in.rdbuf();
  Caracter c = buf.sgetc();
  while (!esFin(c) && (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r')) {
    c = buf.snextc();
  }
  if (esFin(c)) {
    in.setstate(std::ios_base::eofbit | std::ios_base::failbit);
    return Lectura::EntradaTerminada;
  }

  // An optional "-" (a "+" is taken but not collected), one zero for any run
  // of leading zeros, then digits, at most one ".", and at most one "e" with
  // an optional sign after it.
  std::string texto;
  if (c == '+' || c == '-') {
    if (c == '-') {
      texto.push_back('-');
    }
    c = buf.snextc();
  }
  bool hayDigito = false;
  if (c == '0') {
    texto.push_back('0');
    hayDigito = true;
    while (c == '0') {
      c = buf.snextc();
    }
  }
  bool hayPunto = false;
  bool hayExponente = false;
  while (!esFin(c)) {
    if (esDigito(c)) {
      texto.push_back(Traits::to_char_type(c));
      hayDigito = true;
    } else if (c == '.' && !hayPunto && !hayExponente) {
      texto.push_back('.');
      hayPunto = true;
    } else if ((c == 'e' || c == 'E') && hayDigito && !hayExponente) {
      texto.push_back('e');
      hayExponente = true;
      c = buf.snextc();
      if (c == '+' || c == '-') {
        texto.push_back(Traits::to_char_type(c));
      } else {
        continue;
      }
    } else {
      break;
    }
    c = buf.snextc();
  }

  std::ios_base::iostate marcas = esFin(c) ? std::ios_base::eofbit : std::ios_base::goodbit;
  double valor = 0.0;
  const char* const inicio = texto.data();
  Lectura resultado = Lectura::LecturaFallida;
  if (ConvierteTextoDeLaBiblioteca(inicio, inicio + texto.size(), valor)) {
    destino = static_cast<float>(valor);
    if (doble != nullptr) {
      *doble = valor;
    }
    resultado = Lectura::ValorGuardado;
  } else {
    marcas |= std::ios_base::failbit;
  }
  in.setstate(marcas);
  return resultado;
}

}  // namespace gradovert

#endif
