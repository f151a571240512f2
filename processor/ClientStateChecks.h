#pragma once

// Checks that the patched VST3 client (processor/vst3/state-bounds.patch) makes before it
// applies a state. Included by the client at global scope: no other includes.

#include <cstddef>

namespace tessaline
{

/** The framework's client stores the host bypass behind the plug-in's state as a small
    ValueTree; this is far more than it needs. */
inline constexpr size_t maxPrivateDataBytes = 1024;

/** Whether the client's private data is what the client writes: a ValueTree of at most
    maxPrivateDataBytes with a type name, a few properties of plain values (void, integers,
    booleans, doubles, strings in UTF-8) and no children, and nothing after it. Arrays, binary
    blobs and unknown markers are refused, so the framework's recursive readers never see
    counts, sizes or nesting they would trust. */
bool isPlainPrivateData (const void* data, size_t numBytes) noexcept;

/** Whether the plug-in applies the bytes as its state (see readStateElement). The client
    applies its private data only together with a state the plug-in takes. */
bool isStateChunk (const void* data, int sizeInBytes);

} // namespace tessaline
