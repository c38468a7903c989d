// Build step of the LV2 bundle: loads the built plug-in library, asks its exported
// `GenerateManifestFromClient` for the manifest (once to measure, once to fill) and writes it.
//
// Usage: lv2_manifest_writer <library path> <library file name> <manifest path>

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using GenerateFunction = int32_t (*)(char*, int32_t, const char*, int32_t);

// Prints "lv2_manifest_writer: what: detail", or only "what" when detail is null, and returns 1 so
// that main can return it as the exit status.
int fail(const char* what, const char* detail)
{
    fprintf(stderr, "lv2_manifest_writer: %s%s%s\n", what, detail ? ": " : "", detail ? detail : "");
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
        return fail("usage: lv2_manifest_writer <library> <file name> <manifest.ttl>", nullptr);
    const char* libraryPath = argv[1];
    const char* fileName = argv[2];
    const char* manifestPath = argv[3];

    // RTLD_NOW resolves every symbol at load time, so a library with unresolved symbols fails here
    // instead of during generation.
    void* library = dlopen(libraryPath, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return fail("cannot load the library", dlerror());
    auto generate = reinterpret_cast<GenerateFunction>(dlsym(library, "GenerateManifestFromClient"));
    if (generate == nullptr)
    {
        dlclose(library);
        return fail("the library does not export GenerateManifestFromClient", nullptr);
    }

    const int32_t nameLength = static_cast<int32_t>(strlen(fileName));
    // A null buffer with zero capacity asks only for the manifest's length in bytes; zero or a
    // negative result ends the run.
    const int32_t length = generate(nullptr, 0, fileName, nameLength);
    if (length <= 0)
    {
        dlclose(library);
        return fail("the library produced an empty manifest", nullptr);
    }
    std::vector<char> text(static_cast<size_t>(length));
    const int32_t filled = generate(text.data(), length, fileName, nameLength);
    // The library is closed before writing because the text now lives in the vector.
    dlclose(library);
    // Both calls must agree, or the file would be truncated or padded.
    if (filled != length)
        return fail("the manifest changed length between the two calls", nullptr);

    FILE* out = fopen(manifestPath, "wb");
    if (out == nullptr)
        return fail("cannot write", manifestPath);
    bool written = fwrite(text.data(), 1, text.size(), out) == text.size();
    // The fclose result is included because buffered data may fail to reach the file only at
    // close.
    written = (fclose(out) == 0) && written;
    if (!written)
    {
        // A partly written manifest is deleted so that no truncated file is left behind.
        remove(manifestPath);
        return fail("cannot write", manifestPath);
    }
    return 0;
}
