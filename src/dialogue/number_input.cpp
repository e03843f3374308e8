#include "dialogue/number_input.h"

#include <charconv>
#include <limits>
#include <new>
#include <streambuf>
#include <string>
#include <system_error>

#include "conversion/x87.h"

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
// first character that is not white space, looked at but not taken.
// Otherwise the read is over and its outcome is in `fin`.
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
  c = buf.sgetc();
  while (!EsFin(c) && EsBlanco(c)) {
    c = buf.snextc();
  }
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
    c = buf.snextc();
  }
  // The value is built as the digits arrive; once above 65535 it stays too
  // large, and the rest of the digits are still taken.
  bool hayDigito = false;
  bool demasiado = false;
  unsigned long valor = 0;
  while (!EsFin(c) && EsDigito(c)) {
    hayDigito = true;
    if (!demasiado) {
      valor = valor * 10 + static_cast<unsigned long>(c - '0');
      demasiado = valor > std::numeric_limits<num>::max();
    }
    c = buf.snextc();
  }

  std::ios_base::iostate marcas = EsFin(c) ? std::ios_base::eofbit : std::ios_base::goodbit;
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
  std::streambuf& buf = *in.rdbuf();

  // Collect the text of the number: an optional "-" (a "+" is taken but not
  // collected), one zero for any run of leading zeros, then digits, at most
  // one ".", and at most one "e" with an optional sign after it.
  std::string texto;
  try {
    texto.reserve(32);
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
    while (!EsFin(c)) {
      if (EsDigito(c)) {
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
          continue;  // c is already the next character to look at
        }
      } else {
        break;
      }
      c = buf.snextc();
    }
  } catch (const std::bad_alloc&) {
    // No room for the text: nothing is stored and the input counts as failed.
    in.setstate(std::ios_base::failbit);
    return Lectura::LecturaFallida;
  }

  std::ios_base::iostate marcas = EsFin(c) ? std::ios_base::eofbit : std::ios_base::goodbit;

  // One conversion, correctly rounded to double. from_chars follows no
  // locale, so "." is the decimal point whatever the process's settings, and
  // it reports any value beyond the double range as out of range.
  double valor = 0.0;
  const char* const inicio = texto.data();
#if GRADOVERT_X87_EVALUATES_DOUBLE
  // The library's conversion computes in double on the x87 here: at 53 bits
  // it rounds once, as it does everywhere else.
  const unsigned short palabraDeControl = X87ReadControlWord();
  X87LoadControlWord(kX87ControlWordDouble);
#endif
  const std::from_chars_result r = std::from_chars(inicio, inicio + texto.size(), valor);
#if GRADOVERT_X87_EVALUATES_DOUBLE
  X87LoadControlWord(palabraDeControl);
#endif
  Lectura resultado = Lectura::LecturaFallida;
  if (r.ec == std::errc{} && r.ptr != inicio) {
    // The one rounding to single precision (to nearest, ties to even; beyond
    // the float range an infinity of the sign). Whatever the conversion left
    // at the end, an "e" with no digits, is ignored.
    destino = static_cast<float>(valor);
    resultado = Lectura::ValorGuardado;
  } else {
    marcas |= std::ios_base::failbit;
  }
  in.setstate(marcas);
  return resultado;
}
