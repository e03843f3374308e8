// SPDX-License-Identifier: MIT
#include "dialogue/decimal_conversion.h"

// Not on WebAssembly, which converts with musl's strtod (below).
#if !defined(__EMSCRIPTEN__)
#include <fast_float/fast_float.h>
#endif

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <system_error>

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
  char texto[kLargoTexto + 1];  // and a null after it for strtod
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

  // One conversion, correctly rounded to double. It follows no locale: "."
  // is the decimal point whatever the process's settings.
  double resultado = 0.0;
#if defined(__EMSCRIPTEN__)
  // WebAssembly: musl's strtod, correctly rounded and with "." alone, which
  // the C++ library's number facets link into the program anyway; fast_float
  // would add its tables of powers of five to every download of the web page.
  *p = '\0';
  char* fin = nullptr;
  resultado = std::strtod(texto, &fin);
  if (fin != p) {
    return false;
  }
#else
  // fast_float, compiled into the program (so on 32-bit x86 with the
  // program's SSE double, never on the x87).
  const fast_float::from_chars_result r = fast_float::from_chars(texto, p, resultado);
  if (r.ec != std::errc{} || r.ptr != p) {
    return false;
  }
#endif
  // The conversion gives an infinity beyond the double range and a zero below
  // half the least subnormal, and reports neither. Both are range errors
  // here: the text holds only digits, so an infinity is always an overflow,
  // and a zero from a nonzero digit is an underflow. A subnormal is a value.
  if (std::isinf(resultado) || (resultado == 0.0 && d.cuenta != 0)) {
    return false;
  }
  valor = resultado;
  return true;
}

}  // namespace gradovert
