/*
 * Holds a base image, its smaller mip levels and an optional list of animation frames, and moves
 * them between files, memory and the renderer. Import fills the texture from a chunked .tex stream
 * or an ordinary image file, Setup hands it to the render system, and texID stays 0 while it is
 * not set up. The texture owns its images through raw pointers, so changes to the mip array must
 * keep numMipMaps and the null slots in step. For animation, SetTime turns a time into curFrame,
 * from which GetFrameMatrix derives the part of the image to show.
 */
#include <Vexo/Texture.h>
#include <Utils/ClassList.h>
#include <Utils/Log.h>
#include <Utils/Stream.h>
#include <Utils/WindowDialogs.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// The range test relies on the mip filters being contiguous in the enumeration, with these two as
// its ends.
bool IsMipFilter(int filter)
{
    return filter >= FILTER_NEAREST_MIP_NEAREST && filter <= FILTER_LINEAR_MIP_LINEAR;
}

// Reads one image record that must fill the rest of its chunk exactly.
Image* ReadImageChunk(Stream* stream)
{
    auto image = std::make_unique<Image>();
    if (!image->Read(stream) || stream->BytesLeft() != 0)
        return nullptr;
    return image.release();
}

} // namespace

Texture::Texture(const Str& name)
    : DataFile(name), image(nullptr), numMipMaps(0), mipImages{}, numFrames(0), animType(TEXANIM_FORWARD),
      loop(true), frameTime(0.5f), curFrame(0.0f), texID(0), minFilter(FILTER_LINEAR_MIP_NEAREST),
      magFilter(FILTER_LINEAR), tileU(true), tileV(true), detail(false)
{
}

Texture::~Texture()
{
    FreeThis();
}

ClassID Texture::GetClassID() const
{
    return ID_TEXTURE;
}

bool Texture::IsA(ClassID id) const
{
    return id == ID_TEXTURE;
}

void Texture::FreeAll()
{
    FreeThis();
}

// Clearing the pointers matters because the object stays usable: a later Import or destructor
// would otherwise delete the same image twice.
void Texture::FreeImages()
{
    delete image;
    image = nullptr;
    FreeMipMaps();
}

// Drops the images, the renderer's texture and the frames, but keeps filters, tiling, animation
// type, loop flag and frame time. Importing an ordinary image into an existing texture therefore
// keeps those settings.
void Texture::FreeThis()
{
    FreeImages();
    if (texID != 0) {
        if (RenderSystem::instance)
            RenderSystem::instance->UnsetupTexture(*this, texID);
        // Without a renderer the id names nothing any more.
        texID = 0;
    }
    frames.clear();
    numFrames = 0;
    curFrame = 0.0f;
}

bool Texture::Read(Stream* stream)
{
    if (!Saveable::Read(stream))
        return false;
    // Every mip level the count announces must have been read.
    for (int i = 0; i < kMaxMipMaps; ++i) {
        // Both directions count: a missing level below numMipMaps and a stray one above it are
        // rejected. With a count of 3 and only levels 0 and 1 read, level 2 fails and the texture
        // is emptied.
        if ((i < numMipMaps) != (mipImages[i] != nullptr)) {
            LogPrint("Texture::Read(): '%s': mip images do not match the mip count\n",
                     stream->GetFileName().data());
            FreeAll();
            return false;
        }
    }
    return true;
}

