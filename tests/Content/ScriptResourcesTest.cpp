// Every model, texture and sound that the game's scripts and levels name by
// a literal exists in the built data under the directory its library looks
// in. A name that carries the library's own directory again ("Sounds/x.wav")
// is looked up twice nested and never loads, which nothing at run time stops.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path kData = ZENDRAK_BUILT_DATA_DIR;
const fs::path kSources = fs::path(ZENDRAK_SOURCE_DIR) / "data";

struct NamedResource {
    fs::path script;
    std::string name;
};

// The base directory of the library that loads a file of this kind.
fs::path LibraryDir(const std::string& name)
{
    const std::string ext = fs::path(name).extension().string();
    if (ext == ".wav")
        return kData / "Sounds";
    if (ext == ".mdl")
        return kData / "Models";
    return kData / "Textures";
}

std::vector<NamedResource> LiteralResourceNames()
{
    const std::regex literal(R"re("([A-Za-z0-9_/]+\.(wav|mdl|tga))")re");
    std::vector<NamedResource> found;
    for (const char* folder : {"Scripts", "Levels"}) {
        for (const auto& entry : fs::directory_iterator(kSources / folder)) {
            if (entry.path().extension() != ".lua")
                continue;
            std::ifstream in(entry.path());
            std::stringstream text;
            text << in.rdbuf();
            const std::string s = text.str();
            for (auto it = std::sregex_iterator(s.begin(), s.end(), literal); it != std::sregex_iterator();
                 ++it)
                found.push_back({entry.path(), (*it)[1].str()});
        }
    }
    return found;
}

} // namespace

TEST(ScriptResources, EveryNamedModelTextureAndSoundIsInItsLibraryDirectory)
{
    const std::vector<NamedResource> names = LiteralResourceNames();
    ASSERT_GT(names.size(), 20u) << "the scripts name their resources by literals";
    std::set<std::string> missing;
    for (const NamedResource& r : names) {
        if (!fs::exists(LibraryDir(r.name) / r.name))
            missing.insert(r.script.filename().string() + ": " + r.name);
    }
    std::string list;
    for (const std::string& m : missing)
        list += "\n  " + m;
    EXPECT_TRUE(missing.empty()) << "not found under the library's directory of " << kData << ":" << list;
}
