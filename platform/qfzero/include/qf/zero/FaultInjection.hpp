// Fault injection for tests: makes the Nth recorded write, creation or destruction in any
// model throw "qf0:messages" "InjectedFault", before that change is made.
#pragma once

#include <qf/zero/Export.hpp>

#include <cstdint>

namespace qf::zero::testing {

/// Arms the hook: the `n`th change point from now throws (n >= 1). 0 disarms it.
QF_ZERO_API void armFault(std::uint64_t n) noexcept;
QF_ZERO_API void disarmFault() noexcept;
/// True when the armed fault has fired since the last `armFault`.
QF_ZERO_API bool faultFired() noexcept;

namespace detail {
QF_ZERO_API extern std::uint64_t g_faultCountdown;
[[noreturn]] QF_ZERO_API void fireFault();
/// Called before every recorded change; costs one compare while disarmed.
inline void faultPoint() {
  if (g_faultCountdown != 0 && --g_faultCountdown == 0)
    fireFault();
}
} // namespace detail

/// Arms the hook for a scope and disarms it at the end.
class ScopedFault {
public:
  explicit ScopedFault(std::uint64_t n) noexcept { armFault(n); }
  ~ScopedFault() { disarmFault(); }
  ScopedFault(ScopedFault const&) = delete;
  ScopedFault& operator=(ScopedFault const&) = delete;
};

} // namespace qf::zero::testing
