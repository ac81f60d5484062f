// Which of the processor's vector instructions the program may use: all it
// has, or fewer where FLIPWISE_SIMD says so (to try each path as a
// processor without the others would run it).
#pragma once

namespace flipwise {

enum class Processor { none, ssse3, avx2, avx512 };

// True unless FLIPWISE_SIMD names a lower level than `level`: none, ssse3,
// avx2 or avx512. Whether the processor has it is asked apart.
bool processor_allows(Processor level);

}  // namespace flipwise
