#include "contract/cbor.h"

#include <exception>
#include <string>
#include <utility>

namespace tavrin::hal::cbor {
namespace {

using nlohmann::json;

// Builds the document from the decoder's events, refusing what a frame cannot honestly hold.
class Builder {
  public:
    Builder(int maxDepth, std::size_t maxLength, std::size_t maxKept)
        : maxDepth_(maxDepth), maxLength_(maxLength), maxKept_(maxKept) {}

    bool null() { return put(nullptr); }
    bool boolean(bool value) { return put(value); }
    bool number_integer(json::number_integer_t value) { return put(value); }
    bool number_unsigned(json::number_unsigned_t value) { return put(value); }
    bool number_float(json::number_float_t value, const json::string_t& /*text*/) {
        return put(value);
    }
    bool string(json::string_t& value) { return put(std::move(value)); }
    bool binary(json::binary_t& value) { return put(json::binary(std::move(value))); }
    bool start_object(std::size_t length) { return open(json::value_t::object, length); }
    bool key(json::string_t& name) {
        key_ = std::move(name);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t length) { return open(json::value_t::array, length); }
    bool end_array() { return close(); }
    template <class Exception>
    bool parse_error(std::size_t /*position*/, const std::string& /*token*/,
                     const Exception& /*error*/) {
        failed_ = true;
        return false;
    }

    bool failed() const { return failed_ || !open_.empty() || skipped_ > 0; }
    json take() { return std::move(root_); }

  private:
    json* place(json&& value) {
        if (open_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        json& parent = *open_.back();
        if (parent.is_array()) {
            parent.push_back(std::move(value));
            return &parent.back();
        }
        json& slot = parent[key_];
        slot = std::move(value);
        return &slot;
    }
    // Inside an entry past an array's kept ones, or at such an entry.
    bool skipping() const {
        return skipped_ > 0 ||
               (!open_.empty() && open_.back()->is_array() && open_.back()->size() >= maxKept_);
    }
    bool put(json&& value) {
        if (!skipping()) {
            place(std::move(value));
        }
        return true;
    }
    bool open(json::value_t kind, std::size_t length) {
        // Length is SIZE_MAX for indefinite-length containers. Skipped containers count towards
        // the depth too: the decoder recurses into them all the same. A skipped container is
        // never built: a request full of empty arrays must cost no allocation per entry.
        if (static_cast<int>(open_.size() + skipped_) >= maxDepth_ ||
            (length != static_cast<std::size_t>(-1) && length > maxLength_)) {
            failed_ = true;
            return false;
        }
        if (skipping()) {
            ++skipped_;
        } else {
            open_.push_back(place(json(kind)));
        }
        return true;
    }
    bool close() {
        if (skipped_ > 0) {
            --skipped_;
            return true;
        }
        if (open_.empty()) {
            failed_ = true;
            return false;
        }
        open_.pop_back();
        return true;
    }

    int maxDepth_;
    std::size_t maxLength_;
    std::size_t maxKept_;
    std::size_t skipped_ = 0;  // open containers being skipped
    json root_;
    std::vector<json*> open_;
    json::string_t key_;
    bool failed_ = false;
};

}  // namespace

std::optional<json> decode(std::span<const std::uint8_t> bytes, int maxDepth, std::size_t maxKept) {
    // Each entry takes at least one byte, so no honest container declares more than this.
    Builder builder(maxDepth, bytes.size(), maxKept);
    try {
        const bool ok = json::sax_parse(bytes.begin(), bytes.end(), &builder,
                                        json::input_format_t::cbor, /*strict=*/true);
        if (!ok || builder.failed()) {
            return std::nullopt;
        }
        return builder.take();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool encode(const json& value, std::vector<std::uint8_t>& out) {
    const std::size_t before = out.size();
    try {
        json::to_cbor(value, out);
        return true;
    } catch (const std::exception&) {
        out.resize(before);
        return false;
    }
}

}  // namespace tavrin::hal::cbor
