// Stand-ins for kernels. The same arguments always give the same bytes.
#pragma once

#include <random>

#include "image/bytes.h"

inline Bytes noise(size_t size) {
  std::mt19937 random(size);
  Bytes bytes(size);
  for (uint8_t& byte : bytes) byte = random();
  return bytes;
}

// Makes an encoder use every kind of symbol: fresh bytes, and copies both short and long, from
// near and far, often from a recent distance again.
inline Bytes sample_kernel(size_t size) {
  std::mt19937 random(size);
  const auto up_to_bits = [&](int most) {
    const int bits = random() % (most + 1);
    return random() % (1u << bits);
  };
  size_t distances[4] = {1, 1, 1, 1};
  Bytes bytes{0x7A};
  while (bytes.size() < size) {
    if (random() % 2) {
      bytes.push_back(up_to_bits(8));
      continue;
    }
    size_t& distance = distances[random() % 4];
    if (random() % 2) distance = 1 + up_to_bits(20) % bytes.size();
    for (size_t left = 1 + up_to_bits(random() % 16 ? 4 : 9); left > 0; --left) {
      bytes.push_back(bytes[bytes.size() - distance]);
    }
  }
  bytes.resize(size);
  return bytes;
}
