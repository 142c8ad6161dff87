// Runs a piece of a test on a thread with a small stack: code that recurses over the depth
// of its input overflows it and crashes the test.
#pragma once

#include <gtest/gtest.h>

#include <pthread.h>

#include <cstddef>
#include <exception>
#include <functional>

namespace iotest {

/// 1 MiB: far below the depth of the deep texts of the tests, ample for anything flat
/// (sanitizer builds included).
inline constexpr std::size_t kSmallStack = std::size_t{1} << 20;

inline void runWithSmallStack(std::function<void()> const& f, std::size_t stack = kSmallStack) {
  struct Job {
    std::function<void()> const* f;
    std::exception_ptr error;
  } job{&f, nullptr};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stack);
  pthread_t thread;
  auto entry = [](void* arg) -> void* {
    auto* j = static_cast<Job*>(arg);
    try {
      (*j->f)();
    } catch (...) {
      j->error = std::current_exception();
    }
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, entry, &job), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  if (job.error)
    std::rethrow_exception(job.error);
}

} // namespace iotest
