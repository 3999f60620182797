/*
 * Keeps models by file name and reads each one from disk into the library's object table.
 * LoadModel registers a name and loads it at once, while operator[] loads on access whenever the
 * object is missing, so an id can exist without a model. Both go through LoadFile, which stores
 * the new object only after its read succeeds.
 */
#include <Vexo/ModelLib.h>
#include <Vexo/Model.h>
#include <Utils/Log.h>
#include <Utils/Stream.h>

ModelLib modelLib;

ModelLib::ModelLib(const Str& fileName) : FileLib(fileName)
{
    SetBaseDir("Models");
}

ModelLib::~ModelLib() = default;

int ModelLib::LoadModel(const Str& name)
{
    if (name.IsEmpty())
        return 0;
    int id = GetFileId(name);
    if (id >= 0)
        return id;
    id = AddFile(name);
    if (id < 0)
        return 0;
    LoadFile(id);
    if (Model* m = dynamic_cast<Model*>(GetObject(id))) {
        m->SetFileName(name);
        m->SetupDetailTexturing();
    } else {
        LogPrint("ModelLib::LoadModel(): Could not load model '%s'\n", name.data());
    }
    // A failed load still returns the new id, and operator[] tries the file again.
    return id;
}

Model* ModelLib::operator[](int id)
{
    if (id < 0 || id >= NumFiles())
        return nullptr;
    if (!GetObject(id))
        LoadFile(id);
    return dynamic_cast<Model*>(GetObject(id));
}

bool ModelLib::LoadFile(int id)
{
    if (id < 0 || id >= NumFiles())
        return false;
    UnloadFile(id);
    Str found;
    if (!GetExistingFileName(id, found))
        return false;
    // Only a model record is read: the file cannot make the library hold
    // an object of another class.
    FileStreamVexo stream(found);
    if (!stream.Open())
        return false;
    Model* m = new Model(found);
    const bool ok = m->Read(&stream);
    stream.Close();
    if (!ok) {
        delete m;
        return false;
    }
    objects[static_cast<size_t>(id)] = m;
    return true;
}
