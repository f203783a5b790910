/*
 * Adds data to a tinygltf model and turns the model into file bytes. addAccessor appends zeroed,
 * 4-byte aligned ranges to buffer 0, and accessorBytes finds them again. gltfModelBytes moves the
 * buffer's bytes out of the model, lets the library serialise everything else, and then splices
 * the byte count and the bytes into that output. For binary output it rebuilds the container's
 * header and chunks; for text it fills the data URI with base64. When the library's output does
 * not have the expected layout, a CommandError is thrown rather than a broken file written.
 */
#include "gltf_write.h"

#include "object_paths.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string_view>
#include <utility>
#include <vector>

namespace flumpet::app {

int addAccessor(tinygltf::Model& model, size_t size, size_t count, int componentType, int type, int target) {
    std::vector<unsigned char>& buffer = model.buffers[0].data;
    // Rounds the start up to a multiple of 4, so a buffer of 10 bytes puts the next view at 12;
    // resize zero-fills the gap and the new range.
    const size_t offset = (buffer.size() + 3) / 4 * 4;
    buffer.resize(offset + size);
    tinygltf::BufferView view;
    view.buffer = 0;
    view.byteOffset = offset;
    view.byteLength = size;
    view.target = target;
    model.bufferViews.push_back(view);
    tinygltf::Accessor a;
    a.bufferView = static_cast<int>(model.bufferViews.size()) - 1;
    a.byteOffset = 0;
    a.componentType = componentType;
    a.count = count;
    a.type = type;
    model.accessors.push_back(std::move(a));
    return static_cast<int>(model.accessors.size()) - 1;
}

int addAccessor(tinygltf::Model& model, const void* bytes, size_t size, size_t count, int componentType, int type,
                int target) {
    const int a = addAccessor(model, size, count, componentType, type, target);
    // Zero bytes skip the copy, since the pointer into an empty range need not be usable.
    if (size > 0) std::memcpy(accessorBytes(model, a), bytes, size);
    return a;
}

unsigned char* accessorBytes(tinygltf::Model& model, int accessor) {
    const tinygltf::BufferView& view = model.bufferViews[size_t(model.accessors[size_t(accessor)].bufferView)];
    return model.buffers[size_t(view.buffer)].data.data() + view.byteOffset + model.accessors[size_t(accessor)].byteOffset;
}

namespace {

std::string libraryBytes(tinygltf::Model& model, bool binary) {
    std::ostringstream bytes;
    tinygltf::TinyGLTF writer;
    // Pretty-printed JSON for text, binary container otherwise; a failure becomes a CommandError.
    if (!writer.WriteGltfSceneToStream(&model, bytes, !binary, binary)) throw CommandError("cannot write the glTF file");
    return std::move(bytes).str();
}

void appendUint32(std::string& out, uint32_t v) {
    // Little-endian, as the binary glTF headers need.
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((v >> shift) & 0xff));
}

/// Base64 with '=' padding, as a data URI holds it.
void appendBase64(std::string& out, const unsigned char* data, size_t size) {
    static constexpr char Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const size_t start = out.size();
    // Four characters for each three bytes or part of them: 4 bytes give 8 characters, the last
    // two "==".
    out.resize(start + (size + 2) / 3 * 4);
    char* o = out.data() + start;
    size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        const uint32_t v = uint32_t(data[i]) << 16 | uint32_t(data[i + 1]) << 8 | uint32_t(data[i + 2]);
        *o++ = Digits[v >> 18];
        *o++ = Digits[(v >> 12) & 63];
        *o++ = Digits[(v >> 6) & 63];
        *o++ = Digits[v & 63];
    }
    if (i < size) {
        const bool two = i + 1 < size;
        const uint32_t v = uint32_t(data[i]) << 16 | (two ? uint32_t(data[i + 1]) << 8 : 0);
        *o++ = Digits[v >> 18];
        *o++ = Digits[(v >> 12) & 63];
        *o++ = two ? Digits[(v >> 6) & 63] : '=';
        *o++ = '=';
    }
}

[[noreturn]] void layoutChanged() {
    throw CommandError("cannot write the glTF file: the glTF library's output is not laid out as expected");
}

