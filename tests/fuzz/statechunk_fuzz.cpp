// libFuzzer target: arbitrary bytes as a state chunk for the test client of the client tests
// (38 parameters of every class, three presets), as a host hands them over when it reopens a
// project. Loading is all or nothing: a refused chunk throws one of the reader's own errors
// and leaves the preset index and every parameter exactly as they were; an accepted one
// leaves every value finite and inside [0, 1], and the chunk written back from that state
// loads again to the same state.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "fuzzsupport.h"
#include "tessix/client/testclient.h"
#include "tessix/core/exception.h"
#include "tessix/core/heap.h"

namespace
{

using namespace tessix;

constexpr int kParams = 38;

struct Snapshot
{
    int presetIndex = 0;
    std::vector<double> values;
};

Snapshot snapshot(Client& client)
{
    Snapshot s;
    s.presetIndex = client.presetBank().currentPresetIndex();
    for (int i = 0; i < client.numParams(); ++i)
        s.values.push_back(client.param(i)->getNormalized());
    return s;
}

bool identical(const Snapshot& a, const Snapshot& b)
{
    // Bit for bit: a refused chunk must not even round a value.
    return a.presetIndex == b.presetIndex && a.values.size() == b.values.size() &&
           memcmp(a.values.data(), b.values.data(), a.values.size() * sizeof(double)) == 0;
}

uint32_t readLittleEndian32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Loads a chunk; null on success, else the error's message.
const char* load(Client& client, const uint8_t* bytes, size_t length)
{
    try
    {
        client.presetBank().loadStateChunk(bytes, length);
    }
    catch (Exception* e)
    {
        const char* message = e->message();
        destroyFree(e);
        TESSIX_FUZZ_CHECK(message != nullptr);
        return message;
    }
    return nullptr;
}

bool isReaderError(const char* m)
{
    for (const char* known :
         {PresetBank::kErrorEndOfInput, PresetBank::kErrorMagic, PresetBank::kErrorNewerVersion,
          PresetBank::kErrorPresetIndex, PresetBank::kErrorValue})
        if (strcmp(m, known) == 0)
            return true;
    return false;
}

void checkHeaderReader(const uint8_t* data, size_t size)
{
    const uint8_t* bytes = data;
    size_t length = size;
    try
    {
        PresetBank::checkChunkHeader(bytes, length);
    }
    catch (Exception* e)
    {
        TESSIX_FUZZ_CHECK(isReaderError(e->message()));
        destroyFree(e);
        TESSIX_FUZZ_CHECK(bytes == data && length == size);
        return;
    }
    TESSIX_FUZZ_CHECK(size >= PresetBank::kHeaderSize);
    TESSIX_FUZZ_CHECK(bytes == data + PresetBank::kHeaderSize);
    TESSIX_FUZZ_CHECK(length == size - PresetBank::kHeaderSize);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > fuzz::kMaxInputBytes)
        return 0;
    checkHeaderReader(data, size);

    test::TestClientOptions options;
    options.numParams = kParams;
    test::TestClient client(options);
    // Start from a state that no chunk is likely to repeat: preset 2, every value moved.
    client.presetBank().switchPreset(2);
    for (int i = 0; i < client.numParams(); ++i)
        client.setParameterFromHost(i, float(i % 7) / 7.0f);
    const Snapshot before = snapshot(client);

    const char* error = load(client, data, size);
    const Snapshot after = snapshot(client);
    if (error != nullptr)
    {
        TESSIX_FUZZ_CHECK(isReaderError(error));
        TESSIX_FUZZ_CHECK(identical(before, after));
        return 0;
    }

    // Accepted: the chunk's preset index is current, its values are applied (limited to
    // [0, 1]) and the parameters past its value count keep theirs.
    TESSIX_FUZZ_CHECK(size >= PresetBank::kValuesOffset);
    TESSIX_FUZZ_CHECK(after.presetIndex == int32_t(readLittleEndian32(data + 16)));
    const int32_t count = int32_t(readLittleEndian32(data + 20));
    for (size_t i = 0; i < after.values.size(); ++i)
    {
        TESSIX_FUZZ_CHECK(std::isfinite(after.values[i]));
        TESSIX_FUZZ_CHECK(after.values[i] >= 0.0 && after.values[i] <= 1.0);
        if (int64_t(i) >= int64_t(count))
            TESSIX_FUZZ_CHECK(memcmp(&after.values[i], &before.values[i], sizeof(double)) == 0);
    }

    // The state written back loads without complaint and lands on the same state (within
    // the rounding of the values to float in the chunk).
    Vec<uint8_t> chunk = client.presetBank().getStateChunkFromCurrentState();
    TESSIX_FUZZ_CHECK(load(client, chunk.ptr(), chunk.length()) == nullptr);
    const Snapshot again = snapshot(client);
    TESSIX_FUZZ_CHECK(again.presetIndex == after.presetIndex);
    for (size_t i = 0; i < after.values.size(); ++i)
        TESSIX_FUZZ_CHECK(std::fabs(again.values[i] - after.values[i]) <= 1e-6);
    return 0;
}
