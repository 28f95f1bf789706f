// The wire codec: every value type survives a round trip with its exact type, and what is not a
// well-formed message is refused without harm.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "contract/cbor.h"
#include "contract/frame.h"
#include "contract/wire.h"

namespace tavrin::hal {
namespace {

using nlohmann::json;

// The double and float forms are kept apart because the type of the constant picks the alternative
// that a Number holds, and the tests compare that alternative as well as the value.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();
constexpr float kInff = std::numeric_limits<float>::infinity();

// Equality that counts NaN equal to NaN of the same type (operator== of the variants would not).
bool sameNumber(const Number& a, const Number& b) {
    // Different types are unequal even when the numbers agree: a float 1.0 is not an int32 1. The
    // check must come first, because the std::get in the visitor would throw if b held another
    // alternative.
    if (a.value.index() != b.value.index()) {
        return false;
    }
    return std::visit(
        [&b](auto x) {
            const auto y = std::get<decltype(x)>(b.value);
            if constexpr (std::is_floating_point_v<decltype(x)>) {
                // Any NaN matches any other NaN of the type. Its sign and payload bits are left
                // out, so a NaN that was narrowed and widened on the way still counts as equal.
                if (std::isnan(x)) {
                    return std::isnan(y);
                }
                return std::memcmp(&x, &y, sizeof(x)) == 0;  // also tells -0.0 from 0.0
            } else {
                return x == y;
            }
        },
        a.value);
}

// Equality of whole values by the rules of sameNumber, applied to a bare double, to a Number and
// to each entry of an array. Two values holding different alternatives are unequal, so a double
// 2.0 never matches a Number holding 2.0.
bool sameValue(const Value& a, const Value& b) {
    if (a.index() != b.index()) {
        return false;
    }
    if (const auto* x = std::get_if<double>(&a)) {
        return sameNumber(Number{*x}, Number{std::get<double>(b)});
    }
    if (const auto* x = std::get_if<Number>(&a)) {
        return sameNumber(*x, std::get<Number>(b));
    }
    if (const auto* x = std::get_if<Array>(&a)) {
        const auto& y = std::get<Array>(b);
        if (x->size() != y.size()) {
            return false;
        }
        for (std::size_t i = 0; i < x->size(); ++i) {
            const auto* xs = std::get_if<std::string>(&(*x)[i]);
            const auto* ys = std::get_if<std::string>(&y[i]);
            // The order of the conditions matters. The first rejects a string paired with a
            // number, the second compares two strings, and only when neither entry is a string
            // does the third call std::get<Number>, which would throw on a string.
            if ((xs != nullptr) != (ys != nullptr) || (xs != nullptr && *xs != *ys) ||
                (xs == nullptr && !sameNumber(std::get<Number>((*x)[i]), std::get<Number>(y[i])))) {
                return false;
            }
        }
        return true;
    }
    // What is left, such as a uint32 or a string, has no NaN or signed zero, so the plain
    // comparison is exact.
    return a == b;
}

// The span points into the caller's vector, so it must be used before that vector is encoded into
// again or destroyed. A frame that does not scan as complete is only recorded as a failure, since
// ASSERT macros cannot be used in a function that returns a value.
std::span<const std::uint8_t> payloadOf(const std::vector<std::uint8_t>& frame) {
    std::size_t size = 0;
    EXPECT_EQ(frame::scan(frame, size), frame::Scan::Complete);
    return {frame.data() + frame::kHeaderSize, size};
}

// Cycles through the four entry types by index: 0 gives "entry 0", 1 gives the float 1/3, 2 gives
// the int32 2, 3 gives the double 3/7, and 4 starts again with "entry 4". The result depends on n
// alone, so it can be rebuilt for comparison.
Array bigArray(std::size_t n) {
    Array array;
    for (std::size_t i = 0; i < n; ++i) {
        switch (i % 4) {
            case 0:
                array.emplace_back("entry " + std::to_string(i));
                break;
            case 1:
                array.emplace_back(Number{static_cast<float>(i) / 3.0F});
                break;
            case 2:
                array.emplace_back(Number{static_cast<std::int32_t>(i)});
                break;
            default:
                array.emplace_back(Number{static_cast<double>(i) / 7.0});
        }
    }
    return array;
}

struct RoundTrip {
    // Becomes the last part of the generated test's name, so it must be unique among the rows and
    // hold only letters and digits.
    const char* name;
    Value value;
};

class ValueRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(ValueRoundTrip, KeepsTypeAndValueAsQualifierSetValueAndAnswer) {
    const Value& value = GetParam().value;

