// sarvello_artgen: paints the editor's embedded pictures and writes them into a folder.
//
//   sarvello_artgen <fonts folder> <output folder> [--preview <file.png> [--scale <s>]]
//
// The fonts folder holds the editor's two fonts (sarvello/gfx/fonts). With --preview it also
// writes a lit picture of the editor at scale s (default 1) for people to look at.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sarvello/artgen/artgen.h"
#include "sarvello/artgen/encoders.h"
#include "sarvello/artgen/preview.h"

namespace {

// Reads the whole file in 64 KiB chunks into a cleared vector. A read error reported by ferror
// gives false, even though part of the file may already be in bytes.
bool readFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return false;
    bytes.clear();
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + n);
    bool ok = std::ferror(f) == 0;
    std::fclose(f);
    return ok;
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The fclose result counts because buffered bytes may fail to reach the file only when it is
    // closed.
    return std::fclose(f) == 0 && ok;
}

int usage()
{
    std::fprintf(stderr, "usage: sarvello_artgen <fonts folder> <output folder> "
                         "[--preview <file.png> [--scale <s>]]\n");
    // Exit status 2 marks bad arguments; 1 marks failures to read, paint or write.
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    using namespace sarvello::artgen;
    if (argc < 3)
        return usage();
    const std::string fonts = argv[1], outDir = argv[2];
    std::string previewPath;
    float scale = 1.0f;
    for (int i = 3; i < argc; ++i)
    {
        // A flag with no value after it, or any unknown argument, ends in usage.
        if (std::strcmp(argv[i], "--preview") == 0 && i + 1 < argc)
            previewPath = argv[++i];
        else if (std::strcmp(argv[i], "--scale") == 0 && i + 1 < argc)
            scale = std::strtof(argv[++i], nullptr);
        else
            return usage();
    }
    // The negated test also rejects NaN. Text that strtof cannot parse becomes 0, which is out of
    // range.
    if (!(scale >= 0.75f && scale <= 2.0f))
        return usage();
    // The font bytes must outlive the Font objects built on them, here and for the preview.
    std::vector<uint8_t> textFont, titleFont;
    if (!readFile(fonts + "/" + kTextFontFile, textFont) ||
        !readFile(fonts + "/" + kTitleFontFile, titleFont))
    {
        std::fprintf(stderr, "cannot read the fonts in %s\n", fonts.c_str());
        return 1;
    }
    ArtPictures pictures;
    if (!paintArt(textFont, titleFont, pictures))
    {
        std::fprintf(stderr, "the fonts in %s do not load\n", fonts.c_str());
        return 1;
    }
    std::vector<ArtFile> files = encodeArt(pictures);
    for (const ArtFile& file : files)
    {
        // An empty byte vector means its encoder failed. The run stops at the first such file,
        // leaving earlier files written.
        if (file.bytes.empty() || !writeFile(outDir + "/" + file.name, file.bytes))
        {
            std::fprintf(stderr, "cannot write %s/%s\n", outDir.c_str(), file.name.c_str());
            return 1;
        }
        // Prints each name left-aligned in 14 columns and its size right-aligned in 8.
        std::printf("%-14s %8zu bytes\n", file.name.c_str(), file.bytes.size());
    }
    if (!previewPath.empty())
    {
        // The fonts are loaded again because paintArt's Font objects did not outlive that call.
        tessix::Font text(textFont.data(), textFont.size());
        tessix::Font title(titleFont.data(), titleFont.size());
        tessix::OwnedImage<tessix::RGBA> preview;
        // The preview is rendered from the encoded files, so it shows the pictures as stored.
        if (!renderPreview(files, scale, title, text, preview) ||
            !writeFile(previewPath, encodePngRGBA(preview.toRef())))
        {
            std::fprintf(stderr, "cannot write the preview %s\n", previewPath.c_str());
            return 1;
        }
    }
    return 0;
}
