// Numbers as people read them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// "24,772,608"
inline std::string with_commas(uint64_t count) {
  std::string text = std::to_string(count);
  // Works from the right, so that places still to come don't shift: 24772608, then 24772,608, then
  // 24,772,608.
  for (size_t end = text.size(); end > 3; end -= 3) text.insert(end - 3, ",");
  return text;
}

// "0x80060000"
inline std::string hex(uint32_t word) {
  char text[sizeof "0x00000000"];
  std::snprintf(text, sizeof text, "0x%08X", word);
  return text;
}
