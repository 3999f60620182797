// make-art DATA_DIR
//
// Paints the game's 2D art and writes it as TGA files under DATA_DIR (the
// window icon as a BMP): the menu and HUD pictures, the slot icons, the
// window icon, the sky boxes, the sun, planets
// and glows, the particle sprites and the textures of the props. Nothing
// but this program decides the pixels, so every run writes the same bytes.
#include "Art.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

int main(int argc, char** argv)
{
    if (argc != 2 || !*argv[1]) {
        std::fprintf(stderr, "usage: make-art DATA_DIR\n");
        return 2;
    }
    namespace fs = std::filesystem;
    const fs::path root(argv[1]);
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
