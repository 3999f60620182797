/*
 * Stores one indexed primitive: its type, its winding and a list of 16-bit vertex indices. The
 * type decides how the list is cut up, so faces and counts are worked out from it on demand and
 * not stored. Read takes the fields from a stream in the order Write puts them there, Draw hands
 * the list to RenderSystem::instance, and UpdateStats passes the counts to one callback shared by
 * all primitives.
 */
#include <Vexo/Primitive.h>
#include <Vexo/RendSys.h>
#include <Utils/Profiler.h>
#include <Utils/RandomVexo.h>
#include <Utils/Stream.h>

#include <algorithm>
#include <bit>
#include <utility>

// Index and float arrays move between memory and streams as whole blocks,
// which keeps the files little-endian only on a little-endian machine.
static_assert(std::endian::native == std::endian::little);

namespace {

constexpr const char* kPrimTypeNames[NUM_PRIM_TYPES] = {
    "Points",    "Lines",   "Line Strip", "Line Loop",  "Triangles",
    "Tri Strip", "Tri Fan", "Quads",      "Quad Strip", "Polygon",
};
// Indexed by type, so both tables must follow the order of PrimTypeID.
constexpr int kVertsPerElement[NUM_PRIM_TYPES] = {1, 2, 2, 2, 3, 3, 3, 4, 4, 5};

// Null means nobody collects counts; UpdateStats then skips the work.
CameraStatsFunc cameraStatsFunc = nullptr;

} // namespace

int NumVertsPerElement(PrimTypeID type)
{
    return type < NUM_PRIM_TYPES ? kVertsPerElement[type] : 0;
}

const char* PrimTypeName(PrimTypeID type)
{
    return type < NUM_PRIM_TYPES ? kPrimTypeNames[type] : "Unknown";
}

bool IsTriangleType(PrimTypeID type)
{
    return type == PRIM_TRIANGLES || type == PRIM_TRI_STRIP || type == PRIM_TRI_FAN;
}

RenderCounts& RenderCounts::operator+=(const RenderCounts& c)
{
    points += c.points;
    lines += c.lines;
    tris += c.tris;
    quads += c.quads;
    prims += c.prims;
    verts += c.verts;
    return *this;
}

void SetCameraStatsFunc(CameraStatsFunc func)
{
    cameraStatsFunc = func;
}

CameraStatsFunc GetCameraStatsFunc()
{
    return cameraStatsFunc;
}

PrimitiveVexo::PrimitiveVexo(PrimTypeID type, FrontFaceID front, int verts) : frontFace(front), primType(type)
{
    SetNumVerts(verts);
}

PrimitiveVexo::~PrimitiveVexo() = default;

// The copy is made with new and belongs to the caller.
PrimitiveVexo* PrimitiveVexo::Clone() const
{
    return new PrimitiveVexo(*this);
}

// Keeps the indices that still fit and fills new places with 0, so added entries name vertex 0
// until they are set. A negative n empties the list.
void PrimitiveVexo::SetNumVerts(int n)
{
    indices.resize(n > 0 ? static_cast<size_t>(n) : 0, 0);
}

int PrimitiveVexo::NumFaces() const
{
    const int n = NumVerts();
    switch (primType) {
    case PRIM_TRIANGLES:
        return n / 3;
    case PRIM_TRI_STRIP:
    case PRIM_TRI_FAN:
        return n <= 2 ? 0 : n - 2;
    case PRIM_QUADS:
        return n / 4;
    case PRIM_QUAD_STRIP:
        // The first four indices make one quad and each further pair one more: 6 give 6 / 2 - 1 =
        // 2, and a left-over odd index is dropped.
        return n <= 1 ? 0 : std::max(0, n / 2 - 1);
    default:
        return 0;
    }
}

// Writes the vertex indices of face i to out and returns how many, 3 or 4; out needs room for four
// when the type has quads. A bad i or a type without faces returns 0 and leaves out untouched.
int PrimitiveVexo::GetFace(int i, unsigned short* out) const
{
    if (i < 0 || i >= NumFaces())
        return 0;
    const unsigned short* v = indices.data();
    // With keep at 1 a listed triangle comes out in stored order, with 0 its last two corners
    // change places: for i = 1, places 3, 4, 5 become 3, 5, 4.
    const int keep = frontFace == FRONT_CCW ? 1 : 0;
    switch (primType) {
    case PRIM_TRIANGLES: {
        const int b = 3 * i;
        out[0] = v[b];
        out[1] = v[b + 2 - keep];
        out[2] = v[b + 1 + keep];
        return 3;
    }
    case PRIM_TRI_STRIP: {
        // Every other triangle of a strip is wound the other way.
        const int f = ((frontFace + i) % 2 == 0) ? 1 : 0;
        out[0] = v[i];
        out[1] = v[i + 2 - f];
        out[2] = v[i + 1 + f];
        return 3;
    }
    case PRIM_TRI_FAN:
        out[0] = v[0];
        out[1] = v[i + 2 - keep];
        out[2] = v[i + 1 + keep];
        return 3;
    case PRIM_QUADS: {
        const int b = 4 * i;
        out[0] = v[b];
        out[1] = v[b + 3 - 2 * keep];
        out[2] = v[b + 2];
        out[3] = v[b + 1 + 2 * keep];
        return 4;
    }
    case PRIM_QUAD_STRIP: {
        const int b = 2 * i;
        out[0] = v[b];
        out[1] = v[b + 1 + keep];
        out[2] = v[b + 3];
        out[3] = v[b + 2 - keep];
        return 4;
    }
    default:
        return 0;
    }
}

