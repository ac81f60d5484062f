/*
 * Caps the vector level by an environment variable read once, at the first query.
 */
#include "platform/processor.h"

#include <cstdlib>
#include <string_view>

namespace flipwise {
namespace {

Processor highest_allowed() {
  const char* asked = std::getenv("FLIPWISE_SIMD");
  if (!asked) return Processor::avx512;
  const std::string_view name = asked;
  if (name == "none") return Processor::none;
  if (name == "ssse3") return Processor::ssse3;
  if (name == "avx2") return Processor::avx2;
  // Any other value, even a misspelt one, sets no limit.
  return Processor::avx512;
}

}  // namespace

bool processor_allows(Processor level) {
  static const Processor highest = highest_allowed();
  // The enumerators must rise: under avx2 (2), ssse3 (1) passes and avx512 (3) fails.
  return static_cast<int>(level) <= static_cast<int>(highest);
}

}  // namespace flipwise
