#pragma once

// Hand-made TGA files, a temporary directory, log capture and a render system
// that hands out texture ids, for the image, texture and texture library
// tests.

#include "Vexo/RendSysHelpers.h"

#include <Vexo/Texture.h>
#include <Utils/Stream.h>
#include <Utils/Str.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace texturetest {

// The fields of a TGA header plus what follows it. `pixels` is written as
// given: raw or already run-length encoded.
struct TgaFile {
    int imageType = 2;
    int width = 1;
    int height = 1;
    int bits = 24;
    int descriptor = 0;
    int mapType = 0;
    int mapFirst = 0;
    int mapLength = 0;
    int mapBits = 0;
    std::vector<uint8_t> id;
    std::vector<uint8_t> map;
    std::vector<uint8_t> pixels;
};

std::vector<uint8_t> BuildTga(const TgaFile& tga);

// Run-length packets over the whole pixel stream (runs may cross rows):
// runs of two or more equal pixels become run packets, the rest literal
// packets, each at most maxCount pixels.
std::vector<uint8_t> EncodeRle(const std::vector<uint8_t>& pixels, int bytesPerPixel, int maxCount = 128);

// A fresh directory under the system temp directory, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& Path() const { return path; }
    std::string File(const std::string& name) const { return (path / name).string(); }
    Str At(const std::string& name) const { return Str(File(name).c_str()); }
    // Writes the bytes, creating directories on the way.
    void Write(const std::string& name, const std::vector<uint8_t>& bytes) const;

private:
    std::filesystem::path path;
};

std::vector<uint8_t> ReadFile(const std::string& name);

// Sends the log to a file of its own while it lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    std::string Text() const;

private:
    TempDir dir;
    std::string file;
};

// The transform renderer with texture operations: ids count up from 1 and
// every call is recorded.
class TexRenderer : public xformtest::SoftRenderer {
public:
    struct SetupCall {
        std::string name;
        int minFilter;
        int mipMaps;
        TextureID id;
    };
    struct BindCall {
        const Texture* texture;
        int unit;
    };

    bool SetupTexture(const Texture& t, TextureID& id) override;
    bool UnsetupTexture(const Texture& t, TextureID& id) override;
    bool SetTexture(const Texture* t, int unit, const Matrix* m) override;

    std::vector<SetupCall> setups;
    std::vector<TextureID> unsetups;
    std::vector<BindCall> binds;
    TextureID nextId = 1;
};

// An image record: format, width, height, compression, alpha value, pixels.
std::vector<uint8_t> ImageRecord(int8_t format, int16_t w, int16_t h, uint8_t compression, uint32_t alpha,
                                 const std::vector<uint8_t>& pixels);

// The bytes a stream holds after writing into its own buffer.
std::vector<uint8_t> StreamBytes(MemStream& stream);

} // namespace texturetest
