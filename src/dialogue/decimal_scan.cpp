// SPDX-License-Identifier: MIT
#include "dialogue/decimal_scan.h"

#include <string>

namespace gradovert {

namespace {

using Traits = std::char_traits<char>;
using Caracter = Traits::int_type;

bool EsDigito(Caracter c) { return c >= '0' && c <= '9'; }

}  // namespace

bool EscaneaDecimal(std::streambuf& buf, Caracter c, DecimalEscaneado& d) {
  if (c == '+' || c == '-') {
    d.negativo = c == '-';
    c = buf.sbumpc();
  }
  // Leading zeros of the integer part change nothing.
  if (c == '0') {
    d.hayDigito = true;
    do {
      c = buf.sbumpc();
    } while (c == '0');
  }

  bool hayPunto = false;
  for (;; c = buf.sbumpc()) {
    if (EsDigito(c)) {
      d.hayDigito = true;
      if (d.cuenta == 0 && c == '0') {
        // A zero after the point, before the first nonzero digit.
        --d.ajuste;
      } else if (d.cuenta < kDigitosGuardados) {
        d.digitos[d.cuenta++] = Traits::to_char_type(c);
        d.ajuste -= hayPunto ? 1 : 0;
      } else {
        d.ajuste += hayPunto ? 0 : 1;
        d.pegajoso = d.pegajoso || c != '0';
      }
    } else if (c == '.' && !hayPunto) {
      hayPunto = true;
    } else {
      break;
    }
  }

  if ((c == 'e' || c == 'E') && d.hayDigito) {
    // The mark and its sign are taken even when no digit follows; then they
    // add nothing.
    c = buf.sbumpc();
    bool menos = false;
    if (c == '+' || c == '-') {
      menos = c == '-';
      c = buf.sbumpc();
    }
    std::int64_t exponente = 0;
    for (; EsDigito(c); c = buf.sbumpc()) {
      if (exponente < kTopeExponente) {
        exponente = exponente * 10 + (c - '0');
      }
    }
    d.exponente = menos ? -exponente : exponente;
  }

  if (Traits::eq_int_type(c, Traits::eof())) {
    return true;
  }
  buf.sungetc();
  return false;
}

}  // namespace gradovert