// Handles one chunk, returning false for short or invalid data. Chunk 1 has to come before chunks
// 5 and 6, because it sets the mip count and sizes the frame list against which their indices are
// checked.
bool Texture::ReadChunk(Stream* stream, unsigned char id)
{
    switch (id) {
    case 1: {
        uint8_t mips, frameCount, type, loopFlag;
        float seconds;
        if (!stream->ReadValue(mips) || !stream->ReadValue(frameCount) || !stream->ReadValue(type) ||
            !stream->ReadValue(loopFlag) || !stream->ReadValue(seconds))
            return false;
        // The mip count bounds later indexing of the fixed mipImages array, so it is checked
        // before any member changes.
        if (mips > kMaxMipMaps || !std::isfinite(seconds))
            return false;
        numMipMaps = mips;
        numFrames = frameCount;
        frames.assign(frameCount, TexFrame());
        animType = type;
        loop = loopFlag != 0;
        frameTime = seconds;
        return true;
    }
    case 2: {
        uint8_t minF, magF;
        if (!stream->ReadValue(minF) || !stream->ReadValue(magF))
            return false;
        if (minF >= FILTER_COUNT || magF >= FILTER_COUNT)
            return false;
        minFilter = static_cast<FilterType>(minF);
        magFilter = static_cast<FilterType>(magF);
        return true;
    }
    case 3: {
        uint8_t u, v;
        if (!stream->ReadValue(u) || !stream->ReadValue(v))
            return false;
        tileU = u != 0;
        tileV = v != 0;
        return true;
    }
    case 4: {
        // The old image goes first, so a repeated chunk replaces it instead of leaking it.
        delete image;
        image = nullptr;
        // An empty chunk is a texture without image.
        if (stream->BytesLeft() == 0)
            return true;
        image = ReadImageChunk(stream);
        return image != nullptr;
    }
    case 5: {
        uint8_t level;
        if (!stream->ReadValue(level))
            return false;
        // A level that was already read is refused, since overwriting its pointer would lose the
        // earlier image.
        if (level >= numMipMaps || mipImages[level])
            return false;
        mipImages[level] = ReadImageChunk(stream);
        return mipImages[level] != nullptr;
    }
    case 6: {
        uint8_t index;
        TexFrame f;
        if (!stream->ReadValue(index) || !stream->ReadValue(f.x) || !stream->ReadValue(f.y) ||
            !stream->ReadValue(f.width) || !stream->ReadValue(f.height))
            return false;
        if (index >= frames.size())
            return false;
        frames[index] = f;
        return true;
    }
    default:
        // An unknown id is not an error, so extra chunks do not make this function fail.
        return true;
    }
}

// Writes what ReadChunk expects, in the same field order, and puts the header first so that the
// counts are known before the levels and frames arrive. Chunk 4 is written even without an image;
// its empty body is how a reader recognises that case.
bool Texture::WriteChunks(Stream* stream) const
{
    const uint8_t header[4] = {numMipMaps, numFrames, animType, static_cast<uint8_t>(loop ? 1 : 0)};
    if (!stream->BeginChunk(1) || !stream->WriteBytes(header, 4) || !stream->WriteValue(frameTime) ||
        !stream->EndChunk())
        return false;
    if (!stream->BeginChunk(2) || !stream->WriteValue(static_cast<uint8_t>(minFilter)) ||
        !stream->WriteValue(static_cast<uint8_t>(magFilter)) || !stream->EndChunk())
        return false;
    if (!stream->BeginChunk(3) || !stream->WriteValue(static_cast<uint8_t>(tileU ? 1 : 0)) ||
        !stream->WriteValue(static_cast<uint8_t>(tileV ? 1 : 0)) || !stream->EndChunk())
        return false;
    if (!stream->BeginChunk(4) || (image && !image->IsEmpty() && !image->Write(stream)) ||
        !stream->EndChunk())
        return false;
    for (int i = 0; i < numMipMaps; ++i) {
        if (!mipImages[i] || mipImages[i]->IsEmpty())
            continue;
        if (!stream->BeginChunk(5) || !stream->WriteValue(static_cast<uint8_t>(i)) ||
            !mipImages[i]->Write(stream) || !stream->EndChunk())
            return false;
    }
    for (size_t i = 0; i < frames.size(); ++i) {
        const TexFrame& f = frames[i];
        if (!stream->BeginChunk(6) || !stream->WriteValue(static_cast<uint8_t>(i)) ||
            !stream->WriteValue(f.x) || !stream->WriteValue(f.y) || !stream->WriteValue(f.width) ||
            !stream->WriteValue(f.height) || !stream->EndChunk())
            return false;
    }
    return true;
}

bool Texture::IsEmpty() const
{
    return !image || image->IsEmpty();
}

// Replaces only the base image. Existing mip levels and frames stay as they were and may no longer
// fit the new size.
bool Texture::New(int format, int width, int height)
{
    if (!image)
        image = new Image();
    return image->New(format, width, height);
}

int Texture::Size() const
{
    int64_t total = image ? image->Size() : 0;
    for (int i = 0; i < numMipMaps; ++i)
        if (mipImages[i])
            total += mipImages[i]->Size();
    return static_cast<int>(std::min<int64_t>(total, INT32_MAX));
}

int Texture::XSize() const
{
    return image ? image->XSize() : 0;
}

int Texture::YSize() const
{
    return image ? image->YSize() : 0;
}

TexFormatID Texture::Format() const
{
    return image ? image->Format() : TEXF_AUTO;
}

bool Texture::HasAlpha() const
{
    return image && image->HasAlpha();
}