    wire::Request set{7, wire::Op::Set, 2, Address{fourCc("mxgn")}, std::nullopt, value, {}};
    // Reused for all three messages. Each encode has to replace what the last one left: a set
    // still at the front would be decoded in place of the get, and it has no qualifier.
    std::vector<std::uint8_t> frame;
    ASSERT_TRUE(wire::encodeRequest(set, frame));
    const auto decodedSet = wire::decodeRequest(payloadOf(frame));
    ASSERT_TRUE(decodedSet);
    EXPECT_EQ(decodedSet->id, 7U);
    EXPECT_EQ(decodedSet->op, wire::Op::Set);
    EXPECT_EQ(decodedSet->object, 2U);
    EXPECT_EQ(decodedSet->address, (Address{fourCc("mxgn")}));
    EXPECT_TRUE(sameValue(decodedSet->value, value));

    // The same value now stands in the fifth place, the qualifier, where the set above had
    // nullopt.
    wire::Request get{8, wire::Op::Get, 1, Address{fourCc("uidd")}, value, {}, {}};
    ASSERT_TRUE(wire::encodeRequest(get, frame));
    const auto decodedGet = wire::decodeRequest(payloadOf(frame));
    ASSERT_TRUE(decodedGet && decodedGet->qualifier);
    EXPECT_TRUE(sameValue(*decodedGet->qualifier, value));

    wire::Answer answer{9, status::kOk, value, {}};
    ASSERT_TRUE(wire::encodeAnswer(answer, frame));
    const auto decodedAnswer = wire::decodeAnswer(payloadOf(frame));
    ASSERT_TRUE(decodedAnswer && decodedAnswer->value);
    EXPECT_TRUE(sameValue(*decodedAnswer->value, value));

