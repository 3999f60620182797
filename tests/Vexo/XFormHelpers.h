#pragma once

#include <Utils/Matrix.h>
#include <Utils/Point.h>
#include <Utils/Saveable.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace xformtest {

using Bytes = std::vector<unsigned char>;

// The object's record as written to a memory stream (empty when Write fails).
Bytes WriteRecord(const Saveable& object);
// Reads a record into an existing object.
bool ReadRecord(Saveable& object, const Bytes& bytes);
// Recreates an object by the class id at the start of the bytes.
std::unique_ptr<Saveable> LoadRecord(const Bytes& bytes);

// The ids of the top-level chunks of a record, in order.
std::vector<unsigned char> ChunkIds(const Bytes& record);
// Payload of the first top-level chunk with that id (empty when missing).
Bytes ChunkPayload(const Bytes& record, unsigned char id);

// Little-endian pieces for hand-built records.
void PutU8(Bytes& b, unsigned v);
void PutU16(Bytes& b, unsigned v);
void PutU32(Bytes& b, uint32_t v);
void PutF32(Bytes& b, float v);
// A chunk with the given payload.
void PutChunk(Bytes& b, unsigned char id, const Bytes& payload);

// Element-wise comparison within tolerance.
bool Near(const Point3Vexo& a, const Point3Vexo& b, float eps = 1e-4f);
bool Near(const Matrix& a, const Matrix& b, float eps = 1e-4f);
std::string ToString(const Point3Vexo& p);
std::string ToString(const Matrix& m);

} // namespace xformtest
