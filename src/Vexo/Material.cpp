/*
 * Stores surface colours, flags, a texture reference and a tree of owned sub-materials, and hands
 * them to the render system. A material is filled by the setters, by CopyFrom or chunk by chunk
 * from a stream; its texture is loaded only when TexSetup runs, which SetMaterial triggers. The
 * texture comes from a texture library if one is set, otherwise from the material itself. In the
 * texture queries, comparison and setup, a material with sub-materials acts as a container, and
 * its own surface values are passed over.
 */
#include <Vexo/Material.h>
#include <Vexo/RendSys.h>
#include <Vexo/TexLib.h>
#include <Vexo/Texture.h>
#include <Utils/Log.h>
#include <Utils/Stream.h>

#include <cmath>

namespace {

// These ids are written into the stream, so renumbering them makes existing records unreadable.
enum MaterialChunk : unsigned char {
    CHUNK_COLORS = 1,
    CHUNK_TEXNAME = 2,
    CHUNK_UVTRANSFORM = 3,
    CHUNK_SUBMTLS = 4,
};

// The smallest material record: class id and the closing zero.
constexpr int64_t kMinRecord = 5;
// Sub-materials nest; a hostile file must not exhaust the call stack.
constexpr int kMaxNesting = 16;
// Number of sub-material chunks being read at this moment, shared by all materials; DepthGuard
// alone changes it.
int readDepth = 0;

const AColorVexo kDefAmbient(0.2f, 0.2f, 0.2f, 1.0f);
const AColorVexo kDefDiffuse(0.8f, 0.8f, 0.8f, 1.0f);
const AColorVexo kDefSpecular(0.0f, 0.0f, 0.0f, 1.0f);
const AColorVexo kDefEmitted(0.0f, 0.0f, 0.0f, 1.0f);

// Fills c only after four finite values have arrived, so a failed read leaves it untouched.
bool ReadColor(Stream* s, AColorVexo& c)
{
    float v[4];
    for (float& f : v)
        if (!s->ReadValue(f) || !std::isfinite(f))
            return false;
    c = AColorVexo(v[0], v[1], v[2], v[3]);
    return true;
}

bool WriteColor(Stream* s, const AColorVexo& c)
{
    return s->WriteValue(c.r) && s->WriteValue(c.g) && s->WriteValue(c.b) && s->WriteValue(c.a);
}

// The comparison is strict: a difference equal to the tolerance already counts as unequal.
bool Near(float a, float b)
{
    return std::fabs(a - b) < MaterialVexo::kEqualTolerance;
}

bool NearColor(const AColorVexo& a, const AColorVexo& b)
{
    return Near(a.r, b.r) && Near(a.g, b.g) && Near(a.b, b.b) && Near(a.a, b.a);
}

// A negative v flips the flag, zero clears it and a positive v sets it.
void ApplySwitch(bool& flag, int v)
{
    flag = v < 0 ? !flag : v != 0;
}

// Keeps the nesting depth of sub-material records while one is read.
struct DepthGuard {
    // Counting in the constructor and destructor keeps the depth right on every early return from
    // ReadChunk.
    DepthGuard() { ++readDepth; }
    ~DepthGuard() { --readDepth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
};

} // namespace

// Defined after the default colours above: globals of one file are built in
// the order they are defined.
MaterialVexo mtlDef("Default");
MaterialVexo mtlSpec("Default Specular");

namespace {

// Runs during static initialisation and must stay below mtlSpec, which has to be constructed
// before its setters are called.
const bool specularDefaults = [] {
    mtlSpec.SetSpecular(AColorVexo(1.0f, 1.0f, 1.0f, 1.0f));
    mtlSpec.SetShininess(50.0f);
    return true;
}();

} // namespace

// Only the address of the global library is taken here, so materials that are themselves globals
// can be built before that library is.
MaterialVexo::MaterialVexo(const Str& name)
    : DataFile(name), ambient(kDefAmbient), diffuse(kDefDiffuse), specular(kDefSpecular),
      emitted(kDefEmitted), texLib(&::texLib)
{
}

MaterialVexo::~MaterialVexo()
{
    // Sub-materials go first; each one's destructor makes the same check on the render system for
    // itself.
    FreeThis();
    // The render system must not keep a freed material as its current one.
    if (RenderSystem::instance && RenderSystem::instance->GetCurMaterial() == this && this != &mtlDef)
        RenderSystem::instance->SetMaterial(nullptr, 255, true);
}

ClassID MaterialVexo::GetClassID() const
{
    return ID_MATERIAL;
}

bool MaterialVexo::IsA(ClassID id) const
{
    return id == ID_MATERIAL;
}

// Must call FreeThis before resetting the fields, as the texture and sub-materials need releasing
// and not just forgetting. CopyFrom starts from this state.
void MaterialVexo::FreeAll()
{
    FreeThis();
    // An emptied material is a default one again (its name and texture
    // library stay), so a record without some chunk reads as the defaults.
    ambient = kDefAmbient;
    diffuse = kDefDiffuse;
    specular = kDefSpecular;
    emitted = kDefEmitted;
    shininess = 0.0f;
    twoSided = flatShade = wire = hasUVTransform = false;
    tileU = tileV = true;
    uvTransform.SetIdentity();
    texFileName.Empty();
}

// Releases what the material holds but keeps its colours, flags and texture name. Clearing
// texSetup and texID lets a later TexSetup load the texture again.
void MaterialVexo::FreeThis()
{
    if (ownTexture) {
        if (ownTexture->IsSetup())
            ownTexture->Unsetup();
        // A texture is taken down in either case but deleted only if this material created it.
        if (ownsTexture)
            delete ownTexture;
    }
    ownTexture = nullptr;
    ownsTexture = false;
    for (MaterialVexo* m : subMtls)
        delete m;
    subMtls.clear();
    texSetup = false;
    texID = -1;
}

// Returns false on short or invalid data. Colours and the transform are read into locals first, so
// a failure in those chunks leaves the material as it was.
bool MaterialVexo::ReadChunk(Stream* stream, unsigned char id)
{
    switch (id) {
    case CHUNK_COLORS: {
        AColorVexo a, d, s, e;
        float shine;
        unsigned char flags[5];
        if (!ReadColor(stream, a) || !ReadColor(stream, d) || !ReadColor(stream, s) ||
            !ReadColor(stream, e) || !stream->ReadValue(shine) || !std::isfinite(shine) ||
            !stream->ReadBytes(flags, 5))
            return false;
        ambient = a;
        diffuse = d;
        specular = s;
        emitted = e;
        shininess = shine;
        twoSided = flags[0] != 0;
        flatShade = flags[1] != 0;
        wire = flags[2] != 0;
        tileU = flags[3] != 0;
        tileV = flags[4] != 0;
        return true;
    }
    case CHUNK_TEXNAME:
        return texFileName.Read(stream);
    case CHUNK_UVTRANSFORM: {
        Matrix m;
        if (!m.Read(stream))
            return false;
        for (float f : m.m)
            if (!std::isfinite(f))
                return false;
        uvTransform = m;
        hasUVTransform = true;
        return true;
    }
    case CHUNK_SUBMTLS: {
        int32_t count;
        // kMinRecord is 64-bit, so the product cannot overflow. With 100 bytes left, a count of 20
        // passes and 21 is refused.
        if (!stream->ReadValue(count) || count < 0 || count * kMinRecord > stream->BytesLeft())
            return false;
        // Sixteen chunks may be open inside one another; the seventeenth fails here before
        // anything is allocated.
        if (readDepth >= kMaxNesting)
            return false;
        DepthGuard depth;
        // Children from an earlier chunk are deleted, so a repeated chunk replaces them and does
        // not append.
        SetNumSubMtls(0);
        for (int i = 0; i < count; ++i) {
            MaterialVexo* m = new MaterialVexo();
            // Set before reading, so that sub-materials nested deeper inherit the same library in
            // turn.
            m->texLib = texLib;
            if (!m->Read(stream)) {
                // The child that failed is not in the list yet and must be deleted here; those
                // read before it stay in subMtls and are freed with this material.
                delete m;
                return false;
            }
            subMtls.push_back(m);
        }
        return true;
    }
    default:
        // An unknown id succeeds without taking anything from the stream.
        return true;
    }
}

// The field and flag order has to match ReadChunk. An empty texture name, an unused transform or
// an empty child list writes no chunk.
bool MaterialVexo::WriteChunks(Stream* stream) const
{
    const unsigned char flags[5] = {twoSided, flatShade, wire, tileU, tileV};
    if (!stream->BeginChunk(CHUNK_COLORS) || !WriteColor(stream, ambient) || !WriteColor(stream, diffuse) ||
        !WriteColor(stream, specular) || !WriteColor(stream, emitted) || !stream->WriteValue(shininess) ||
        !stream->WriteBytes(flags, 5) || !stream->EndChunk())
        return false;
    if (!texFileName.IsEmpty() &&
        (!stream->BeginChunk(CHUNK_TEXNAME) || !texFileName.Write(stream) || !stream->EndChunk()))
        return false;
    if (hasUVTransform &&
        (!stream->BeginChunk(CHUNK_UVTRANSFORM) || !uvTransform.Write(stream) || !stream->EndChunk()))
        return false;
    // Empty slots are not stored, so later children move down: the slots A, null, B are written
    // with count 2 and read back as A, B.
    int32_t count = 0;
    for (const MaterialVexo* m : subMtls)
        if (m)
            ++count;
    if (count > 0) {
        if (!stream->BeginChunk(CHUNK_SUBMTLS) || !stream->WriteValue(count))
            return false;
        for (const MaterialVexo* m : subMtls)
            if (m && !m->Write(stream))
                return false;
        if (!stream->EndChunk())
            return false;
    }
    return true;
}

// Every material counts 188 plus its children, so one with two childless sub-materials gives 564.
int MaterialVexo::FileSize() const
{
    int size = 188;
    for (const MaterialVexo* m : subMtls)
        if (m)
            size += m->FileSize();
    return size;
}

// Makes a deep copy: children are cloned recursively and null slots keep their position, so
// sub-material indices stay valid. The name of this material is kept, while cloned children take
// their source's name. No texture is shared; the copy loads its own reference in TexSetup.
void MaterialVexo::CopyFrom(const MaterialVexo& m)
{
    // Without this test FreeAll would wipe the source before it is read.
    if (&m == this)
        return;
    FreeAll();
    ambient = m.ambient;
    diffuse = m.diffuse;
    specular = m.specular;
    emitted = m.emitted;
    shininess = m.shininess;
    twoSided = m.twoSided;
    flatShade = m.flatShade;
    wire = m.wire;
    hasUVTransform = m.hasUVTransform;
    tileU = m.tileU;
    tileV = m.tileV;
    uvTransform = m.uvTransform;
    texFileName = m.texFileName;
    texLib = m.texLib;
    for (const MaterialVexo* sub : m.subMtls) {
        MaterialVexo* copy = nullptr;
        if (sub) {
            copy = new MaterialVexo(sub->GetFileName());
            copy->CopyFrom(*sub);
        }
        subMtls.push_back(copy);
    }
}

void MaterialVexo::Set2Sided(int v)
{
    ApplySwitch(twoSided, v);
}

void MaterialVexo::SetFlatShade(int v)
{
    ApplySwitch(flatShade, v);
}

void MaterialVexo::SetWire(int v)
{
    ApplySwitch(wire, v);
}

// Each value follows the switch rule, so (1, 0, -1) turns two-sided on, flat shading off and flips
// wire.
void MaterialVexo::SetFlags(int twoSidedValue, int flatValue, int wireValue)
{
    Set2Sided(twoSidedValue);
    SetFlatShade(flatValue);
    SetWire(wireValue);
}

void MaterialVexo::SetTiling(bool u, bool v)
{
    tileU = u;
    tileV = v;
}

void MaterialVexo::GetTiling(bool& u, bool& v) const
{
    u = tileU;
    v = tileV;
}

// Null turns the transform off but leaves the stored matrix in place, so hasUVTransform must be
// checked before using it.
void MaterialVexo::SetUVTransform(const Matrix* m)
{
    hasUVTransform = m != nullptr;
    if (m)
        uvTransform = *m;
}

void MaterialVexo::SetTexLib(TexLib* lib)
{
    texLib = lib;
    // The index belongs to the previous library and would pick an unrelated texture in the new
    // one.
    texID = -1;
}

// A library, when set, takes precedence even if ownTexture exists. Null means no texture is
// loaded, which is the normal state before TexSetup.
Texture* MaterialVexo::GetTexture() const
{
    if (texLib) {
        if (texID < 0 || texID >= texLib->NumFiles())
            return nullptr;
        return (*texLib)[texID];
    }
    return ownTexture;
}

void MaterialVexo::TexSetup()
{
    if (texSetup)
        return;
    // Set before loading, so a missing file is tried and logged once and not at every use;
    // FreeThis clears it.
    texSetup = true;
    if (!subMtls.empty()) {
        for (MaterialVexo* m : subMtls)
            if (m)
                m->TexSetup();
        return;
    }
    if (texFileName.IsEmpty())
        return;
    if (texLib) {
        // An index that is already valid needs no loading.
        if (texID >= 0 && texID < texLib->NumFiles())
            return;
        texID = texLib->LoadTexture(texFileName, TEXF_AUTO);
        // GetTexture checks the range of the new index, so a failed load shows up as null.
        Texture* t = GetTexture();
        if (!t)
            return;
        t->SetTile(tileU, tileV);
        t->Setup();
        return;
    }
    if (ownTexture)
        return;
    Texture* t = new Texture(texFileName);
    // On failure the object is deleted at once and ownTexture stays null, leaving the material
    // untextured.
    if (!t->Import(texFileName, IMG_AUTO, TEXF_AUTO)) {
        LogPrint("Material::Setup(): Could not load texture '%s'\n", texFileName.data());
        delete t;
        return;
    }
    ownTexture = t;
    ownsTexture = true;
    t->SetTile(tileU, tileV);
    t->Setup();
}

bool MaterialVexo::HasAnimatedTexture() const
{
    if (!subMtls.empty()) {
        for (const MaterialVexo* m : subMtls)
            if (m && m->HasAnimatedTexture())
                return true;
        return false;
    }
    const Texture* t = GetTexture();
    return t && t->IsAnimated();
}

bool MaterialVexo::HasDetailTexture() const
{
    if (!subMtls.empty()) {
        for (const MaterialVexo* m : subMtls)
            if (m && m->HasDetailTexture())
                return true;
        return false;
    }
    const Texture* t = GetTexture();
    return t && t->HasDetail();
}

// A container is transparent as soon as one child is. Otherwise an alpha texture decides, then any
// colour alpha below 1; a texture not yet loaded does not count.
bool MaterialVexo::IsTransparent() const
{
    if (!subMtls.empty()) {
        for (const MaterialVexo* m : subMtls)
            if (m && m->IsTransparent())
                return true;
        return false;
    }
    const Texture* t = GetTexture();
    if (t && t->HasAlpha())
        return true;
    return ambient.a < 1.0f || diffuse.a < 1.0f || specular.a < 1.0f || emitted.a < 1.0f;
}

// Unlike the queries above, this updates the material's own texture as well as those of its
// children.
void MaterialVexo::UpdateAnimTextures(float t)
{
    if (Texture* tex = GetTexture(); tex && tex->IsAnimated())
        tex->SetTime(t);
    for (MaterialVexo* m : subMtls)
        if (m)
            m->UpdateAnimTextures(t);
}

MaterialVexo* MaterialVexo::GetSubMtl(int i) const
{
    return i >= 0 && i < NumSubMtls() ? subMtls[static_cast<size_t>(i)] : nullptr;
}

// Takes ownership of m and deletes the child it replaces. The same pointer must not occupy two
// slots, since each slot is deleted separately.
void MaterialVexo::SetSubMtl(int i, MaterialVexo* m)
{
    if (i < 0 || i >= NumSubMtls()) {
        // The caller has already given m away, so it is deleted even when the index is out of
        // range.
        if (m != this)
            delete m;
        return;
    }
    // A material cannot contain itself.
    if (m == this)
        return;
    // Storing the child a slot already holds must not delete it.
    if (subMtls[static_cast<size_t>(i)] != m)
        delete subMtls[static_cast<size_t>(i)];
    subMtls[static_cast<size_t>(i)] = m;
}

// Shrinking from 5 to 3 deletes children 3 and 4; growing adds null slots, which is why loops over
// subMtls test for null.
void MaterialVexo::SetNumSubMtls(int n)
{
    if (n < 0)
        n = 0;
    for (size_t i = static_cast<size_t>(n); i < subMtls.size(); ++i)
        delete subMtls[i];
    subMtls.resize(static_cast<size_t>(n), nullptr);
}

// Containers compare child by child, and a null slot matches only another null slot. Surface
// values are compared only when neither side has children.
bool MaterialVexo::operator==(const MaterialVexo& m) const
{
    if (!subMtls.empty()) {
        if (m.subMtls.size() != subMtls.size())
            return false;
        for (size_t i = 0; i < subMtls.size(); ++i) {
            const MaterialVexo* a = subMtls[i];
            const MaterialVexo* b = m.subMtls[i];
            if ((a == nullptr) != (b == nullptr) || (a && !(*a == *b)))
                return false;
        }
        return true;
    }
    if (!m.subMtls.empty())
        return false;
    if (!NearColor(ambient, m.ambient) || !NearColor(diffuse, m.diffuse) ||
        !NearColor(specular, m.specular) || !NearColor(emitted, m.emitted) || !Near(shininess, m.shininess))
        return false;
    if (twoSided != m.twoSided || flatShade != m.flatShade || wire != m.wire ||
        hasUVTransform != m.hasUVTransform || tileU != m.tileU || tileV != m.tileV)
        return false;
    // The flags are equal by now, so both transforms are in use; an unused matrix may hold
    // leftovers and is ignored.
    if (hasUVTransform) {
        for (int i = 0; i < 16; ++i)
            if (!Near(uvTransform.m[i], m.uvTransform.m[i]))
                return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Applying a material through the render system. It lives beside the
// material because it is all about the material's fields.

void RenderSystem::SetMaterial(MaterialVexo* m, unsigned char sub, bool noTexture)
{
    if (!m)
        m = &mtlDef;
    // 255 means the material itself. Any other value selects a child, and if that child is absent
    // the current state is left unchanged.
    if (sub != 255) {
        if (MaterialVexo* s = m->GetSubMtl(sub))
            SetMaterial(s, 255, false);
        return;
    }
    // Compares the pointer and not the contents, so edits to the current material are not applied
    // by setting it again.
    if (m == curMaterial)
        return;
    SetStateBool(RS_CULL_FACE, !m->Get2Sided());
    SetStateInt(RS_SHADE_MODEL, m->GetFlatShade() ? 0 : 1);
    // The limit caps the mode: a filled material (2) under a limit of 1 is drawn with mode 1, like
    // a wire one.
    SetStateInt(RS_POLYGON_MODE, std::min(m->GetWire() ? 1 : 2, GetStateInt(RS_POLYGON_LIMIT)));
    ApplyMaterial(m);
    if (!noTexture) {
        // Must come before GetTexture, which returns null until the texture has been loaded.
        m->TexSetup();
        SetTexture(m->GetTexture(), 0, m->HasUVTransform() ? &m->GetUVTransform() : nullptr);
    }
    curMaterial = m;
}
