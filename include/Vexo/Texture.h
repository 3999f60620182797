#pragma once

#include <Vexo/VexoApi.h>
#include <Vexo/Image.h>
#include <Vexo/RendSys.h>
#include <Vexo/TexFormat.h>
#include <Utils/DataFile.h>
#include <Utils/Matrix.h>
#include <Utils/Str.h>

#include <cstdint>
#include <vector>

// Texture filters (one byte in texture files), in the order of the OpenGL
// filters GL_NEAREST ... GL_LINEAR_MIPMAP_LINEAR.
enum FilterType : uint8_t {
    FILTER_NEAREST = 0,
    FILTER_LINEAR = 1,
    FILTER_NEAREST_MIP_NEAREST = 2, // nearest texel in the nearest mip level
    FILTER_NEAREST_MIP_LINEAR = 3,  // nearest texel blended between two levels
    FILTER_LINEAR_MIP_NEAREST = 4,  // linear within the nearest level
    FILTER_LINEAR_MIP_LINEAR = 5,   // linear blended between two levels
};
constexpr int FILTER_COUNT = 6;

// Frame animation kinds of a texture.
enum TexAnimType : uint8_t {
    TEXANIM_FORWARD = 1,
    TEXANIM_BACKWARD = 2,
    TEXANIM_PINGPONG = 3,
};

// One frame of an animated texture: a rectangle of the image in texels.
struct VEXO_API TexFrame {
    uint16_t x = 0, y = 0, width = 0, height = 0;
};

constexpr ClassID ID_TEXTURE = MakeClassID("TEX", 0); // 0x00584554

// A saveable image with mip maps, filters, tiling, a detail flag and optional
// frame animation; its file name is its name. The renderer uploads it
// (Setup) and hands back a TextureID.
//
// Texture file (".tex") chunks: 1 mip count, frame count, animation type,
// loop (1 byte each) and frame time (float); 2 minification and
// magnification filters; 3 tile u and v; 4 the base image record; 5 per mip
// image its index (1 byte) and record; 6 per frame its index (1 byte) and x,
// y, width, height (16 bits each). The detail flag and the id are not stored.
class VEXO_API Texture : public DataFile {
public:
    static constexpr int kMaxMipMaps = 12;
    static constexpr int kMaxFrames = 255;

    explicit Texture(const Str& name = Str());
    ~Texture() override;
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    ClassID GetClassID() const override;
    bool IsA(ClassID id) const override;
    void FreeAll() override;
    // Reads the record and checks that the mip images read are exactly the
    // mip count.
    bool Read(Stream* stream) override;
    bool ReadChunk(Stream* stream, unsigned char id) override;
    bool WriteChunks(Stream* stream) const override;

    // No image or no pixel data.
    virtual bool IsEmpty() const;
    // Creates the base image when needed and allocates it (see Image::New).
    virtual bool New(int format, int width, int height);
    // Bytes of the base image and every mip image.
    virtual int Size() const;

    // Of the base image (0 without one).
    int XSize() const;
    int YSize() const;
    TexFormatID Format() const;
    bool HasAlpha() const;
    Image* GetImage() const { return image; }

    // Imports an image file or texture file; IMG_AUTO picks the kind from
    // the extension. Other kinds than IMG_TEX replace the texture by the
    // imported image, stored bottom row first. False leaves no usable image.
    bool Import(const Str& fileName, ImageType type = IMG_AUTO, int format = TEXF_AUTO);
    bool Import(Stream* stream, ImageType type, int format = TEXF_AUTO);
    // IMG_TEX writes the texture; other kinds write the base image
    // (mipLevel < 0) or mip image mipLevel, top row first.
    bool Export(const Str& fileName, ImageType type, int mipLevel = -1) const;
    bool Export(Stream* stream, ImageType type, int mipLevel = -1) const;

    // Base and every mip image.
    bool Convert(int format, uint32_t alphaValue);
    // The base image to the given size (see Image::Resize) and every mip
    // image to its level's size below it.
    bool Resize(int width, int height);

    // Makes the mip images down to 1 x 1; false when some exist, without a
    // base image, or when more than kMaxMipMaps levels would be needed.
    bool BuildMipMaps();
    // Makes mip level n the base image (0 < n < mip count) and scales the
    // frame rectangles down to match.
    bool DropMipLevels(int n);
    void FreeMipMaps();
    int NumMipMaps() const { return numMipMaps; }
    // Mip image i (level i + 1), or null.
    Image* GetMipImage(int i) const;

    // Uploads through RenderSystem::instance; false without a render system,
    // without pixels, or when the upload fails. A mip-map minification
    // filter falls back to linear when there are no mip images.
    bool Setup();
    // Hands the id back to the renderer.
    bool Unsetup();
    bool Resetup();
    bool IsSetup() const { return texID != 0; }
    const TextureID& GetTextureID() const { return texID; }

    // Values outside the filter range are ignored.
    void SetFilter(int minFilter, int magFilter);
    FilterType GetMinFilter() const { return minFilter; }
    FilterType GetMagFilter() const { return magFilter; }
    void SetTile(bool u, bool v)
    {
        tileU = u;
        tileV = v;
    }
    bool GetTileU() const { return tileU; }
    bool GetTileV() const { return tileV; }
    void SetDetail(bool on) { detail = on; }
    bool HasDetail() const { return detail; }

    // Frame animation. A frame time of 0 or less (or not finite) means the
    // texture is not animated.
    void SetNumFrames(int n); // clamped to 0..kMaxFrames
    int NumFrames() const { return numFrames; }
    bool IsAnimated() const;
    bool SetFrame(int i, int x, int y, int width, int height);
    const TexFrame* GetFrame(int i) const;
    // columns x rows frames of equal size over the base image, row by row.
    bool CreateRegularFrames(int columns, int rows);
    void SetAnimType(int type) { animType = static_cast<uint8_t>(type); }
    int GetAnimType() const { return animType; }
    void SetLoop(bool on) { loop = on; }
    bool GetLoop() const { return loop; }
    void SetFrameTime(float seconds) { frameTime = seconds; }
    float GetFrameTime() const { return frameTime; }
    // Sets the frame position for the animation time t (seconds).
    void SetTime(float t);
    void SetCurFrame(int i) { curFrame = static_cast<float>(i); }
    float GetCurFramePos() const { return curFrame; }
    // The frame index shown: the position truncated into 0..frames - 1.
    int GetCurFrame() const;
    // Sets m's u/v scale and translation to the current frame's rectangle;
    // m is left alone without frames or image.
    void GetFrameMatrix(Matrix& m) const;

private:
    void FreeThis() override;
    void FreeImages();

    Image* image; // owned, may be null
    uint8_t numMipMaps;
    Image* mipImages[kMaxMipMaps]; // owned
    uint8_t numFrames;
    uint8_t animType;
    bool loop;
    float frameTime; // seconds per frame
    std::vector<TexFrame> frames;
    float curFrame; // frame position
    TextureID texID;
    FilterType minFilter;
    FilterType magFilter;
    bool tileU;
    bool tileV;
    bool detail;
};

// Loads a texture from custom resource `id` of the given type through a
// memory stream; null on failure. The caller owns the result.
VEXO_API Texture* GetTextureResource(void* module, int id, const char* typeName, ImageType type);
