/*
 * Checks the array codec against text built independently here. In that reference, each block of
 * at most ArrayBlockValues values is regrouped by byte position, compressed by zstd at level 1
 * into a frame of its own, and all frames are base64-encoded as one run. coordinates and indices
 * give repeatable doubles and int32s, and fileText is the reference encoder the codec's output
 * must equal. The tests cover exact text for single and appended arrays, bit-exact round trips on
 * both sides of block boundaries, input compressed as one frame, and refusal when the frames'
 * value count differs from the one asked.
 */
#include "scene/array_codec.h"

#include <gtest/gtest.h>
#include <zstd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

using namespace flumpet::scene;

namespace {

std::vector<double> coordinates(size_t n) {
    std::vector<double> v(n);
    // A slow sine of amplitude 250 plus a step of i % 7, so neighbouring values differ while
    // staying repeatable.
    for (size_t i = 0; i < n; ++i) v[i] = std::sin(0.001 * double(i)) * 250.0 + double(i % 7);
    return v;
}

std::vector<int32_t> indices(size_t n) {
    std::vector<int32_t> v(n);
    // For example i = 5 gives 5 / 3 + 1 * 1000 = 1001, and i = 6 gives 2 + 2 * 1000 = 2002.
    for (size_t i = 0; i < n; ++i) v[i] = int32_t(i / 3 + (i % 4) * 1000);
    return v;
}

/// Standard base64 with padding, written out here so the tests do not lean on the codec.
std::string base64(const std::vector<uint8_t>& packed) {
    static constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (size_t i = 0; i < packed.size(); i += 3) {
        // Three bytes, high first, form 24 bits; a byte past the end counts as zero.
        const uint32_t b = uint32_t(packed[i]) << 16 | (i + 1 < packed.size() ? uint32_t(packed[i + 1]) << 8 : 0) |
                           (i + 2 < packed.size() ? packed[i + 2] : 0);
        text += Alphabet[b >> 18];
        text += Alphabet[(b >> 12) & 63];
        // With one byte left the group ends in "==", with two in a single '='.
        text += i + 1 < packed.size() ? Alphabet[(b >> 6) & 63] : '=';
        text += i + 2 < packed.size() ? Alphabet[b & 63] : '=';
    }
    return text;
}

/// The bytes of `values` regrouped by byte position.
std::vector<uint8_t> regrouped(const uint8_t* values, size_t n, size_t size) {
    std::vector<uint8_t> grouped(n * size);
    for (size_t v = 0; v < n; ++v)
        for (size_t k = 0; k < size; ++k) grouped[k * n + v] = values[v * size + k];
    return grouped;
}

/// The text files have always held: each block regrouped and compressed into a frame of its own
/// at level 1, the frames one after another, as one base64 run.
std::string fileText(const void* values, size_t n, size_t size) {
    std::vector<uint8_t> packed;
    size_t first = 0;
    // A do-while, so an empty array still yields one frame compressed from zero bytes, and the
    // codec must match that.
    do {
        // The last block takes the remainder: for n = 3 * ArrayBlockValues + 17 there are three
        // full blocks and one of 17 values.
        const size_t count = std::min(ArrayBlockValues, n - first);
        const std::vector<uint8_t> grouped = regrouped(static_cast<const uint8_t*>(values) + first * size, count, size);
        std::vector<uint8_t> frame(ZSTD_compressBound(grouped.size()));
        // ZSTD_compress returns the bytes written; the resize trims the buffer sized by
        // ZSTD_compressBound down to them.
        frame.resize(ZSTD_compress(frame.data(), frame.size(), grouped.data(), grouped.size(), 1));
        packed.insert(packed.end(), frame.begin(), frame.end());
        first += count;
    } while (first < n);
    return base64(packed);
}

} // namespace

