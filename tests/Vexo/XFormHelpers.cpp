/*
 * Turns saveable objects into byte vectors and back through in-memory streams, so that tests can
 * compare, pick apart or hand-build records. Both chunk readers share one walker, which expects a
 * four-byte class id and then chunks of one id byte, a four-byte length and the payload, up to a
 * zero id byte; the Put functions append pieces of that same layout. The comparison and printing
 * functions provide tolerance checks and readable failure text for points and matrices.
 */
#include "Vexo/XFormHelpers.h"

#include <Utils/Stream.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace xformtest {

Bytes WriteRecord(const Saveable& object)
{
    MemStream s(1024, nullptr, 16);
    if (!s.Create() || !object.Write(&s))
        return {};
    return Bytes(s.Addr(), s.Addr() + s.Size());
}

bool ReadRecord(Saveable& object, const Bytes& bytes)
{
    // The stream works on a private copy, so the caller's bytes stay unchanged whatever the object
    // does while reading.
    Bytes copy = bytes;
    MemStream s(static_cast<int>(copy.size()), copy.empty() ? nullptr : copy.data());
    if (copy.empty() || !s.Open())
        return false;
    return object.Read(&s);
}

std::unique_ptr<Saveable> LoadRecord(const Bytes& bytes)
{
    Bytes copy = bytes;
    MemStream s(static_cast<int>(copy.size()), copy.empty() ? nullptr : copy.data());
    if (copy.empty() || !s.Open())
        return nullptr;
    return std::unique_ptr<Saveable>(s.LoadClass());
}

namespace {

// Calls f(id, payload offset, payload length) for each top-level chunk.
template <class F> void ForEachChunk(const Bytes& r, F f)
{
    // Starts behind the class id. The walk ends at a zero id byte, at the end of the data or at a
    // chunk that runs past it, so a cut record yields only its whole chunks.
    size_t at = 4;
    while (at < r.size() && r[at] != 0) {
        if (at + 5 > r.size())
            return;
        uint32_t len;
        std::memcpy(&len, &r[at + 1], 4);
        if (at + 5 + len > r.size())
            return;
        f(r[at], at + 5, static_cast<size_t>(len));
        at += 5 + len;
    }
}

} // namespace

std::vector<unsigned char> ChunkIds(const Bytes& record)
{
    std::vector<unsigned char> ids;
    ForEachChunk(record, [&](unsigned char id, size_t, size_t) { ids.push_back(id); });
    return ids;
}

Bytes ChunkPayload(const Bytes& record, unsigned char id)
{
    Bytes out;
    bool found = false;
    // The walker cannot be stopped early, so the flag keeps the first match. Testing for an empty
    // result instead would let a later chunk replace a first one whose payload is empty.
    ForEachChunk(record, [&](unsigned char cid, size_t at, size_t len) {
        if (!found && cid == id) {
            found = true;
            out.assign(record.begin() + static_cast<long>(at), record.begin() + static_cast<long>(at + len));
        }
    });
    return out;
}

void PutU8(Bytes& b, unsigned v)
{
    b.push_back(static_cast<unsigned char>(v));
}

void PutU16(Bytes& b, unsigned v)
{
    PutU8(b, v & 0xFF);
    PutU8(b, (v >> 8) & 0xFF);
}

void PutU32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        PutU8(b, (v >> (8 * i)) & 0xFF);
}

void PutF32(Bytes& b, float v)
{
    uint32_t u;
    // Copying the bits lets NaN and infinity reach a record unchanged.
    std::memcpy(&u, &v, 4);
    PutU32(b, u);
}

void PutChunk(Bytes& b, unsigned char id, const Bytes& payload)
{
    PutU8(b, id);
    PutU32(b, static_cast<uint32_t>(payload.size()));
    b.insert(b.end(), payload.begin(), payload.end());
}

bool Near(const Point3Vexo& a, const Point3Vexo& b, float eps)
{
    return std::fabs(a.x - b.x) <= eps && std::fabs(a.y - b.y) <= eps && std::fabs(a.z - b.z) <= eps;
}

bool Near(const Matrix& a, const Matrix& b, float eps)
{
    // The negated comparison makes a NaN element count as a difference.
    for (int i = 0; i < 16; ++i)
        if (!(std::fabs(a[i] - b[i]) <= eps))
            return false;
    return true;
}

std::string ToString(const Point3Vexo& p)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, "(%g, %g, %g)", p.x, p.y, p.z);
    return buf;
}

std::string ToString(const Matrix& m)
{
    std::string out = "[";
    for (int i = 0; i < 16; ++i) {
        char buf[32];
        std::snprintf(buf, sizeof buf, i ? " %g" : "%g", m[i]);
        out += buf;
    }
    return out + "]";
}

} // namespace xformtest
