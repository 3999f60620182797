#include <Utils/Saveable.h>
#include <Utils/Stream.h>

bool Saveable::Read(Stream* stream)
{
    if (!stream)
        return false;
    uint32_t id;
    if (!stream->ReadValue(id))
        return false;
    if (ClassIDLetters(id) != ClassIDLetters(GetClassID()))
        return false;
    FreeAll();

    const int depthOnEntry = stream->NumOpenChunks();
    bool ok = true;
    while (stream->OpenChunk()) {
        if (!ReadChunk(stream, stream->CurChunkID()) || !stream->CloseChunk()) {
            ok = false;
            break;
        }
    }
    if (ok && stream->LastChunkError())
        ok = false;
    if (!ok) {
        // Leave the chunk stack as the caller had it, so an enclosing reader
        // closes its own chunk and not one of ours, and leave no half-read
        // object behind.
        while (stream->NumOpenChunks() > depthOnEntry)
            stream->CloseChunk();
        FreeAll();
    }
    return ok;
}

bool Saveable::Write(Stream* stream) const
{
    if (!stream)
        return false;
    if (!stream->WriteValue(static_cast<uint32_t>(GetClassID())))
        return false;
    if (!WriteChunks(stream))
        return false;
    return stream->WriteValue(static_cast<unsigned char>(0));
}

int Saveable::FileSize() const
{
    return 0;
}
