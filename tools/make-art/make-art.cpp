// make-art DATA_DIR
//
// Paints the game's 2D art and writes it as TGA files under DATA_DIR (the
// window icon as a BMP): the menu and HUD pictures, the slot icons, the
// window icon, the sky boxes, the sun, planets
// and glows, the particle sprites and the textures of the props. Nothing
// but this program decides the pixels, so every run writes the same bytes.
#include <ToolArgs.h>
#include "Art.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

int main(int argc, char** argv)
{
    tools::ToolArgs args;
    const int parsed =
        tools::ParseToolArgs(argc, argv, "make-art",
                             "Usage: make-art DATA_DIR\n"
                             "Paints the game's 2D art (menu, HUD, icons, sky boxes, sun, planets,\n"
                             "glows, particles, prop textures) as TGA files under DATA_DIR, the\n"
                             "window icon as a BMP. The same bytes on every run.\n"
                             "  -h, --help  show this text\n",
                             {}, 1, 1, args);
    if (parsed >= 0)
        return parsed;
    namespace fs = std::filesystem;
    const fs::path root(args.files[0]);
    std::vector<art::Picture> pictures;
    art::AddInterfacePictures(pictures);
    art::AddSkyPictures(pictures);
    art::AddEffectPictures(pictures);
    art::AddSurfacePictures(pictures);
    for (const art::Picture& picture : pictures) {
        const fs::path path = root / picture.path;
        std::error_code ec;
        fs::create_directories(path.parent_path(), ec);
        if (ec) {
            std::fprintf(stderr, "make-art: cannot make '%s': %s\n", path.parent_path().c_str(),
                         ec.message().c_str());
            return 1;
        }
        art::Canvas canvas(picture.width, picture.height);
        picture.paint(canvas);
        const bool bmp = path.extension() == ".bmp";
        if (!(bmp ? canvas.WriteBmp(path.string()) : canvas.WriteTga(path.string(), picture.alpha))) {
            std::fprintf(stderr, "make-art: cannot write '%s'\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
