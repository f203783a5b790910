// Writing a glTF model: the accessors' bytes go straight into the model's one buffer, and the
// file's bytes are put together here rather than by the glTF library, which would copy the whole
// buffer (and base64 it through a temporary) before writing it.
#pragma once

#include <tiny_gltf.h>

#include <cstddef>
#include <string>

namespace flumpet::app {

/// Adds a view of `size` zeroed bytes at the end of buffer 0 (4-byte aligned, as every component
/// type needs) and an accessor of `count` elements over it, for the caller to fill through
/// accessorBytes. Reserve the buffer up front to keep it from growing accessor by accessor.
int addAccessor(tinygltf::Model& model, size_t size, size_t count, int componentType, int type, int target);

/// The same, its bytes copied from `bytes`.
int addAccessor(tinygltf::Model& model, const void* bytes, size_t size, size_t count, int componentType, int type,
                int target);

/// Where an accessor's bytes start in its buffer; valid until the buffer grows.
unsigned char* accessorBytes(tinygltf::Model& model, int accessor);

/// The model's bytes: binary glTF when asked, else JSON (indented) with the buffer embedded as
/// base64; the same bytes as the glTF library writes.
std::string gltfModelBytes(tinygltf::Model& model, bool binary);

} // namespace flumpet::app
