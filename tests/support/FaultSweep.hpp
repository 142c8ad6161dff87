// The fault sweep: runs an edit with its 1st, 2nd, 3rd, ... recorded change failing until it
// runs through, and lets the test look at what each failure left behind.
#pragma once

#include <foundation/core/except/IException.hpp>
#include <qf/zero/FaultInjection.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

namespace sd::test {

/// Runs `edit` with the nth change of any model failing, for n = 1, 2, ... until the fault no
/// longer fires. Each failure must reach the caller as "InjectedFault"; `check(n)` then looks
/// at the models. The sweep stops at the first fatal failure or after `limit` points.
/// Returns the number of points at which a fault fired.
inline std::uint64_t sweepFaults(std::function<void()> const &edit,
                                 std::function<void(std::uint64_t)> const &check,
                                 std::uint64_t limit = 100000) {
  namespace faults = qf::zero::testing;
  std::uint64_t points = 0;
  for (std::uint64_t n = 1; n <= limit; ++n) {
    bool threw = false;
    bool fired = false;
    {
      faults::ScopedFault const fault(n);
      try {
        edit();
      } catch (foundation::core::except::IException const &e) {
        threw = true;
        EXPECT_EQ(e.key(), "InjectedFault") << "at change " << n;
      }
      fired = faults::faultFired();
    }
    if (!fired) {
      EXPECT_FALSE(threw);
      return points;
    }
    ++points;
    EXPECT_TRUE(threw) << "the fault at change " << n << " did not reach the caller";
    check(n);
    if (::testing::Test::HasFatalFailure())
      return points;
  }
  ADD_FAILURE() << "the sweep does not end";
  return points;
}

} // namespace sd::test