// Settles the type before opening the file, so a name with an unknown extension fails without
// touching the disk or the current contents.
bool Texture::Import(const Str& name, ImageType type, int format)
{
    if (type == IMG_AUTO)
        type = GetImageTypeFromExt(name.data());
    if (type == IMG_AUTO) {
        LogPrint("Texture::Import(): Unknown image type of '%s'\n", name.data());
        return false;
    }
    FileStreamVexo stream(name);
    if (!stream.Open()) {
        LogPrint("Texture::Import(): Could not open '%s'\n", name.data());
        return false;
    }
    const bool ok = Import(&stream, type, format);
    stream.Close();
    return ok;
}

// A .tex stream restores the whole texture and ignores the format argument, since its images carry
// their own format. Other types replace the contents with a single image, without mip levels or
// frames, and leave the texture empty if the import fails.
bool Texture::Import(Stream* stream, ImageType type, int format)
{
    if (!stream)
        return false;
    if (type == IMG_AUTO)
        type = GetImageTypeFromExt(stream->GetFileName().data());
    if (type == IMG_TEX) {
        if (Read(stream))
            return true;
        LogPrint("Texture::Import(): Could not read texture '%s'\n", stream->GetFileName().data());
        return false;
    }
    FreeAll();
    image = new Image();
    if (!image->Import(stream, type, format)) {
        delete image;
        image = nullptr;
        return false;
    }
    // Turns the image from the top-first row order of files to the bottom-first order kept in
    // memory; Export reverses this.
    image->Flip();
    return true;
}

bool Texture::Export(const Str& name, ImageType type, int mipLevel) const
{
    if (type == IMG_AUTO)
        type = GetImageTypeFromExt(name.data());
    FileStreamVexo stream(name);
    if (!stream.Create())
        return false;
    const bool ok = Export(&stream, type, mipLevel);
    // The result of closing counts too, because buffered data may fail to reach the disk only
    // then.
    const bool closed = stream.Close();
    return ok && closed;
}

// A negative mipLevel selects the base image, while 0 is already the first reduced level, 128x128
// for a 256x256 texture. For IMG_TEX the level is ignored and the whole texture is written.
bool Texture::Export(Stream* stream, ImageType type, int mipLevel) const
{
    if (!stream)
        return false;
    if (type == IMG_TEX)
        return Write(stream);
    const Image* source = mipLevel < 0 ? image : GetMipImage(mipLevel);
    if (!source || source->IsEmpty())
        return false;
    // Files hold the top row first; the texture keeps the bottom row first.
    Image copy;
    copy.Copy(*source);
    copy.Flip();
    return copy.Export(stream, type);
}

bool Texture::Convert(int format, uint32_t alphaValue)
{
    if (IsEmpty())
        return false;
    bool ok = image->Convert(format, alphaValue);
    for (int i = 0; i < numMipMaps; ++i)
        if (mipImages[i])
            ok = mipImages[i]->Convert(format, alphaValue) && ok;
    return ok;
}

// Gives the existing levels the sizes that belong to the new base image, without adding or
// removing any. For a 64x16 image, level 4 becomes 2x1: 64 >> 5 is 2, and 16 >> 5 is 0, raised to
// 1.
bool Texture::Resize(int width, int height)
{
    if (IsEmpty() || !image->Resize(width, height))
        return false;
    bool ok = true;
    for (int i = 0; i < numMipMaps; ++i) {
        if (!mipImages[i])
            continue;
        const int w = std::max(1, image->XSize() >> (i + 1));
        const int h = std::max(1, image->YSize() >> (i + 1));
        ok = mipImages[i]->Resize(w, h) && ok;
    }
    return ok;
}

// Builds the chain down to 1x1, with the longer side setting the number of levels: 256x64 gives 8,
// from 128x32 to 1x1. A 1x1 image succeeds with no levels. Existing levels are never replaced, so
// the caller must free them first.
bool Texture::BuildMipMaps()
{
    if (numMipMaps > 0 || IsEmpty())
        return false;
    int levels = 0;
    for (int side = std::max(image->XSize(), image->YSize()) / 2; side > 0; side /= 2)
        ++levels;
    if (levels > kMaxMipMaps)
        return false;
    int w = image->XSize();
    int h = image->YSize();
    for (int i = 0; i < levels; ++i) {
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
        auto level = std::make_unique<Image>();
        // Starts from the full image at each level, so rounding and filtering losses do not add up
        // along the chain.
        level->Copy(*image);
        if (!level->Resize(w, h)) {
            FreeMipMaps();
            return false;
        }
        mipImages[i] = level.release();
        numMipMaps = static_cast<uint8_t>(i + 1);
    }
    return true;
}