    // An answer written through the JSON document, whose encoder narrows the floats it can
    // (NaN and infinities to half floats, exact ones to float32), reads alike.
    const nlohmann::json document = {{"id", 9}, {"st", 0}, {"v", wire::encodeValue(value)}};
    std::vector<std::uint8_t> narrowed;
    // This gives a bare payload without the frame's length header, so it goes straight to
    // decodeAnswer and not through payloadOf.
    ASSERT_TRUE(cbor::encode(document, narrowed));
    const auto fromDocument = wire::decodeAnswer(narrowed);
    ASSERT_TRUE(fromDocument && fromDocument->value);
    EXPECT_TRUE(sameValue(*fromDocument->value, value));
}

// The C++ type of each initializer chooses what the row tests. A bare 2.0 becomes the double
// alternative of Value, while Number{0.5} is a Number that holds a double, and sameValue tells the
// two apart.
INSTANTIATE_TEST_SUITE_P(
    EveryType, ValueRoundTrip,
    ::testing::Values(
        RoundTrip{"UInt32Zero", std::uint32_t{0}},
        RoundTrip{"UInt32Max", std::numeric_limits<std::uint32_t>::max()},
        RoundTrip{"Float64", 48000.0},
        RoundTrip{"Float64Integral", 2.0},  // must not come back as an integer
        RoundTrip{"Float64NegZero", -0.0}, RoundTrip{"Float64NaN", kNaN},
        RoundTrip{"Float64Inf", kInf}, RoundTrip{"Float64MinusInf", -kInf},
        RoundTrip{"Float64Tiny", std::numeric_limits<double>::denorm_min()},
        RoundTrip{"StringEmpty", std::string()},
        RoundTrip{"StringUtf8", std::string("Canal 1 \xc3\xb1 \xe2\x99\xab")},
        RoundTrip{"StringWithNul", std::string("a\0b", 3)},
        RoundTrip{"Int32Min", Number{std::numeric_limits<std::int32_t>::min()}},
        RoundTrip{"Int32Max", Number{std::numeric_limits<std::int32_t>::max()}},
        RoundTrip{"Int32One", Number{std::int32_t{1}}}, RoundTrip{"Float32", Number{-6.3F}},
        RoundTrip{"Float32Integral", Number{1.0F}},  // stays float32, not int, not float64
        RoundTrip{"Float32Max", Number{std::numeric_limits<float>::max()}},
        RoundTrip{"Float32NaN", Number{kNaNf}}, RoundTrip{"Float32Inf", Number{kInff}},
        RoundTrip{"Float32MinusInf", Number{-kInff}},
        RoundTrip{"NumberFloat64", Number{0.1}},       // not representable as float32
        RoundTrip{"NumberFloat64Short", Number{0.5}},  // representable, must stay float64
        RoundTrip{"NumberFloat64NaN", Number{kNaN}}, RoundTrip{"ArrayEmpty", Array{}},
        RoundTrip{"ArrayMixed", Array{std::string("a"), Number{1.5F}, Number{std::int32_t{0}},
                                      Number{-kInf}, Number{kNaNf}, std::string()}},
        RoundTrip{"Array3000", bigArray(3000)}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(WireCodec, RequestsStopAtTheirLimitWhileAnswersCarryMore) {
    // The size must lie between the two limits. The 3000 entries of the round trip still fit in a
    // set, while 10000 are too many for a request and yet few enough for an answer.
    const Value large = bigArray(10000);
    std::vector<std::uint8_t> frame;
    wire::Request set{7, wire::Op::Set, 2, Address{fourCc("mxgn")}, std::nullopt, large, {}};
    EXPECT_FALSE(wire::encodeRequest(set, frame));
    wire::Answer answer{9, status::kOk, large, {}};
    ASSERT_TRUE(wire::encodeAnswer(answer, frame));
    EXPECT_GT(frame.size(), frame::kMaxRequestPayload);
    const auto decoded = wire::decodeAnswer(payloadOf(frame));
    ASSERT_TRUE(decoded && decoded->value);
    EXPECT_TRUE(sameValue(*decoded->value, large));
}

TEST(WireCodec, LongArraysAreBuiltOnlyAsFarAsKeptButCheckedToTheEnd) {
    json items = json::array();
    for (int i = 0; i < 40; ++i) {
        // Entry 30 is [[30]] and lies past the 16 entries kept, so the decoder has to step over a
        // nested item correctly to reach the end.
        items.push_back(i == 30 ? json::array({json::array({i})}) : json(i));
    }
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(cbor::encode(items, bytes));
    const auto kept = cbor::decode(bytes, cbor::kMaxDepth, 16);
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, json(std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));

    // A skipped entry is still held to the nesting limit, and to being well formed.
    json deep = 0;
    // Wraps 0 in two more arrays than the depth limit, so the entry is too deep wherever the
    // counting starts.
    for (int d = 0; d < cbor::kMaxDepth + 2; ++d) {
        deep = json::array({deep});
    }
    items[30] = deep;
    bytes.clear();
    ASSERT_TRUE(cbor::encode(items, bytes));
    EXPECT_FALSE(cbor::decode(bytes, cbor::kMaxDepth, 16));
    bytes.clear();
    ASSERT_TRUE(cbor::encode(json::array({1, 2, 3}), bytes));
    // The header still promises three entries but only two follow. Just one is to be kept, so the
    // missing byte belongs to the part that is skipped, and the decode must fail all the same.
    bytes.pop_back();
    EXPECT_FALSE(cbor::decode(bytes, cbor::kMaxDepth, 1));
}

TEST(WireCodec, ARequestIsAMapAndNothingElse) {
    // Each of these is well-formed CBOR, so the refusal has to come from the request decoder and
    // not from the CBOR reader beneath it.
    for (const json& notAMap : {json::array({1, 2}), json("text"), json(7), json(nullptr)}) {
        std::vector<std::uint8_t> bytes;
        ASSERT_TRUE(cbor::encode(notAMap, bytes));
        EXPECT_FALSE(wire::decodeRequest(bytes)) << notAMap.dump();
    }
    EXPECT_FALSE(wire::decodeRequest({}));
}

TEST(WireCodec, ControlMessagesCarryJsonAndEmbeddedValues) {
    // The value is embedded in the form encodeValue gives it, which carries its type. That is how
    // the NaN comes back below as a float32 entry and not as some other number.
    const json command = {{"cmd", "answer"},
                          {"selector", fourCc("mxlv")},
                          {"value", wire::encodeValue(Array{Number{kNaNf}, std::string("x")})}};
    wire::Request request{3, wire::Op::Control, 0, {}, std::nullopt, {}, command};
    std::vector<std::uint8_t> frame;
    ASSERT_TRUE(wire::encodeRequest(request, frame));
    const auto decoded = wire::decodeRequest(payloadOf(frame));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->op, wire::Op::Control);
    EXPECT_EQ(decoded->control.at("cmd"), "answer");
    const auto value = wire::decodeValue(decoded->control.at("value"));
    ASSERT_TRUE(value);
    EXPECT_TRUE(sameValue(*value, Array{Number{kNaNf}, std::string("x")}));

    wire::Answer answer{3, status::kBadObject, std::nullopt, {{"installed", false}}};
    ASSERT_TRUE(wire::encodeAnswer(answer, frame));
    const auto back = wire::decodeAnswer(payloadOf(frame));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->status, status::kBadObject);
    // A missing value must stay missing, and not come back as a default one such as zero.
    EXPECT_FALSE(back->value);
    EXPECT_EQ(back->control, answer.control);
}

TEST(WireCodec, NegativeStatusesSurvive) {
    std::vector<std::uint8_t> frame;
    // A status handled as unsigned anywhere on the way would come back as a large positive number.
    ASSERT_TRUE(wire::encodeAnswer(wire::Answer{1, -50, std::nullopt, {}}, frame));
    const auto back = wire::decodeAnswer(payloadOf(frame));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->status, -50);
}

