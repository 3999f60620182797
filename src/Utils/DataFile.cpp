#include <Utils/DataFile.h>
#include <Utils/Stream.h>

DataFile::DataFile(const Str& fileName) : fileName(fileName) {}

bool DataFile::Load()
{
    FileStreamVexo stream(fileName);
    if (!stream.Open())
        return false;
    bool ok = Read(&stream);
    stream.Close();
    return ok;
}

bool DataFile::Save() const
{
    FileStreamVexo stream(fileName);
    if (!stream.Create())
        return false;
    bool ok = Write(&stream);
    // Closing completes any chunk still open and flushes the file.
    bool closed = stream.Close();
    return ok && closed;
}
