// The guide's pictures in docs/images/ against what scripts/pictures.sh draws today: a change to
// the panel's drawing, an example or a widget that alters a picture fails here until the
// pictures are drawn again and committed.
#include <standin/RasterRenderer.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::set<std::string> pngNames(const fs::path& folder) {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".png")
            names.insert(entry.path().filename().string());
    return names;
}

TEST(DocumentationPictures, MatchWhatTheScriptDrawsToday) {
    const fs::path drawn = fs::path(VELLORA_BINARY_DIR) / "pictures-tests" /
                           std::to_string(static_cast<long>(getpid()));
    fs::remove_all(drawn);
    const std::string command = "cd '" + std::string(VELLORA_SOURCE_DIR) + "' && BUILD_DIR='" +
                                VELLORA_BINARY_DIR + "' scripts/pictures.sh '" + drawn.string() +
                                "' >/dev/null";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;

    const fs::path committed = fs::path(VELLORA_SOURCE_DIR) / "docs" / "images";
    const std::set<std::string> names = pngNames(drawn);
    EXPECT_EQ(pngNames(committed), names) << "run scripts/pictures.sh and commit docs/images";
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        std::string error;
        const standin::RasterImage today = standin::readPng((drawn / name).string(), &error);
        ASSERT_TRUE(error.empty()) << error;
        const standin::RasterImage kept = standin::readPng((committed / name).string(), &error);
        ASSERT_TRUE(error.empty()) << error << " (run scripts/pictures.sh and commit docs/images)";
        ASSERT_EQ(today.width, kept.width);
        ASSERT_EQ(today.height, kept.height);
        // A change that matters moves a component by far more than rounding does.
        size_t differing = 0;
        for (size_t i = 0; i < today.pixels.size(); i++)
            for (int shift = 0; shift < 32; shift += 8) {
                const int a = (today.pixels[i] >> shift) & 0xff,
                          b = (kept.pixels[i] >> shift) & 0xff;
                if (std::abs(a - b) > 8) {
                    differing++;
                    break;
                }
            }
        EXPECT_EQ(differing, 0u) << "pixels differ: run scripts/pictures.sh and commit docs/images";
    }
    fs::remove_all(drawn);
}

} // namespace
