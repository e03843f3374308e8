// SPDX-License-Identifier: MIT
/* The floor for the throughput, system-call and start-up figures: the same
 * dialogue as gradovert, written the plainest way C allows.
 *
 * Same bytes out for the same bytes in (for well-formed runs), the same
 * flushes (one after each banner row and the credit line; per cycle one
 * before each of the three reads and one after the result line), stdio
 * reads one getc at a time with one ungetc of look-ahead, strtod for the
 * decimal text and printf("%g") for the result. It is a yardstick only: it
 * does not try to match gradovert on every malformed input. The texts come
 * from dialogue_texts.h, which the build writes from tests/dialogue_texts.json.
 */
#include <ctype.h>
#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "dialogue_texts.h"

static int input_bad; /* set once a read has failed or met the end */

static const char *const banner[GRADOVERT_BANNER_ROW_COUNT] = {GRADOVERT_BANNER_ROWS};

/* Flushes, skips white space and returns the first other character, or EOF
 * (after which every read fails). */
static int start_read(void) {
  int c;
  if (input_bad) {
    return EOF;
  }
  fflush(stdout);
  do {
    c = getc(stdin);
  } while (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r');
  if (c == EOF) {
    input_bad = 1;
  }
  return c;
}

static unsigned read_choice(void) {
  unsigned long value = 0;
  int digits = 0;
  int c = start_read();
  if (c == EOF) {
    return 0;
  }
  if (c == '+') {
    c = getc(stdin);
  }
  while (c >= '0' && c <= '9') {
    if (value <= 65535) {
      value = value * 10 + (unsigned long)(c - '0');
    }
    digits = 1;
    c = getc(stdin);
  }
  if (c == EOF) {
    input_bad = 1;
  } else {
    ungetc(c, stdin);
  }
  if (!digits || value > 65535) {
    input_bad = 1;
    return 0;
  }
  return (unsigned)value;
}

static float read_decimal(void) {
  char text[512];
  size_t n = 0;
  int c = start_read();
  if (c == EOF) {
    return NAN;
  }
  while (n + 1 < sizeof text &&
         (isdigit(c) || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) {
    text[n++] = (char)c;
    c = getc(stdin);
  }
  text[n] = '\0';
  if (c == EOF) {
    input_bad = 1;
  } else {
    ungetc(c, stdin);
  }
  {
    char *end = NULL;
    double d;
    errno = 0;
    d = strtod(text, &end);
    if (end == text || (errno == ERANGE && isinf(d))) {
      input_bad = 1;
      return NAN;
    }
    return (float)d;
  }
}

/* The same steps as gradovert's formulas, in long double. */
static float fahrenheit_to_celsius(float f) {
  return (float)(((long double)f - 32.0L) * 5.0L / 9.0L);
}
static float celsius_to_fahrenheit(float c) {
  return (float)((long double)c * 9.0L / 5.0L + 32.0L);
}

static int ask_continue(void) {
  float go;
  fputs(GRADOVERT_CONTINUE_QUESTION, stdout);
  go = read_decimal();
  fputs("\n", stdout);
  return go == 1.0f && !input_bad;
}

int main(void) {
  int i;
  fputs(GRADOVERT_GREETING, stdout);
  for (i = 0; i < GRADOVERT_BANNER_ROW_COUNT; ++i) {
    fputs(banner[i], stdout);
    fputs("\n", stdout);
    fflush(stdout);
  }
  fputs(GRADOVERT_CREDIT "\n\n", stdout);
  fflush(stdout);

  for (;;) {
    unsigned choice;
    fputs(GRADOVERT_MENU, stdout);
    choice = read_choice();
    if (choice == 1) {
      float f;
      fputs(GRADOVERT_FAHRENHEIT_PROMPT, stdout);
      f = read_decimal();
      printf("%s%g\n", GRADOVERT_CELSIUS_LABEL, (double)fahrenheit_to_celsius(f));
      fflush(stdout);
    } else if (choice == 2) {
      float c;
      fputs(GRADOVERT_CELSIUS_PROMPT, stdout);
      c = read_decimal();
      printf("%s%g\n", GRADOVERT_FAHRENHEIT_LABEL, (double)celsius_to_fahrenheit(c));
      fflush(stdout);
    } else if (choice == 9) {
      return 0;
    } else {
      fputs(GRADOVERT_INVALID_CHOICE, stdout);
      if (input_bad) {
        return 0;
      }
      continue;
    }
    if (!ask_continue()) {
      return 0;
    }
  }
}
