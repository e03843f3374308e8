// SPDX-License-Identifier: MIT
#include "dialogue/decimal_conversion.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <system_error>

#include "conversion/x87.h"

namespace gradovert {

namespace {

// Far outside the double range even with all the kept digits: a value of
// 10^100000 or more overflows and one below 10^(769-100000) rounds to zero,
// so clamping the exponent to this bound changes no result.
constexpr std::int64_t kExponenteLimite = 100000;

// Sign, the digits, the sticky 1, "e", the exponent's sign and six digits.
constexpr int kLargoTexto = 1 + kDigitosGuardados + 1 + 1 + 1 + 6;

}  // namespace

bool ConvierteDecimal(const DecimalEscaneado& d, double& valor) {
  if (!d.hayDigito) {
    return false;  // a sign or a point alone: nothing to convert
  }
  char texto[kLargoTexto];
  char* p = texto;
  if (d.negativo) {
    *p++ = '-';
  }
  if (d.cuenta == 0) {
    // Only zeros: zero of the sign, whatever the exponent.
    *p++ = '0';
  } else {
    std::memcpy(p, d.digitos, static_cast<std::size_t>(d.cuenta));
    p += d.cuenta;
    std::int64_t exponente = d.ajuste;
    if (d.pegajoso) {
      // One nonzero digit stands for all the dropped ones.
      *p++ = '1';
      --exponente;
    }
    // The typed exponent is added only now, so that it can cancel a digit
    // count of any size, and the sum is clamped only then.
    exponente += d.exponente;
    if (exponente > kExponenteLimite) {
      exponente = kExponenteLimite;
    } else if (exponente < -kExponenteLimite) {
      exponente = -kExponenteLimite;
    }
    if (exponente != 0) {
      *p++ = 'e';
      p = std::to_chars(p, texto + kLargoTexto, exponente).ptr;
    }
  }

  // One conversion, correctly rounded to double. from_chars follows no
  // locale, so "." is the decimal point whatever the process's settings.
  double resultado = 0.0;
#if GRADOVERT_X87_EVALUATES_DOUBLE
  // The library's conversion computes in double on the x87 here: at 53 bits
  // it rounds once, as it does everywhere else.
  const unsigned short palabraDeControl = X87ReadControlWord();
  X87LoadControlWord(kX87ControlWordDouble);
#endif
  const std::from_chars_result r = std::from_chars(texto, p, resultado);
#if GRADOVERT_X87_EVALUATES_DOUBLE
  X87LoadControlWord(palabraDeControl);
#endif
  if (r.ec != std::errc{} || r.ptr != p) {
    return false;
  }
  valor = resultado;
  return true;
}

}  // namespace gradovert
