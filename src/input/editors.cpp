#include "input/editors.h"

#include "input/console.h"

ShortText UpperCaseText(std::string_view text) {
  ShortText out(text.substr(0, 79));
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}
