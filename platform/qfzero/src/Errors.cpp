/*
 * Raises catalogued messages as thrown diagnostics and holds the state of the test fault. armFault
 * sets the countdown and clears the fired flag, fireFault sets the flag before it throws, and
 * disarmFault zeroes the countdown alone, so faultFired still answers afterwards.
 */
#include <qf/zero/Errors.hpp>

#include <qf/zero/FaultInjection.hpp>

#include <vksv/Diagnostics.hpp>

namespace qf::zero {
namespace errors {

void raise(char const* catalog, char const* key, std::vector<std::u16string> arguments) {
  vksvThrowIExceptionFromDiagnostic(
      vksvCreateDiagnostic(resource_core::BaseMsgID(catalog, key, std::move(arguments))));
}

} // namespace errors

namespace testing {
namespace detail {
std::uint64_t g_faultCountdown = 0;
namespace {
bool g_fired = false;
}
void fireFault() {
  g_fired = true;
  errors::raise(errors::kMessages, "InjectedFault");
}
bool& fired() { return g_fired; }
} // namespace detail

void armFault(std::uint64_t n) noexcept {
  detail::g_faultCountdown = n;
  detail::fired() = false;
}
void disarmFault() noexcept { detail::g_faultCountdown = 0; }
bool faultFired() noexcept { return detail::fired(); }

} // namespace testing
} // namespace qf::zero
