# SPDX-License-Identifier: MIT
"""The dialogue's texts as the Python tests and benchmarks expect them, read
from dialogue_texts.json beside this file, and the pieces of a run that the
tests put together from them."""
import json
import os

with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "dialogue_texts.json"),
          encoding="ascii") as _f:
    _TEXTS = json.load(_f)

GREETING = _TEXTS["greeting"]
BANNER = _TEXTS["banner"]
CREDIT = _TEXTS["credit"]
MENU = _TEXTS["menu"]
INVALID = _TEXTS["invalid_choice"]
FAHRENHEIT_PROMPT = _TEXTS["fahrenheit_prompt"]
CELSIUS_PROMPT = _TEXTS["celsius_prompt"]
CELSIUS_LABEL = _TEXTS["celsius_label"]
FAHRENHEIT_LABEL = _TEXTS["fahrenheit_label"]
CONTINUE = _TEXTS["continue_question"]

for _name, _text in list(globals().items()):
    if _name.isupper():
        for _piece in (_text if isinstance(_text, list) else [_text]):
            if not all(c in "\t\n" or " " <= c <= "~" for c in _piece):
                raise ValueError("dialogue_texts.json: %s is not plain ASCII text" % _name)

# The welcome screen: the greeting, each banner row and the credit line on a
# line of its own, and an empty line.
WELCOME = GREETING + "".join(row + "\n" for row in BANNER) + CREDIT + "\n\n"


def last_line(text):
    """What a text leaves on its last line: a prompt as the screen shows it."""
    return text[text.rfind("\n") + 1:]


def fc(shown):
    """The Fahrenheit prompt and the Celsius result showing `shown`."""
    return FAHRENHEIT_PROMPT + CELSIUS_LABEL + shown + "\n"


def cf(shown):
    """The Celsius prompt and the Fahrenheit result showing `shown`."""
    return CELSIUS_PROMPT + FAHRENHEIT_LABEL + shown + "\n"