// Makes mip level n - 1 the new base image and moves the rest down. With 8 levels and n = 2, the
// base and level 0 are deleted, level 1 becomes the base, and levels 2 to 7 become 0 to 5. At
// least one level must remain, so n equal to the count is refused.
bool Texture::DropMipLevels(int n)
{
    if (n <= 0 || n >= numMipMaps || !image)
        return false;
    delete image;
    for (int i = 0; i < n - 1; ++i) {
        delete mipImages[i];
        mipImages[i] = nullptr;
    }
    image = mipImages[n - 1];
    // The image pointer now owns this level; leaving it in the array as well would have it deleted
    // twice.
    mipImages[n - 1] = nullptr;
    for (int i = n; i < numMipMaps; ++i) {
        mipImages[i - n] = mipImages[i];
        mipImages[i] = nullptr;
    }
    numMipMaps = static_cast<uint8_t>(numMipMaps - n);
    for (TexFrame& f : frames) {
        // Frame rectangles are in pixels of the base image, so they shrink with it, rounding down:
        // a width of 33 becomes 16 for n = 1.
        f.x = static_cast<uint16_t>(f.x >> n);
        f.y = static_cast<uint16_t>(f.y >> n);
        f.width = static_cast<uint16_t>(f.width >> n);
        f.height = static_cast<uint16_t>(f.height >> n);
    }
    return true;
}

void Texture::FreeMipMaps()
{
    for (Image*& mip : mipImages) {
        delete mip;
        mip = nullptr;
    }
    numMipMaps = 0;
}

Image* Texture::GetMipImage(int i) const
{
    if (i < 0 || i >= numMipMaps)
        return nullptr;
    return mipImages[i];
}

// Returns false if there is no renderer or no image. The filter is adjusted before that test, so
// it changes even when the setup then fails.
bool Texture::Setup()
{
    // In OpenGL a texture with a mip filter but no levels is incomplete and does not show its
    // image. The default filter is such a filter, so this applies to a new texture without levels.
    // The change is lasting: building levels later does not bring the old filter back.
    if (IsMipFilter(minFilter) && numMipMaps == 0)
        minFilter = FILTER_LINEAR;
    if (!RenderSystem::instance || IsEmpty())
        return false;
    return RenderSystem::instance->SetupTexture(*this, texID);
}

bool Texture::Unsetup()
{
    if (texID == 0)
        return false;
    if (RenderSystem::instance)
        return RenderSystem::instance->UnsetupTexture(*this, texID);
    texID = 0;
    return true;
}

bool Texture::Resetup()
{
    // The result is ignored because false also means that the texture was simply not set up yet.
    Unsetup();
    return Setup();
}

// The two filters are checked separately, so passing -1 for one changes only the other.
void Texture::SetFilter(int minF, int magF)
{
    if (minF >= 0 && minF < FILTER_COUNT)
        minFilter = static_cast<FilterType>(minF);
    if (magF >= 0 && magF < FILTER_COUNT)
        magFilter = static_cast<FilterType>(magF);
}

// Keeps numFrames and the size of the list equal, which SetFrame needs because it checks against
// one and indexes the other. Surviving frames keep their rectangles. curFrame may now lie past the
// end; GetCurFrame limits it.
void Texture::SetNumFrames(int n)
{
    n = std::clamp(n, 0, kMaxFrames);
    numFrames = static_cast<uint8_t>(n);
    frames.resize(static_cast<size_t>(n));
}

// SetTime divides by frameTime and takes remainders by numFrames, so both must be above zero
// before it goes on.
bool Texture::IsAnimated() const
{
    return numFrames > 0 && frameTime > 0.0f && std::isfinite(frameTime);
}

bool Texture::SetFrame(int i, int x, int y, int width, int height)
{
    if (i < 0 || i >= numFrames)
        return false;
    const auto fits = [](int v) { return v >= 0 && v <= 0xFFFF; };
    if (!fits(x) || !fits(y) || !fits(width) || !fits(height))
        return false;
    frames[static_cast<size_t>(i)] = {static_cast<uint16_t>(x), static_cast<uint16_t>(y),
                                      static_cast<uint16_t>(width), static_cast<uint16_t>(height)};
    return true;
}

const TexFrame* Texture::GetFrame(int i) const
{
    if (i < 0 || i >= static_cast<int>(frames.size()))
        return nullptr;
    return &frames[static_cast<size_t>(i)];
}

