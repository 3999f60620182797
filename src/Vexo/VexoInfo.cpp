/*
 * Turns engine data files into a text report and tells the caller whether the data loads.
 * DescribeVexoFile loads the bytes and sends TGA images to DescribeTga and the rest to
 * DescribeVexoData. The latter goes over the bytes twice: ListRecords lists the raw records and
 * chunks, then the class of the first record picks the engine reader and the function that
 * describes the loaded object. The text collects in one std::string through Add and is handed over
 * at the end, on failure too.
 */
#include <Vexo/VexoInfo.h>
#include <Vexo/Animation.h>
#include <Vexo/Collider.h>
#include <Vexo/Image.h>
#include <Vexo/Material.h>
#include <Vexo/MaterialLib.h>
#include <Vexo/Model.h>
#include <Vexo/ModelTree.h>
#include <Vexo/TexFormat.h>
#include <Vexo/Texture.h>
#include <Vexo/XForm.h>
#include <Utils/Stream.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Appends formatted text. The buffer holds 511 characters and the terminator, and vsnprintf cuts
// what is longer, a final newline included, so keep to one short line per call. The attribute lets
// the compiler check the arguments against the format.
__attribute__((format(printf, 2, 3))) void Add(std::string& out, const char* format, ...)
{
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    out += line;
}

struct ClassName {
    ClassID id;
    const char* name;
};

constexpr ClassName kClassNames[] = {
    {ID_MODEL, "Model"},
    {ID_MATERIAL, "Material"},
    {ID_MTLLIB, "Material library"},
    {ID_TEXTURE, "Texture"},
    {ID_TREE, "Tree"},
    {MakeClassID("FLB", 0), "File library"},
    {ID_XFORM, "XForm"},
    {ID_HPRXFORM, "HPRXForm"},
    {ID_BILLBOARDXFORM, "BillboardXForm"},
    {ID_LINEBILLBOARDXFORM, "LineBillboardXForm"},
    {ID_BONEXFORM, "BoneXForm"},
    {ID_ANIMATION, "Animation"},
    {ID_KEYANIMATION, "KeyAnimation"},
    {ID_COLLIDER, "Collider"},
    {ID_COLLIDEROBB, "ColliderOBB"},
    {ID_COLLIDERSPHERE, "ColliderSphere"},
    {ID_COLLIDERFACE, "ColliderFace"},
};

// An unknown id gives a text and not null, so the result can go straight into a %s.
const char* NameOf(ClassID id)
{
    for (const ClassName& c : kClassNames)
        if (c.id == id)
            return c.name;
    return "unknown class";
}

// Takes the three letters from the low byte upwards and shows bytes outside printable ASCII as
// '?': low bytes 0x46, 0x4C, 0x07 give "FL?" before the colon and number. Bytes from 0x80 fail one
// of the two tests whether char is signed or not.
std::string Tag(ClassID id)
{
    std::string tag;
    for (int i = 0; i < 3; ++i) {
        const char c = static_cast<char>((id >> (8 * i)) & 0xFF);
        tag += (c >= 32 && c < 127) ? c : '?';
    }
    return tag + ":" + std::to_string(ClassIDNumber(id));
}

// Supplies labels for the listing alone. Model::Read does the loading, so a missing case here
// changes the report but not whether a model loads.
const char* ModelChunkName(int id)
{
    switch (id) {
    case 1:
        return "version";
    case 20:
        return "vertex count";
    case 21:
        return "positions";
    case 22:
        return "normals";
    case 23:
        return "colours";
    case 24:
        return "texture channel 0";
    case 25:
        return "texture channel 1";
    case 26:
        return "texture channel 2";
    case 27:
        return "texture channel 3";
    case 40:
        return "collapse targets";
    case 41:
        return "collapse order";
    case 50:
        return "base topology";
    case 51:
        return "level-of-detail topologies";
    case 80:
        return "sub-models";
    case 90:
        return "transform";
    case 100:
        return "hierarchical animations";
    case 110:
        return "bones";
    case 111:
        return "bone animations";
    case 120:
        return "colliders";
    case 150:
        return "texture name";
    case 151:
        return "material";
    default:
        return "skipped";
    }
}

const char* MaterialChunkName(int id)
{
    switch (id) {
    case 1:
        return "colours and switches";
    case 2:
        return "texture name";
    case 3:
        return "texture-coordinate transform";
    case 4:
        return "sub-materials";
    default:
        return "skipped";
    }
}

// A model must match the whole class id, a material just its letters, so its number may vary.
// Other classes get an empty string, not null, because ListRecords tests the first character to
// leave out the brackets.
const char* ChunkName(ClassID cls, int id)
{
    if (cls == ID_MODEL)
        return ModelChunkName(id);
    if (ClassIDLetters(cls) == ClassIDLetters(ID_MATERIAL))
        return MaterialChunkName(id);
    return "";
}

// Lists the top-level records and their chunks. Returns the class id of the
// first record (0 when there is none).
ClassID ListRecords(Stream& s, std::string& out)
{
    ClassID first = 0;
    // Ends after 64 records, when no further class id can be read, or at a damaged chunk.
    for (int record = 0; record < 64; ++record) {
        const int start = s.GetPos();
        uint32_t id;
        if (!s.ReadValue(id))
            break;
        if (record == 0)
            first = id;
        Add(out, "Record %d: %s (%s) at %d\n", record, NameOf(id), Tag(id).c_str(), start);
        int chunks = 0;
        // Steps over the chunks without decoding their contents. A chunk error ends the loop as
        // well, so LastChunkError is asked afterwards to tell damage from a normal end.
        while (s.OpenChunk()) {
            const char* name = ChunkName(id, s.CurChunkID());
            Add(out, "  Chunk %3d%s%s%s: %u bytes\n", s.CurChunkID(), *name ? " (" : "", name,
                *name ? ")" : "", static_cast<unsigned>(s.CurChunkSize()));
            ++chunks;
            if (!s.CloseChunk())
                break;
        }
        if (s.LastChunkError()) {
            Add(out, "  Damaged chunk after %d chunks\n", chunks);
            break;
        }
        // The size includes the 4-byte class id, since start was taken before reading it.
        Add(out, "  %d chunks, %d bytes\n", chunks, s.GetPos() - start);
    }
    return first;
}

// Recurses into sub-materials with four more spaces of indent per level. Null sub-materials are
// skipped, though the printed count includes them.
void DescribeMaterial(const MaterialVexo& m, const std::string& indent, std::string& out)
{
    const AColorVexo& d = m.GetDiffuse();
    Add(out, "%sMaterial '%s': diffuse %.3f %.3f %.3f %.3f, shininess %.2f, two-sided %d, flat %d, wire %d\n",
        indent.c_str(), m.GetFileName().data(), d.r, d.g, d.b, d.a, m.GetShininess(), m.Get2Sided(),
        m.GetFlatShade(), m.GetWire());
    if (!m.GetTexFileName().IsEmpty())
        Add(out, "%s  Texture: '%s', tiling %d %d\n", indent.c_str(), m.GetTexFileName().data(), m.GetTileU(),
            m.GetTileV());
    if (m.HasUVTransform())
        Add(out, "%s  Texture-coordinate transform\n", indent.c_str());
    if (m.NumSubMtls() > 0) {
        Add(out, "%s  Sub-materials: %d\n", indent.c_str(), m.NumSubMtls());
        for (int i = 0; i < m.NumSubMtls(); ++i)
            if (const MaterialVexo* sub = m.GetSubMtl(i))
                DescribeMaterial(*sub, indent + "    ", out);
    }
}

// Prints one model and calls itself for its sub-models. The topology calls are not const: NumFaces
// and PrintTopoStats update the cached counts and rewind the face cursor.
void DescribeModel(Model& m, const std::string& indent, std::string& out)
{
    const char* in = indent.c_str();
    Add(out, "%sModel: %d vertices\n", in, m.NumVerts());
    Add(out, "%s  Positions: %d, normals: %d, colours: %d (%d elements)\n", in, m.GetVerts().NumPoints(),
        m.GetNormals().NumPoints(), m.GetColors().NumPoints(), m.GetColors().NumElems());
    Add(out, "%s  Texture channels: %d\n", in, m.NumTexChannels());
    if (Topology* t = m.GetBaseTopo()) {
        Str stats;
        t->PrintTopoStats(stats);
        Add(out, "%s  Base topology: %d primitives, %d faces, %d used vertices\n", in, t->NumPrims(),
            t->NumFaces(), t->NumUsedVerts());
        std::string text(stats.data());
        size_t from = 0;
        // Splits the statistics so that each line gets the indent. Without a final newline find
        // gives npos, and substr clips the huge length: "a\nb" yields "a" and sets from to 2, then
        // yields "b" and sets from to 3, which ends the loop.
        while (from < text.size()) {
            const size_t end = text.find('\n', from);
            Add(out, "%s    %s\n", in, text.substr(from, end - from).c_str());
            from = end == std::string::npos ? text.size() : end + 1;
        }
    }
    Add(out, "%s  Level-of-detail topologies: %d\n", in, m.NumLODTopos());
    for (int i = 0; i < m.NumLODTopos(); ++i)
        Add(out, "%s    %d: %d used vertices, %d faces\n", in, i, m.GetLODTopo(i)->NumUsedVerts(),
            m.GetLODTopo(i)->NumFaces());
    Add(out, "%s  Smooth level of detail: %s\n", in, m.HasSmoothLOD() ? "yes" : "no");
    if (const XForm* x = m.GetXForm())
        Add(out, "%s  Transform: %s with %d sub-transforms\n", in, NameOf(x->GetClassID()),
            x->NumSubXForms());
    Add(out, "%s  Animations: %d hierarchical, %d bone\n", in, m.NumHierAnims(), m.NumBoneAnims());
    Add(out, "%s  Bones: %d (influence records of %d bytes)\n", in, m.NumBones(), m.GetBoneInfSize());
    Add(out, "%s  Colliders: %d\n", in, m.NumColliders());
    for (int i = 0; i < m.NumColliders(); ++i)
        Add(out, "%s    %s\n", in, NameOf(m.GetCollider(i)->GetClassID()));
    if (!m.GetTexFileName().IsEmpty())
        Add(out, "%s  Texture: '%s'\n", in, m.GetTexFileName().data());
    if (const MaterialVexo* mtl = m.GetMtl())
        DescribeMaterial(*mtl, indent + "  ", out);
    if (const ModelTree* subs = m.GetSubModels()) {
        Add(out, "%s  Sub-models: %d\n", in, subs->NumSubNodes());
        for (unsigned short n = 0; n < subs->NumSubNodes(); ++n) {
            // The node and its parent are listed even when the node has no model.
            Add(out, "%s  Node %d (parent %d):\n", in, n, subs->GetParent(n));
            if (Model* sub = (*subs)[n])
                DescribeModel(*sub, indent + "    ", out);
        }
    }
}

void DescribeTexture(const Texture& t, std::string& out)
{
    const int format = t.Format();
    // The format has to pass the check before it may index TexFormats.
    const char* formatName = IsValidTexFormat(format) ? TexFormats[format].name : "none";
    Add(out, "Texture: %dx%d, format %s, %d bytes\n", t.XSize(), t.YSize(), formatName, t.Size());
    Add(out, "  Mip maps: %d, frames: %d, filters %d/%d, tiling %d %d, detail %d\n", t.NumMipMaps(),
        t.NumFrames(), t.GetMinFilter(), t.GetMagFilter(), t.GetTileU(), t.GetTileV(), t.HasDetail());
}

// Combines the bytes low first, so the host's byte order and the alignment of p do not matter:
// 0x40, 0x01 gives 320.
uint16_t Le16(const unsigned char* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

const char* TgaTypeName(int type)
{
    // Clears the bit that marks run-length encoding, so type 10 is named like type 2, and 9 and 11
    // like 1 and 3.
    switch (type & ~8) {
    case 1:
        return "colour-mapped";
    case 2:
        return "true colour";
    case 3:
        return "grey";
    default:
        return "unknown";
    }
}

// A TGA file through the engine's importer: the header's description when it
// imports, the importer's reason when it does not.
bool DescribeTga(const unsigned char* data, int size, const Str& name, std::string& out)
{
    // A size of zero or less gives an empty copy, and the test below then stops before the stream
    // is opened.
    std::vector<unsigned char> copy(data, data + (size > 0 ? size : 0));
    MemStream s(size, copy.empty() ? nullptr : copy.data(), 64, name);
    Image image;
    if (copy.empty() || !s.Open() || !image.Import(&s, IMG_TGA)) {
        const char* reason = Image::LastImportError();
        Add(out, "Error: the TGA image does not import: %s\n", reason ? reason : "empty file");
        return false;
    }
    const unsigned char* h = copy.data(); // the importer has read all 18 bytes
    const int type = h[2];
    // Bit 5 means a top origin, bit 4 a right one, and the low four bits hold the attribute bit
    // count: 0x28 reads as top left with 8.
    const int descriptor = h[17];
    Add(out, "TGA image: type %d (%s), %dx%d, %d bits per pixel\n", type, TgaTypeName(type), Le16(h + 12),
        Le16(h + 14), h[16]);
    Add(out, "  Origin: %s %s, %s, %d attribute bits\n", descriptor & 0x20 ? "top" : "bottom",
        descriptor & 0x10 ? "right" : "left", type >= 9 ? "run-length encoded" : "not run-length encoded",
        descriptor & 0x0F);
    // Tests the colour-map flag and not the image type, because a true-colour file may carry a map
    // too.
    if (h[1] == 1)
        Add(out, "  Colour map: %d entries from %d, %d bits each\n", Le16(h + 5), Le16(h + 3), h[7]);
    const int format = image.Format();
    Add(out, "  Imports as %s, %d bytes\n", IsValidTexFormat(format) ? TexFormats[format].name : "none",
        image.Size());
    return true;
}

} // namespace

