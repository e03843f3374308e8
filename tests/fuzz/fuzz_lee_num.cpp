// SPDX-License-Identifier: MIT
// The integer read against a model of it written from its rules: arbitrary
// bytes are read with LeeNum again and again, as the menu would, until the
// stream carries a mark; then one more read must fail at once.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "dialogue/number_input.h"
#include "fuzz_support.h"

using namespace gradovert;

namespace {

struct Esperado {
  Lectura resultado;
  std::size_t tomados;  // characters the read takes
  num valor;            // stored when resultado is ValorGuardado
  std::ios_base::iostate marcas;
};

// Skip the six blanks; at the end, Input ended. Then an optional "+" and a
// run of decimal digits, all taken; the value is good up to 65535.
Esperado Modelo(const std::string& s, std::size_t desde) {
  const std::size_t n = s.size();
  std::size_t i = desde;
  while (i < n && EsBlancoC(s[i])) {
    ++i;
  }
  if (i == n) {
    return {Lectura::EntradaTerminada, i - desde, 0,
            std::ios_base::failbit | std::ios_base::eofbit};
  }
  if (s[i] == '+') {
    ++i;
  }
  std::size_t digitos = 0;
  std::uint32_t valor = 0;
  bool demasiado = false;
  while (i < n && EsDigitoC(s[i])) {
    ++digitos;
    if (!demasiado) {
      valor = valor * 10 + static_cast<std::uint32_t>(s[i] - '0');
      demasiado = valor > 65535;
    }
    ++i;
  }
  std::ios_base::iostate marcas = i == n ? std::ios_base::eofbit : std::ios_base::goodbit;
  if (digitos > 0 && !demasiado) {
    return {Lectura::ValorGuardado, i - desde, static_cast<num>(valor), marcas};
  }
  marcas |= std::ios_base::failbit;
  return {Lectura::LecturaFallida, i - desde, 0, marcas};
}

const num kIntacto = 54321;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string texto(reinterpret_cast<const char*>(data), size);
  EntradaAtada entrada(texto);
  std::istringstream& in = entrada.in;
  const CuentaVaciados& atado = entrada.atado;

  std::size_t pos = 0;
  while (in.good()) {
    const Esperado e = Modelo(texto, pos);
    num destino = kIntacto;
    const long vaciados = atado.vaciados();
    const Lectura r = LeeNum(in, destino);
    FUZZ_CHECK(atado.vaciados() == vaciados + 1);
    FUZZ_CHECK(r == e.resultado);
    FUZZ_CHECK(Tomados(in) == pos + e.tomados);
    FUZZ_CHECK(in.rdstate() == e.marcas);
    FUZZ_CHECK(destino == (r == Lectura::ValorGuardado ? e.valor : kIntacto));
    pos += e.tomados;
  }

  ChequeaMarcaDuradera(entrada, pos, kIntacto, LeeNum);
  return 0;
}
