#pragma once
// How many times slower the code under test runs in this build: ThreadSanitizer makes every memory
// access a call into its runtime, AddressSanitizer checks each one against its shadow memory. A
// bound on the time the program's own work takes (a guard against work that grows out of bounds,
// not a wait for a peer) is multiplied by it, so that the sanitizer builds run the same cases. The
// end-to-end cases are built in the tree of the nibwise they start, with the same sanitizers.
namespace nw::test {

#if defined(__SANITIZE_THREAD__)
inline constexpr double kSanitizerSlowdown = 10;
#elif defined(__SANITIZE_ADDRESS__)
inline constexpr double kSanitizerSlowdown = 3;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
inline constexpr double kSanitizerSlowdown = 10;
#elif __has_feature(address_sanitizer)
inline constexpr double kSanitizerSlowdown = 3;
#else
inline constexpr double kSanitizerSlowdown = 1;
#endif
#else
inline constexpr double kSanitizerSlowdown = 1;
#endif

}  // namespace nw::test
