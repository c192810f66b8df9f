// SPDX-License-Identifier: GPL-2.0-or-later
// Linked into the test program as an object of its own, so that this KitEnter is the one
// every kit operation calls and the program's never comes in.
#include "kit_seam.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <utility>

namespace {

constexpr std::size_t OpCount = static_cast<std::size_t>(KitOp::Count);

struct {
  int failNext[OpCount];
  int calls[OpCount];
  void (*watcher)(KitOp op);
} Seam = {};

}  // namespace

int KitEnter(KitOp op) {
  const auto index = static_cast<std::size_t>(op);
  ++Seam.calls[index];
  if (Seam.watcher != nullptr) Seam.watcher(op);
  return std::exchange(Seam.failNext[index], 0);
}

void KitFailNext(KitOp op, int code) {
  Seam.failNext[static_cast<std::size_t>(op)] = code;
}

int KitCallCount(KitOp op) {
  return Seam.calls[static_cast<std::size_t>(op)];
}

void KitWatchCalls(void (*watcher)(KitOp op)) {
  Seam.watcher = watcher;
}

void KitResetSeam() {
  Seam.watcher = nullptr;
  std::fill(std::begin(Seam.failNext), std::end(Seam.failNext), 0);
  std::fill(std::begin(Seam.calls), std::end(Seam.calls), 0);
}
