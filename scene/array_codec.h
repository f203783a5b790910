// Large numeric arrays of scene files in compact form: the little-endian bytes of the values,
// regrouped by byte position (all first bytes, then all second bytes ...: the high bytes of
// nearby numbers are alike, so this compresses far better), compressed with zstd, as base64
// text. See docs/scene-format.md.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace flumpet::scene {

/// Values per compressed frame: a block and its regrouped copy stay within a core's cache.
inline constexpr size_t ArrayBlockValues = 32768;

/// The element types an encoded array may hold.
enum class ArrayElement : uint8_t { Float64, Int32 };

size_t arrayElementSize(ArrayElement element);

/// The encoded text of `count` values stored at `values`.
std::string encodeArray(const void* values, size_t count, ArrayElement element);

/// Encodes arrays one after another with one compression context and one pair of block
/// buffers, appending each array's text to the caller's: a large file's text is written once,
/// with no whole-array buffers in between.
class ArrayEncoder {
  public:
    ArrayEncoder();
    ~ArrayEncoder();
    ArrayEncoder(const ArrayEncoder&) = delete;
    ArrayEncoder& operator=(const ArrayEncoder&) = delete;

    /// Appends the encoded text of `count` values stored at `values` to `out`.
    void append(const void* values, size_t count, ArrayElement element, std::string& out);
    /// The most characters append adds for `count` values.
    static size_t bound(size_t count, ArrayElement element);

  private:
    struct Context;
    std::unique_ptr<Context> context_;
    std::unique_ptr<uint8_t[]> grouped_, packed_;
    size_t packedRoom_ = 0;
};

/// An array of a payload waiting to be encoded into the file's text: the values are the
/// payload's own (the document does not change while it is saved) or a copy held here.
struct PendingArray {
    const void* values = nullptr;
    size_t count = 0;
    ArrayElement element = ArrayElement::Float64;
    std::shared_ptr<const void> held;
};

/// Decodes exactly `count` values into `out` (room for count values). False, with `why` set and
/// `out` undefined, when the text is not base64, does not decompress, or holds another number of
/// values.
bool decodeArray(std::string_view text, size_t count, ArrayElement element, void* out, std::string& why);

} // namespace flumpet::scene