// The encoder writes each frame's text as it goes; the text must stay what files hold, whatever
// the frames' lengths, and one array's last bytes must never carry into the next.
TEST(ArrayCodec, WritesTheTextFilesHaveAlwaysHeld) {
    ArrayEncoder encoder;
    std::string joined = "prefix";
    std::string expected = joined;
    // Sizes for an empty array, a tiny one, exactly one block, several blocks with a remainder,
    // and 1025.
    for (const size_t n : {size_t{0}, size_t{2}, ArrayBlockValues, 3 * ArrayBlockValues + 17, size_t{1025}}) {
        SCOPED_TRACE(n);
        const std::vector<double> d = coordinates(n);
        const std::vector<int32_t> i = indices(n);
        EXPECT_EQ(encodeArray(d.data(), n, ArrayElement::Float64), fileText(d.data(), n, 8));
        EXPECT_EQ(encodeArray(i.data(), n, ArrayElement::Int32), fileText(i.data(), n, 4));
        // Both arrays go into the same string after the prefix, so padding or leftover bytes
        // carried from one array into the next would break the joined comparison below.
        encoder.append(d.data(), n, ArrayElement::Float64, joined);
        encoder.append(i.data(), n, ArrayElement::Int32, joined);
        expected += fileText(d.data(), n, 8) + fileText(i.data(), n, 4);
        // The bound must be at least the real text length for every size tried.
        EXPECT_LE(fileText(d.data(), n, 8).size(), ArrayEncoder::bound(n, ArrayElement::Float64));
    }
    EXPECT_EQ(joined, expected);
}

TEST(ArrayCodec, RoundTripsAcrossBlockBoundaries) {
    // One value either side of a block boundary exercises a block's end being split or exact.
    for (const size_t n : {size_t{0}, size_t{1}, size_t{1025}, ArrayBlockValues - 1, ArrayBlockValues,
                           ArrayBlockValues + 1, 3 * ArrayBlockValues + 17}) {
        SCOPED_TRACE(n);
        const std::vector<double> d = coordinates(n);
        std::vector<double> dOut(n);
        std::string why;
        ASSERT_TRUE(decodeArray(encodeArray(d.data(), n, ArrayElement::Float64), n, ArrayElement::Float64,
                                dOut.data(), why))
            << why;
        EXPECT_TRUE(std::equal(d.begin(), d.end(), dOut.begin(), [](double a, double b) {
            // Compared bit for bit rather than with ==, so any change a decode makes to a value
            // shows.
            return std::memcmp(&a, &b, sizeof a) == 0; // bit for bit
        }));

        const std::vector<int32_t> i = indices(n);
        std::vector<int32_t> iOut(n);
        ASSERT_TRUE(
            decodeArray(encodeArray(i.data(), n, ArrayElement::Int32), n, ArrayElement::Int32, iOut.data(), why))
            << why;
        EXPECT_EQ(i, iOut);
    }
}

// Earlier files hold a whole array, however long, in one frame: they must still read.
TEST(ArrayCodec, ReadsAnArrayCompressedAsOneFrame) {
    // More than two blocks' worth of values, compressed here as one frame instead of one frame per
    // block.
    const size_t n = 2 * ArrayBlockValues + 5;
    const std::vector<int32_t> values = indices(n);
    // The whole array is regrouped at once, so the byte positions run over all n values instead of
    // over each block.
    const std::vector<uint8_t> grouped = regrouped(reinterpret_cast<const uint8_t*>(values.data()), n, 4);
    std::vector<uint8_t> packed(ZSTD_compressBound(grouped.size()));
    packed.resize(ZSTD_compress(packed.data(), packed.size(), grouped.data(), grouped.size(), 1));
    const std::string text = base64(packed);
    std::vector<int32_t> out(n);
    std::string why;
    ASSERT_TRUE(decodeArray(text, n, ArrayElement::Int32, out.data(), why)) << why;
    EXPECT_EQ(values, out);
}

TEST(ArrayCodec, RefusesFramesThatDoNotAddUpToTheCount) {
    // Exactly two full blocks, so the encoded text holds two frames.
    const size_t n = 2 * ArrayBlockValues;
    const std::vector<double> d = coordinates(n);
    const std::string text = encodeArray(d.data(), n, ArrayElement::Float64);
    // Sized n + 1 so both decode calls below stay within the buffer.
    std::vector<double> out(n + 1);
    std::string why;
    // Asking for one value more than the frames hold must fail, with a message naming the count
    // expected.
    EXPECT_FALSE(decodeArray(text, n + 1, ArrayElement::Float64, out.data(), why));
    EXPECT_NE(why.find("values, expected"), std::string::npos) << why;
    // Asking for one value fewer must fail too, since the frames hold more than that.
    EXPECT_FALSE(decodeArray(text, n - 1, ArrayElement::Float64, out.data(), why));
    EXPECT_NE(why.find("more than"), std::string::npos) << why;
}