void PrimitiveVexo::Draw(MaterialVexo* m) const
{
    ProfileScope profile(PROFILE_ENGINE, "Vexo/Prim", __LINE__, "Primitive::Draw");
    RenderSystem* rs = RenderSystem::instance;
    if (!rs || indices.empty())
        return;
    // Set here and not restored, so it also holds for what is drawn next.
    rs->SetStateBool(RS_FRONT_CCW, frontFace == FRONT_CCW);
    // Without a material the one already set stays in use.
    if (m)
        rs->SetMaterial(m, subMtlID, false);
    rs->DrawIndexArray(primType, NumVerts(), 2, indices.data());
}

RenderCounts PrimitiveVexo::GetCounts() const
{
    RenderCounts c;
    const int n = NumVerts();
    c.verts = n;
    switch (primType) {
    case PRIM_POINTS:
        c.points = n;
        break;
    case PRIM_LINES:
        c.lines = n / 2;
        break;
    case PRIM_LINE_STRIP:
        c.lines = n > 0 ? n - 1 : 0;
        break;
    case PRIM_LINE_LOOP:
        // The closing line from last to first makes as many lines as indices.
        c.lines = n;
        break;
    case PRIM_TRIANGLES:
        c.tris = n / 3;
        break;
    case PRIM_TRI_STRIP:
    case PRIM_TRI_FAN:
        c.tris = n < 3 ? 0 : n - 2;
        break;
    case PRIM_QUADS:
        c.quads = n / 4;
        break;
    case PRIM_QUAD_STRIP:
        c.quads = n < 2 ? 0 : n / 2 - 1;
        break;
    default:
        break;
    }
    return c;
}

void PrimitiveVexo::UpdateStats(CameraVexo* camera) const
{
    if (camera && cameraStatsFunc)
        cameraStatsFunc(camera, GetCounts());
}

// Shuffles the order of the triangles by faces / 2 random swaps. Whole triples move, so each
// triangle keeps its corners and winding; a and b may be the same, which changes nothing.
void PrimitiveVexo::RandomizeTris()
{
    if (primType != PRIM_TRIANGLES)
        return;
    const int faces = NumFaces();
    if (faces < 2)
        return;
    for (int k = 0; k < faces / 2; ++k) {
        // Scaled into 0..faces-1 so every pick names an existing triangle.
        const int a =
            static_cast<int>(static_cast<int64_t>(RandomVexo::Rand()) * faces / (RandomVexo::nRandMax + 1));
        const int b =
            static_cast<int>(static_cast<int64_t>(RandomVexo::Rand()) * faces / (RandomVexo::nRandMax + 1));
        for (int j = 0; j < 3; ++j)
            std::swap(indices[static_cast<size_t>(3 * a + j)], indices[static_cast<size_t>(3 * b + j)]);
    }
}

// Parses into locals and assigns only at the end, so a failure leaves the primitive unchanged,
// though the stream may have moved on.
bool PrimitiveVexo::Read(Stream* s)
{
    unsigned char front, type, subMtl, size;
    int32_t count;
    if (!s->ReadValue(front) || !s->ReadValue(type) || !s->ReadValue(subMtl) || !s->ReadValue(size) ||
        !s->ReadValue(count))
        return false;
    if (front > 1 || type >= NUM_PRIM_TYPES || (size != 1 && size != 2 && size != 4) || count < 1)
        return false;
    // The index bytes must be inside what is left of the chunk, and the
    // declared index size times the count below the chunk's size.
    const int64_t indexBytes = static_cast<int64_t>(count) * 2;
    if (indexBytes > s->BytesLeft() || static_cast<int64_t>(size) * count >= s->CurChunkSize())
        return false;
    // Indices are little-endian 16-bit, as the stream's numbers are: read
    // them in one block.
    std::vector<unsigned short> read(static_cast<size_t>(count));
    if (!s->ReadBytes(read.data(), static_cast<int>(indexBytes)))
        return false;
    frontFace = static_cast<FrontFaceID>(front);
    primType = static_cast<PrimTypeID>(type);
    subMtlID = subMtl;
    // Kept to be written back and compared: the indices take two bytes each whatever it says.
    indexSize = size;
    indices = std::move(read);
    return true;
}

bool PrimitiveVexo::Write(Stream* s) const
{
    if (!s->WriteValue(static_cast<unsigned char>(frontFace)) ||
        !s->WriteValue(static_cast<unsigned char>(primType)) || !s->WriteValue(subMtlID) ||
        !s->WriteValue(indexSize) || !s->WriteValue(static_cast<int32_t>(NumVerts())))
        return false;
    return s->WriteBytes(indices.data(), static_cast<int>(indices.size() * sizeof(unsigned short)));
}

bool PrimitiveVexo::operator==(const PrimitiveVexo& p) const
{
    return frontFace == p.frontFace && primType == p.primType && indexSize == p.indexSize &&
           subMtlID == p.subMtlID && indices == p.indices;
}