/// Binary glTF: the library's JSON for the model without its buffer's bytes, told the buffer's
/// length, followed by the buffer as the binary chunk; padding as the library pads.
std::string binaryBytes(const std::string& withoutData, const std::vector<unsigned char>& data) {
    constexpr size_t HeaderSize = 12, ChunkHeaderSize = 8;
    if (withoutData.size() < HeaderSize + ChunkHeaderSize) layoutChanged();
    uint32_t chunkLength = 0;
    // Bytes 12 to 15 hold the first chunk's length, little-endian; the view is clamped to what is
    // actually there.
    for (int k = 3; k >= 0; --k) chunkLength = chunkLength << 8 | static_cast<unsigned char>(withoutData[HeaderSize + size_t(k)]);
    std::string_view json(withoutData.data() + HeaderSize + ChunkHeaderSize,
                          std::min<size_t>(chunkLength, withoutData.size() - HeaderSize - ChunkHeaderSize));
    while (!json.empty() && json.back() == ' ') json.remove_suffix(1); // the library's padding
    constexpr std::string_view Empty = "\"buffers\":[{\"byteLength\":0}]";
    const size_t at = json.find(Empty);
    if (at == std::string_view::npos) layoutChanged();
    const std::string length = std::to_string(data.size());

    // The single '0' is replaced by the length's digits, so a 1234-byte buffer makes the JSON
    // three bytes longer.
    const size_t jsonSize = json.size() - 1 + length.size();
    // Each chunk is padded to a multiple of 4: a JSON chunk of 4k+1 bytes gets 3 spaces, the
    // binary one zero bytes.
    const size_t jsonPadding = (4 - jsonSize % 4) % 4, dataPadding = (4 - data.size() % 4) % 4;
    const size_t total = HeaderSize + ChunkHeaderSize + jsonSize + jsonPadding + ChunkHeaderSize + data.size() + dataPadding;
    std::string out;
    out.reserve(total);
    out.append("glTF");
    appendUint32(out, 2);
    appendUint32(out, static_cast<uint32_t>(total));
    appendUint32(out, static_cast<uint32_t>(jsonSize + jsonPadding));
    appendUint32(out, 0x4E4F534A); // "JSON"
    // The expected text ends in 0}], so the '0' sits three characters from its end.
    const size_t digit = at + Empty.size() - 3; // the 0 of the empty length
    out.append(json.substr(0, digit)).append(length).append(json.substr(digit + 1));
    out.append(jsonPadding, ' ');
    appendUint32(out, static_cast<uint32_t>(data.size() + dataPadding));
    appendUint32(out, 0x004E4942); // "BIN"
    out.append(reinterpret_cast<const char*>(data.data()), data.size());
    out.append(dataPadding, '\0');
    return out;
}

/// glTF JSON: the library's text for the model without its buffer's bytes, with the buffer's
/// length and its bytes in base64 put into the empty data URI.
std::string textBytes(const std::string& withoutData, const std::vector<unsigned char>& data) {
    constexpr std::string_view Uri = "\"uri\": \"data:application/octet-stream;base64,\"";
    constexpr std::string_view Length = "\"byteLength\": 0";
    const size_t uri = withoutData.find(Uri);
    if (uri == std::string::npos) layoutChanged();
    // Only commas, spaces and newlines may stand between the length and the URI, so both belong to
    // the same buffer object.
    const size_t length = withoutData.rfind(Length, uri);
    if (length == std::string::npos) layoutChanged();
    for (size_t i = length + Length.size(); i < uri; ++i)
        if (withoutData[i] != ',' && withoutData[i] != ' ' && withoutData[i] != '\n') layoutChanged();
    // digit is the '0' to replace, quote the URI's closing quote; the base64 goes just before the
    // quote.
    const size_t digit = length + Length.size() - 1, quote = uri + Uri.size() - 1;
    std::string out;
    out.reserve(withoutData.size() + 20 + (data.size() + 2) / 3 * 4);
    out.append(withoutData, 0, digit).append(std::to_string(data.size()));
    out.append(withoutData, digit + 1, quote - digit - 1);
    appendBase64(out, data.data(), data.size());
    out.append(withoutData, quote, std::string::npos);
    return out;
}

} // namespace

std::string gltfModelBytes(tinygltf::Model& model, bool binary) {
    // Only one embedded buffer is written here; anything else takes the library's way.
    if (model.buffers.size() != 1 || !model.buffers[0].uri.empty() || model.buffers[0].data.empty())
        return libraryBytes(model, binary);
    // The library serialises the rest with the buffer's bytes taken out for that while.
    struct Aside {
        std::vector<unsigned char>& slot;
        std::vector<unsigned char> data;
        // The constructor moves the bytes out and empties the slot; the destructor puts them back
        // even when the library throws, so the model ends as it started.
        explicit Aside(std::vector<unsigned char>& s) : slot(s), data(std::move(s)) { slot.clear(); }
        ~Aside() { slot = std::move(data); }
    } aside(model.buffers[0].data);
    const std::string withoutData = libraryBytes(model, binary);
    return binary ? binaryBytes(withoutData, aside.data) : textBytes(withoutData, aside.data);
}

} // namespace flumpet::app
