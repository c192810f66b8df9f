// SPDX-License-Identifier: GPL-2.0-or-later
// Random terminal bytes into the input decoder: no crash, well-formed key codes, and the
// same result however the bytes are split across reads.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/terminal/input_decoder.h"

namespace {
void Check(bool ok) {
  if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t chunk = data[0] % 7 + 1;
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  KeyDecoder whole;
  DecodedInput once;
  FeedInput(whole, bytes, once);
  FlushInput(whole, once);

  KeyDecoder pieces;
  DecodedInput split;
  for (std::size_t at = 0; at < bytes.size(); at += chunk)
    FeedInput(pieces, bytes.substr(at, chunk), split);
  FlushInput(pieces, split);

  Check(once.keys == split.keys && once.mouse == split.mouse && once.answers == split.answers);
  Check(whole.pending.empty() && pieces.pending.empty());
  // An extended key is always 0 and a scan code.
  for (std::size_t i = 0; i < once.keys.size(); ++i)
    if (once.keys[i] == 0) Check(++i < once.keys.size());
  return 0;
}
