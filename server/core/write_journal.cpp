#include "core/write_journal.h"

#include <algorithm>
#include <iterator>

#include "contract/properties.h"
#include "core/set_values.h"

namespace tavrin::core {
namespace {

// A driver serving for months under a control storm keeps its memory flat: the journal is for
// reading what was just written, not an archive.
constexpr std::size_t kMaxRecords = 10000;
constexpr std::size_t kMaxBytes = std::size_t{2} << 20U;

// What a set carried that the driver looks at: an array's first 16 entries. A client that sends
// a million entries is recorded as sending the sixteen the driver read.
hal::Value usedPart(const hal::Value& value) {
    const auto* array = std::get_if<hal::Array>(&value);
    if (array == nullptr || array->size() <= static_cast<std::size_t>(driver::kChannels)) {
        return value;
    }
    return hal::Array(array->begin(), array->begin() + driver::kChannels);
}

}  // namespace

void WriteJournal::record(hal::ObjectId object, std::uint32_t selector, const hal::Value& value,
                          hal::Status status) {
    records_.push_back(WriteRecord{nextSeq_++, object, selector, usedPart(value), status});
    bytes_ += approximateSize(records_.back().value);
    if (records_.size() <= kMaxRecords && bytes_ <= kMaxBytes) {
        return;
    }
    // Drop the oldest quarter at once, so that trimming costs little per write.
    const std::size_t drop = std::max<std::size_t>(records_.size() / 4, 1);
    for (std::size_t k = 0; k < drop; ++k) {
        bytes_ -= approximateSize(records_[k].value);
    }
    records_.erase(records_.begin(), records_.begin() + static_cast<std::ptrdiff_t>(drop));
}

}  // namespace tavrin::core
