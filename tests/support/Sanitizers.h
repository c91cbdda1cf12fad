#pragma once
// True in the build under AddressSanitizer (and UndefinedBehaviorSanitizer,
// which test.sh builds with it): there the program needs far more memory and
// address space, and descriptors of the runtime's own, than a player's build.

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif
