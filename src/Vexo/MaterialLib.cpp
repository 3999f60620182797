/*
 * Keeps materials in slots numbered by file, fills the slots from object chunks when a library is
 * read, and finds or adds materials so that models can share equal ones.
 */
#include <Vexo/MaterialLib.h>
#include <Vexo/Material.h>
#include <Utils/Stream.h>

MtlLibVexo mtlLib;

namespace {

constexpr ClassID kFileLibID = MakeClassID("FLB", 0);
constexpr unsigned char kObjectChunk = 3;

} // namespace

MtlLibVexo::MtlLibVexo(const Str& fileName) : FileLib(fileName)
{
    SetSaveObjects(true);
}

MtlLibVexo::~MtlLibVexo() = default;

ClassID MtlLibVexo::GetClassID() const
{
    return ID_MTLLIB;
}

bool MtlLibVexo::IsA(ClassID id) const
{
    return id == ID_MTLLIB || id == kFileLibID;
}

bool MtlLibVexo::ReadChunk(Stream* stream, unsigned char id)
{
    if (id != kObjectChunk)
        return FileLib::ReadChunk(stream, id);
    // The id must name a slot that already exists and is still empty, so an id out of range or a
    // repeated one fails the read instead of replacing an entry.
    uint32_t fileId;
    if (!stream->ReadValue(fileId) || fileId >= objects.size() || objects[fileId])
        return false;
    // The entry is read as a material directly: a record of any other class
    // fails its class check.
    MaterialVexo* m = new MaterialVexo(fileNames[fileId]);
    if (!m->Read(stream)) {
        delete m;
        return false;
    }
    objects[fileId] = m;
    return true;
}

int MtlLibVexo::FindMaterial(const MaterialVexo& m) const
{
    for (size_t i = 0; i < objects.size(); ++i) {
        const MaterialVexo* entry = dynamic_cast<const MaterialVexo*>(objects[i]);
        if (entry && *entry == m)
            return static_cast<int>(i);
    }
    return -1;
}

int MtlLibVexo::AddMaterial(MaterialVexo* m)
{
    if (!m || m->GetFileName().IsEmpty())
        return -1;
    const int id = AddFile(m->GetFileName());
    if (id < 0)
        return -1;
    // The reference lets the store below fill the slot itself. Adding the same pointer again is
    // accepted, while a different material under a name already taken is refused.
    Saveable*& slot = objects[static_cast<size_t>(id)];
    if (slot && slot != m)
        return -1;
    slot = m;
    return id;
}

MaterialVexo* MtlLibVexo::operator[](int id)
{
    return dynamic_cast<MaterialVexo*>(GetObject(id));
}

bool MtlLibVexo::LoadFile(int id)
{
    (void)id;
    return false;
}
