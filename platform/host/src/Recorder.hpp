// A process-wide list of records (warnings, assertion failures) that tests read back.
#pragma once

#include <mutex>
#include <utility>
#include <vector>

namespace host::detail {

template <typename Record>
class Recorder {
public:
  void add(Record record) {
    std::lock_guard<std::mutex> lock(mutex_);
    records_.push_back(std::move(record));
  }

  /// The records so far, oldest first.
  std::vector<Record> snapshot() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return records_;
  }

  void clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    records_.clear();
  }

private:
  mutable std::mutex mutex_;
  std::vector<Record> records_;
};

} // namespace host::detail