TEST(WireCodec, FramesHaveABigEndianLengthAndAHardLimit) {
    std::size_t size = 0;
    const std::vector<std::uint8_t> partialHeader{0, 0, 1};
    EXPECT_EQ(frame::scan(partialHeader, size), frame::Scan::Incomplete);
    // The four header bytes read 0x00000102, a payload of 258 bytes, of which only one is here.
    // The size is reported although the frame is incomplete. Read in the other byte order, the
    // length would be 0x02010000, far over the limit.
    const std::vector<std::uint8_t> header{0, 0, 1, 2, 0xAA};
    EXPECT_EQ(frame::scan(header, size), frame::Scan::Incomplete);
    EXPECT_EQ(size, 0x102U);
    // 0x00100000 is 1048576 bytes, the largest length accepted, and one more is refused. Both
    // vectors hold nothing but a header, so an oversized frame is recognized before any of its
    // payload arrives.
    const std::vector<std::uint8_t> atLimit{0, 0x10, 0, 0};
    EXPECT_EQ(frame::scan(atLimit, size), frame::Scan::Incomplete);
    const std::vector<std::uint8_t> overLimit{0, 0x10, 0, 1};
    EXPECT_EQ(frame::scan(overLimit, size), frame::Scan::Oversized);
    const std::vector<std::uint8_t> huge{0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(frame::scan(huge, size), frame::Scan::Oversized);

    // A message too big for a frame is refused by the encoder, not truncated.
    Array tooBig(frame::kMaxPayload / 8, std::string("12345678"));
    std::vector<std::uint8_t> frameOut;
    EXPECT_FALSE(wire::encodeAnswer(wire::Answer{1, 0, Value{tooBig}, {}}, frameOut));
}

std::vector<std::uint8_t> cborOf(const json& j) {
    std::vector<std::uint8_t> out;
    EXPECT_TRUE(cbor::encode(j, out));
    return out;
}

TEST(WireCodec, RefusesRequestsThatAreNotWellFormed) {
    const json good = {
        {"id", 1}, {"op", 0}, {"obj", 1}, {"sel", fourCc("bidp")}, {"scp", fourCc("glob")},
        {"el", 0}};
    // Every bad request below is judged against this one. If it did not decode, the refusals would
    // prove nothing about the field that was changed.
    ASSERT_TRUE(wire::decodeRequest(cborOf(good)));

    // Works on a copy, so the cases do not affect each other. It overwrites a key that is there
    // and adds one that is not, as with "q", which the good request lacks.
    auto with = [&good](const char* key, json value) {
        json j = good;
        j[key] = std::move(value);
        return j;
    };
    auto without = [&good](const char* key) {
        json j = good;
        j.erase(key);
        return j;
    };
    // A "q" is a pair of type number and payload, and both have to agree. In {4, 0.1} the type is
    // float32, but 0.1 turned into a float and back is about 0.1000000015, so accepting it would
    // silently change the value.
    const std::vector<json> bad = {
        json::array({1, 2}),
        "text",
        without("id"),
        without("sel"),
        with("op", 3),
        with("op", -1),
        with("obj", -1),
        with("obj", std::uint64_t{1} << 32U),
        with("sel", "bidp"),
        with("el", 0.5),
        with("q", json::array({0, -1})),                     // UInt32 below zero
        with("q", json::array({3, std::int64_t{1} << 31})),  // Int32 overflow
        with("q", json::array({4, 0.1})),                    // 0.1 is not a float32
        with("q", json::array({4, 1e300})),                  // out of float32 range
        with("q", json::array({1, 5})),                      // Float64 payload must be a float
        with("q", json::array({2, 5})),                      // string payload must be a string
        with("q", json::array({6, json::array({json::array({0, 5})})})),  // no UInt32 entries
        with("q", json::array({6, json::array({json::array()})})),
        with("q", json::array({9, 1})),
        with("q", json::array({0})),
        with("op", 1),  // a set without a value
        with("q", json::array({1, json::binary({1, 2})})),
    };
    for (const json& j : bad) {
        EXPECT_FALSE(wire::decodeRequest(cborOf(j))) << j.dump();
    }
    // The control body is a text here, where the control messages sent above carry a map.
    const json control = {{"id", 1}, {"op", 2}, {"ctl", "state"}};
    EXPECT_FALSE(wire::decodeRequest(cborOf(control)));
}

TEST(WireCodec, RefusesHostileCborWithoutExhaustingAnything) {
    // Several rows claim far more content than their few bytes can hold. The decoder must not
    // reserve memory by the claimed count: nine bytes can announce 2^64-1 entries.
    std::vector<std::vector<std::uint8_t>> hostile = {
        {},
        {0xFF},
        {0xA1, 0x62, 'i', 'd'},                                  // truncated map
        {0x9B, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},  // array of 2^64-1 entries
        {0xBB, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00},  // map of 2^32 entries
        {0x7B, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},  // enormous string
        {0xC1, 0x00},                                            // tagged item
        {0xA0, 0x00},                                            // trailing bytes
        {0x9F, 0x01, 0x02},                                      // unterminated indefinite
    };
    // One megabyte of nested arrays: decoding recursion must stop long before the stack does.
    hostile.emplace_back(frame::kMaxPayload, 0x81);
    // 0x81 opens an array of one entry and 0x9F an array of indefinite length, so every byte is
    // one more level and both ways of writing an array meet the nesting limit.
    hostile.emplace_back(frame::kMaxPayload, 0x9F);
    for (const auto& bytes : hostile) {
        EXPECT_FALSE(cbor::decode(bytes)) << bytes.size();
        EXPECT_FALSE(wire::decodeRequest(bytes));
        EXPECT_FALSE(wire::decodeAnswer(bytes));
    }
}

TEST(WireCodec, MutatedMessagesNeverCrashTheDecoder) {
    wire::Request request{5, wire::Op::Set, 2, Address{fourCc("mxnm")}, std::nullopt, bigArray(40),
                          {}};
    std::vector<std::uint8_t> frame;
    ASSERT_TRUE(wire::encodeRequest(request, frame));
    // The length header is left off so that the mutations hit the message itself.
    const std::vector<std::uint8_t> payload(frame.begin() + frame::kHeaderSize, frame.end());
    // The fixed seed makes every run produce the same mutations, so a failing round can be
    // repeated.
    std::mt19937 random(12345);
    int decoded = 0;
    for (int round = 0; round < 5000; ++round) {
        auto bytes = payload;
        const int flips = 1 + static_cast<int>(random() % 4);
        for (int k = 0; k < flips; ++k) {
            // Replaces the whole byte. The same position may be drawn twice, and the new value may
            // equal the old one, so a round can leave the message unchanged.
            bytes[random() % bytes.size()] = static_cast<std::uint8_t>(random());
        }
        // Every third round is also cut to between 0 and size - 1 bytes, which covers an empty
        // message and one that loses only its last byte.
        if (round % 3 == 0) {
            bytes.resize(random() % bytes.size());
        }
        decoded += wire::decodeRequest(bytes) ? 1 : 0;
    }
    // Some mutations hit only string contents and still decode; most must not.
    EXPECT_LT(decoded, 5000);
}

}  // namespace
}  // namespace tavrin::hal
