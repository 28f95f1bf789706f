// CBOR written and read in place, for the messages exchanged 25 times a second: no document is
// built between the bytes and the values (cbor.h builds one, for JSON and for what the server
// must check at length). Definite lengths only, which is all this protocol's encoders write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::hal::cbor {

class Writer {
  public:
    explicit Writer(std::vector<std::uint8_t>& out) : out_(out) {}

    void unsignedInt(std::uint64_t value) { head(kUnsigned, value); }
    void signedInt(std::int64_t value);
    void text(std::string_view value);
    void array(std::size_t entries) { head(kArray, entries); }
    void map(std::size_t entries) { head(kMap, entries); }
    // Floats keep the width they are written with.
    void float32(float value);
    void float64(double value);
    // An item encoded elsewhere, appended as it is.
    void raw(std::span<const std::uint8_t> item) {
        out_.insert(out_.end(), item.begin(), item.end());
    }

    enum Major : std::uint8_t {
        kUnsigned = 0,
        kNegative = 1,
        kBytes = 2,
        kText = 3,
        kArray = 4,
        kMap = 5,
        kTag = 6,
        kSimple = 7,
    };

  private:
    void head(Major major, std::uint64_t value);
    void bigEndian(std::uint64_t value, int bytes);

    std::vector<std::uint8_t>& out_;
};

class Reader {
  public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    struct Head {
        Writer::Major major;
        std::uint64_t value;  // the count of a container, the length of a string, the number
        std::uint8_t info;    // the low five bits: for floats, their width
    };
    // The major type of the next item, not consumed.
    std::optional<Writer::Major> peek() const {
        return atEnd()
                   ? std::nullopt
                   : std::optional<Writer::Major>(static_cast<Writer::Major>(bytes_[at_] >> 5U));
    }
    // The next item's head, consumed; nullopt at the end, on truncation or an indefinite length.
    std::optional<Head> head();

    bool unsignedInt(std::uint64_t& out);
    bool signedInt(std::int64_t& out);
    bool text(std::string& out);
    // A float of any width; `single` says whether it was written as a float32 or narrower.
    bool floating(double& out, bool& single);
    // A container's count, checked against what the remaining bytes can hold.
    bool array(std::size_t& entries) { return container(Writer::kArray, entries); }
    bool map(std::size_t& entries) { return container(Writer::kMap, entries); }
    // Passes over one whole item, nested no deeper than `depth`; false for a tagged one.
    bool skip(int depth);

    std::size_t offset() const { return at_; }
    bool atEnd() const { return at_ == bytes_.size(); }
    std::span<const std::uint8_t> bytes() const { return bytes_; }

  private:
    bool container(Writer::Major major, std::size_t& entries);
    std::optional<std::uint64_t> bigEndian(int bytes);

    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

}  // namespace tavrin::hal::cbor