// Cuts the image into equal cells, numbered along each row starting with the first row in memory.
// For 256x128 with 4 columns and 2 rows, cells are 64x64 and frame 5 starts at x = 64, y = 64.
// Pixels left over by the division belong to no frame. The product is formed in 64 bits so that
// large arguments cannot overflow past the limit.
bool Texture::CreateRegularFrames(int columns, int rows)
{
    if (IsEmpty() || columns < 1 || rows < 1 || columns * int64_t(rows) > kMaxFrames)
        return false;
    const int w = image->XSize() / columns;
    const int h = image->YSize() / rows;
    SetNumFrames(columns * rows);
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column)
            SetFrame(row * columns + column, column * w, row * h, w, h);
    return true;
}

// Computes the position from an absolute time instead of advancing it, so calls may come in any
// order. Negative times count as zero.
void Texture::SetTime(float t)
{
    if (!IsAnimated() || !std::isfinite(t))
        return;
    // In double, even a large time divided by a tiny frameTime stays finite; an infinite quotient
    // would make fmod return NaN.
    const double f = std::max(0.0, double(t) / frameTime);
    const double n = numFrames;
    double p = curFrame;
    switch (animType) {
    case TEXANIM_FORWARD:
        // With 4 frames of 0.5 seconds, t = 2.75 gives f = 5.5: looping shows 1.5, which is frame
        // 1, while a single run rests at 3.5, inside the last frame.
        p = (!loop && f > n) ? n - 0.5 : std::fmod(f, n);
        break;
    case TEXANIM_BACKWARD:
        p = (!loop && f > n) ? 0.0 : n - std::fmod(f, n);
        break;
    case TEXANIM_PINGPONG: {
        // A round trip shows the two end frames once, so 4 frames take 6 steps: 0, 1, 2, 3, 2, 1.
        // At f = 4.5 the position is mirrored to 8 - 1 - 4.5 = 2.5, frame 2. A single frame gives
        // m = 0, which must not reach fmod.
        const double m = 2.0 * n - 2.0;
        if (m <= 0.0 || (!loop && f > m)) {
            p = 0.0;
        } else {
            p = std::fmod(f, m);
            if (p >= n)
                p = 2.0 * n - 1.0 - p;
        }
        break;
    }
    default:
        break;
    }
    curFrame = static_cast<float>(p);
}

int Texture::GetCurFrame() const
{
    // Written as a negated comparison so that NaN also yields frame 0.
    if (frames.empty() || !(curFrame > 0.0f))
        return 0;
    // A backward cycle ends at the frame count itself: show the last frame.
    return static_cast<int>(std::min<double>(std::trunc(curFrame), double(frames.size() - 1)));
}

// Sets only the scale and offset that map texture coordinates 0 to 1 onto the current frame, so
// the caller must supply a matrix whose other elements are already valid, such as the identity. A
// 64x64 frame at x = 64, y = 0 in a 256x128 image gives scales 0.25 and 0.5 and offsets 0.25 and
// 0. Without frames or image the matrix is left alone.
void Texture::GetFrameMatrix(Matrix& m) const
{
    if (frames.empty() || IsEmpty())
        return;
    const TexFrame& f = frames[static_cast<size_t>(GetCurFrame())];
    const float w = static_cast<float>(image->XSize());
    const float h = static_cast<float>(image->YSize());
    m[0] = f.width / w;
    m[5] = f.height / h;
    m[12] = f.x / w;
    m[13] = f.y / h;
}

// Returns a new texture that the caller owns, or null if the resource is missing, empty or
// unreadable. Sizes above INT32_MAX are refused because the stream takes an int.
Texture* GetTextureResource(void* module, int id, const char* typeName, ImageType type)
{
    unsigned size = 0;
    const void* bytes = GetCustomResource(module, id, typeName, &size);
    if (!bytes || size == 0 || size > INT32_MAX)
        return nullptr;
    // The resource type doubles as a file extension: a type name of "tga" is looked up as ".tga".
    if (type == IMG_AUTO && typeName)
        type = GetImageTypeFromExt((Str(".") + Str(typeName)).data());
    // The stream only reads the resource's bytes.
    MemStream stream(static_cast<int>(size), static_cast<unsigned char*>(const_cast<void*>(bytes)));
    auto texture = std::make_unique<Texture>();
    if (!texture->Import(&stream, type, TEXF_AUTO))
        return nullptr;
    return texture.release();
}

// ---------------------------------------------------------------------------
// Registration with the class list when the library is loaded.

namespace {

// The variable exists for its initializer, which runs the registration during static
// initialization. The count passed to RegisterClasses must match the number of table rows.
const bool textureClassRegistered = [] {
    const ClassReg table[] = {
        ClassRegOf<Texture>(ID_TEXTURE, "Texture", "Vexo"),
    };
    return RegisterClasses(table, 1);
}();

} // namespace
