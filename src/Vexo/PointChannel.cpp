/*
 * Holds a table of floats, numElems for each of numPoints, in one flat array where the values of a
 * point lie side by side. Resizing and reading both build a new array first and then move it in,
 * with the counts set to match. Get, Set and the copy loop rely on data holding numPoints times
 * numElems floats.
 */
#include <Vexo/PointChannel.h>
#include <Utils/Stream.h>

#include <algorithm>
#include <bit>
#include <cmath>

// Index and float arrays move between memory and streams as whole blocks,
// which keeps the files little-endian only on a little-endian machine.
static_assert(std::endian::native == std::endian::little);

PointChannel::PointChannel(int points, int elems)
{
    numElems = elems > 0 ? elems : 0;
    SetNumPointsAndElems(points, elems, false);
}

PointChannel::~PointChannel() = default;

void PointChannel::FreeAll()
{
    numPoints = 0;
    data.clear();
    data.shrink_to_fit();
}

// An elems of 0 means the current count. With keep, the overlapping points and elements survive
// and new ones are zero; without it all values become zero.
void PointChannel::SetNumPointsAndElems(int points, int elems, bool keep)
{
    if (elems == 0)
        elems = numElems;
    if (points <= 0 || elems <= 0) {
        // A channel without points keeps its element count for later growth.
        if (elems > 0)
            numElems = elems;
        FreeAll();
        return;
    }
    std::vector<float> grown(static_cast<size_t>(points) * static_cast<size_t>(elems), 0.0f);
    if (keep) {
        const int copyPoints = std::min(points, numPoints);
        const int copyElems = std::min(elems, numElems);
        // Both strides matter: going from 2 to 3 elements, point 1 moves from index 2 to index 3.
        for (int i = 0; i < copyPoints; ++i)
            for (int e = 0; e < copyElems; ++e)
                grown[static_cast<size_t>(i) * elems + e] = data[static_cast<size_t>(i) * numElems + e];
    }
    data = std::move(grown);
    numPoints = points;
    numElems = elems;
}

void PointChannel::Get(int i, float* v) const
{
    std::copy_n(GetPoint(i), numElems, v);
}

void PointChannel::Set(int i, const float* v)
{
    std::copy_n(v, numElems, GetPoint(i));
}

bool PointChannel::operator==(const PointChannel& c) const
{
    return numPoints == c.numPoints && (numPoints == 0 || numElems == c.numElems) && data == c.data;
}

bool PointChannel::Read(Stream* s)
{
    int32_t points, elems;
    if (!s->ReadValue(points) || !s->ReadValue(elems))
        return false;
    if (points <= 0 || elems <= 0 || elems > 4)
        return false;
    // 64 bits, as points times 16 can pass the range of an int.
    const int64_t bytes = static_cast<int64_t>(points) * elems * 4;
    if (bytes > s->BytesLeft())
        return false;
    std::vector<float> read(static_cast<size_t>(points) * static_cast<size_t>(elems));
    if (!s->ReadBytes(read.data(), static_cast<int>(bytes)))
        return false;
    for (float f : read) {
        if (!std::isfinite(f))
            return false;
    }
    // Members change only after the checks above, so a failed read leaves the channel as it was.
    data = std::move(read);
    numPoints = points;
    numElems = elems;
    return true;
}

bool PointChannel::Write(Stream* s) const
{
    if (!HasPoints())
        return false;
    return s->WriteValue(static_cast<int32_t>(numPoints)) && s->WriteValue(static_cast<int32_t>(numElems)) &&
           s->WriteBytes(data.data(), static_cast<int>(data.size() * sizeof(float)));
}
