// The journal of writes: every set the driver received, answered or refused, oldest first, for
// tests and tools to read what was just written. A long-running server keeps the most recent
// 10,000 (and at most about 2 MiB of values, an array kept to the 16 entries the driver reads);
// sequence numbers keep counting, so a reader sees where older records were dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "contract/hal.h"

namespace tavrin::core {

// One set the driver received, in arrival order.
struct WriteRecord {
    std::uint64_t seq = 0;
    hal::ObjectId object = 0;
    std::uint32_t selector = 0;
    hal::Value value;
    hal::Status status = 0;
};

class WriteJournal {
  public:
    void record(hal::ObjectId object, std::uint32_t selector, const hal::Value& value,
                hal::Status status);
    [[nodiscard]] const std::vector<WriteRecord>& records() const { return records_; }

  private:
    std::vector<WriteRecord> records_;
    std::uint64_t nextSeq_ = 1;
    std::size_t bytes_ = 0;
};

}  // namespace tavrin::core
