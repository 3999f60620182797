/*
 * Supplies input for the sound tests: sine samples made in memory, and a temporary directory that
 * is removed with its object. To test with a real file, turn the samples into WAV bytes, store
 * them with Write and use the path it returns.
 */
#pragma once

#include "WavBuilder.h"

#include <Sound/WavFile.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace soundtest {

struct TempDir {
    std::filesystem::path path;
    TempDir()
    {
        // mkdtemp replaces the six X in place, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/zendrak-sound-XXXXXX";
        path = mkdtemp(pattern);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        const auto file = path / name;
        std::filesystem::create_directories(file.parent_path());
        // The unnamed stream closes at the end of this statement, so the file is complete before
        // its path is returned.
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return file.string();
    }
    std::string Dir() const { return path.string() + "/"; }
};

// A sine tone; stereo repeats each sample on both channels.
inline WavData Tone(double hz, double seconds, uint32_t rate = 22050, uint16_t channels = 1,
                    double amplitude = 12000)
{
    WavData d;
    d.sampleRate = rate;
    d.channels = channels;
    // A fraction of a frame is dropped: 0.05 s at 22050 Hz is 1102.5, giving 1102 frames.
    const auto frames = static_cast<size_t>(seconds * rate);
    for (size_t i = 0; i < frames; ++i) {
        const auto s =
            static_cast<int16_t>(amplitude * std::sin(2.0 * M_PI * hz * static_cast<double>(i) / rate));
        for (int c = 0; c < channels; ++c)
            d.samples.push_back(s);
    }
    return d;
}

} // namespace soundtest
