// SPDX-License-Identifier: MIT
// The whole dialogue on string streams. Whatever the input, the menu
// returns (the program would then end with status 0), writes nothing but
// whole cycles of its own texts, and writes at most a bounded amount per
// character of input: every cycle but the last takes at least one character.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "dialogue/menu.h"
#include "dialogue_texts.h"
#include "fuzz_support.h"

using namespace gradovert;

namespace {

const std::string kFahrenheit = kFahrenheitPrompt + kCelsiusLabel;
const std::string kCelsius = kCelsiusPrompt + kFahrenheitLabel;

// The longest temperature in the display form, "-1.17549e-38", with room.
const std::size_t kLargoNumero = 16;

// The most that one cycle writes: the menu and a conversion.
const std::size_t kMaxCiclo =
    kMenu.size() + kFahrenheit.size() + kCelsius.size() + kLargoNumero + 1 + kContinue.size() + 1;

bool Sigue(const std::string& s, std::size_t& pos, const std::string& pieza) {
  if (s.compare(pos, pieza.size(), pieza) != 0) {
    return false;
  }
  pos += pieza.size();
  return true;
}

// A temperature in the display form, up to its line break.
bool Numero(const std::string& s, std::size_t& pos) {
  const std::size_t fin = s.find('\n', pos);
  if (fin == std::string::npos || fin == pos || fin - pos > kLargoNumero) {
    return false;
  }
  const std::string numero = s.substr(pos, fin - pos);
  char* usado = nullptr;
  std::strtod(numero.c_str(), &usado);
  if (usado != numero.c_str() + numero.size()) {
    return false;
  }
  pos = fin + 1;
  return true;
}

// Splits the output into cycles; returns how many, or -1 when it is not
// made of whole cycles. Only the last cycle may stop after the menu.
long Ciclos(const std::string& s) {
  std::size_t pos = 0;
  long ciclos = 0;
  while (pos < s.size()) {
    if (!Sigue(s, pos, kMenu)) {
      return -1;
    }
    ++ciclos;
    if (pos == s.size()) {
      break;
    }
    if (Sigue(s, pos, kInvalid)) {
      continue;
    }
    if (!(Sigue(s, pos, kFahrenheit) || Sigue(s, pos, kCelsius)) || !Numero(s, pos) ||
        !Sigue(s, pos, kContinue) || !Sigue(s, pos, "\n")) {
      return -1;
    }
  }
  return ciclos;
}

// Keeps what is written, and stops the run as soon as it grows past its
// bound, so that a menu that never ends shows at once.
class SalidaAcotada : public std::streambuf {
 public:
  explicit SalidaAcotada(std::size_t limite) : limite_(limite) {}
  const std::string& texto() const { return texto_; }

 protected:
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      const char ch = traits_type::to_char_type(c);
      xsputn(&ch, 1);
    }
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    texto_.append(s, static_cast<std::size_t>(n));
    FUZZ_CHECK(texto_.size() <= limite_);
    return n;
  }

 private:
  std::size_t limite_;
  std::string texto_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  SalidaAcotada salida(kMaxCiclo * (size + 1));
  std::ostream out(&salida);
  in.tie(&out);
  CorreMenu(in, out);

  const long ciclos = Ciclos(salida.texto());
  FUZZ_CHECK(ciclos >= 1);
  FUZZ_CHECK(static_cast<std::size_t>(ciclos) <= size + 1);
  return 0;
}