bool DescribeVexoData(const unsigned char* data, int size, const Str& name, Str& result)
{
    std::string out;
    Add(out, "File: %s (%d bytes)\n", name.data(), size);
    std::vector<unsigned char> copy(data, data + (size > 0 ? size : 0));
    MemStream listing(size, copy.empty() ? nullptr : copy.data(), 64, name);
    if (copy.empty() || !listing.Open()) {
        out += "Empty file\n";
        result = out.c_str();
        return false;
    }
    const ClassID first = ListRecords(listing, out);

    // A second stream starts again at the first byte, because ListRecords has moved the other one.
    // listing is kept for its error state, which is asked below.
    MemStream s(size, copy.data(), 64, name);
    s.Open();
    bool ok = true;
    if (first == ID_MODEL) {
        Model m(name);
        ok = m.Read(&s);
        if (ok)
            DescribeModel(m, "", out);
    } else if (ClassIDLetters(first) == ClassIDLetters(ID_TEXTURE)) {
        Texture t(name);
        ok = t.Read(&s);
        if (ok)
            DescribeTexture(t, out);
    } else if (ClassIDLetters(first) == ClassIDLetters(ID_MATERIAL)) {
        MaterialVexo m(name);
        ok = m.Read(&s);
        if (ok)
            DescribeMaterial(m, "", out);
    } else if (ClassIDLetters(first) == ClassIDLetters(ID_MTLLIB)) {
        MtlLibVexo lib(name);
        ok = lib.Read(&s);
        if (ok) {
            Add(out, "Material library: %d materials\n", lib.NumFiles());
            for (int i = 0; i < lib.NumFiles(); ++i)
                if (const MaterialVexo* m = lib[i])
                    DescribeMaterial(*m, "  ", out);
        }
    } else {
        // Nothing here the engine reads as a file of its own.
        Add(out, "Error: not a model, texture, material or material library file\n");
        ok = false;
    }
    // The reader handles the first record, while the listing went on through later ones, so damage
    // there shows up in the listing's stream. Testing ok first keeps a failed read from getting
    // this message as well.
    if (ok && listing.LastChunkError()) {
        Add(out, "Error: the file is damaged after its first record\n");
        ok = false;
    }
    // Covers an engine reader that returned false without a message. The branch for unknown
    // classes has added its own error text, and the search keeps a second line from following it.
    if (!ok && first != 0 && out.find("Error: ") == std::string::npos)
        Add(out, "Error: the %s record does not read\n", NameOf(first));
    result = out.c_str();
    return ok;
}

bool DescribeVexoFile(const Str& fileName, Str& result)
{
    FileStreamVexo file(fileName);
    if (!file.Open()) {
        // Built without Add, so a long file name is not cut.
        result = (std::string("Error: cannot open '") + fileName.data() + "'\n").c_str();
        return false;
    }
    const int size = file.Size();
    std::vector<unsigned char> bytes(static_cast<size_t>(size > 0 ? size : 0));
    // An empty file counts as read, which leaves it to the describing function to report it.
    const bool read = size <= 0 || file.ReadBytes(bytes.data(), size);
    file.Close();
    if (!read) {
        result = (std::string("Error: cannot read '") + fileName.data() + "'\n").c_str();
        return false;
    }
    // The extension decides here because a TGA file does not start with a signature that could be
    // tested.
    if (GetImageTypeFromExt(fileName.data()) == IMG_TGA) {
        std::string out;
        Add(out, "File: %s (%d bytes)\n", fileName.data(), size);
        const bool ok = DescribeTga(bytes.data(), size, fileName, out);
        result = out.c_str();
        return ok;
    }
    return DescribeVexoData(bytes.data(), size, fileName, result);
}
