// A small VST2 host of ours against the built library: it loads the binary like a host, takes
// the effect record from the entry point and drives the dispatcher with a table of cases, then
// parameters, programs, chunks, speaker arrangements, MIDI and audio, a sine whose output must
// line up with the latency the record reports. Built natively against the Linux test library
// and cross-built against the 64-bit Windows test DLL, which it runs under wine, where it also
// opens the editor in a window of its own.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "deliverables/sarvello_expectations.h"
#include "deliverables/vst3_module.h"
#include "support/measure.h"
#include "tessix/vst2/vst2api.h"
#if defined(_WIN32)
#include "deliverables/win32_editor_host.h"
#endif

namespace
{

using namespace tessix::vst2;

using EntryFunction = AEffect*(TESSIX_VST2_CALLBACK*)(AudioMasterCallback);

/// What the host callback saw and answers with.
struct HostState
{
    int timeRequests = 0;
    VstIntPtr lastTimeMask = -1;
    int wantMidi = 0;
    VstTimeInfo time{};
};

// The callback gets no pointer it could use to reach the fixture, so what it records lives here.
// SetUp replaces it with a fresh HostState before each test, so counts from one test never carry
// into the next.
HostState gHost;

// Answers the few host requests the tests look at and returns 0 for every other opcode. For
// audioMasterGetTime it counts the call, keeps the mask from `value` and hands back a pointer to
// gHost.time. That pointer stays valid after the call because gHost is global.
VstIntPtr TESSIX_VST2_CALLBACK hostCallback(AEffect*, int32_t opcode, int32_t, VstIntPtr value,
                                            void* ptr, float)
{
    switch (opcode)
    {
    case audioMasterVersion:
        return kVstVersion;
    case audioMasterWantMidi:
        ++gHost.wantMidi;
        return 1;
    case audioMasterGetTime:
        ++gHost.timeRequests;
        gHost.lastTimeMask = value;
        return reinterpret_cast<VstIntPtr>(&gHost.time);
    case audioMasterGetProductString:
        // snprintf writes at most 64 characters plus the terminator into the effect's buffer.
        snprintf(static_cast<char*>(ptr), 65, "%s", "Tessix Test Host");
        return 1;
    default:
        return 0;
    }
}

class Host : public testing::Test
{
protected:
    // The steps run in this order: reset the host state, load the binary, look up the entry point,
    // and call it with the callback. A failed ASSERT ends SetUp early and leaves the later members
    // null, which TearDown checks before using them.
    void SetUp() override
    {
        // This reset comes before the entry call because the entry point itself asks for MIDI.
        // TheEntryPointHandsOverTheEffectRecord expects wantMidi to be exactly 1 afterwards.
        gHost = HostState{};
        char error[512] = "";
        // On failure openModule fills `error`, and the message is streamed into the assertion.
        module_ = vst3host::openModule(SARVELLO_VST2_BINARY, error, sizeof error);
        ASSERT_NE(module_, nullptr) << error;
        entry_ = reinterpret_cast<EntryFunction>(vst3host::findSymbol(module_, "VSTPluginMain"));
        ASSERT_NE(entry_, nullptr);
        effect_ = entry_(hostCallback);
        ASSERT_NE(effect_, nullptr);
    }

    // The effect is closed before the module is unloaded. Its dispatcher is code inside the
    // module, so calling it after closeModule would jump into unmapped memory.
    void TearDown() override
    {
        if (effect_ != nullptr)
        {
            EXPECT_EQ(dispatch(effClose), 0);
        }
        if (module_ != nullptr)
            vst3host::closeModule(module_);
    }

    // Forwards to the effect's dispatcher, with zero defaults for every argument a case leaves
    // out.
    VstIntPtr dispatch(int32_t opcode, int32_t index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f)
    {
        return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
    }

    const sarvellotest::Expected& expected = sarvellotest::Expected::get();
    void* module_ = nullptr;
    EntryFunction entry_ = nullptr;
    AEffect* effect_ = nullptr;
};

TEST_F(Host, TheEntryPointHandsOverTheEffectRecord)
{
    // A call without a host callback must return no effect. effect_ from SetUp is left as it was.
    EXPECT_EQ(entry_(nullptr), nullptr);
#if defined(_WIN32)
    // On Windows the binary also exports "main", and it must be the same function as
    // VSTPluginMain.
    EXPECT_EQ(vst3host::findSymbol(module_, "main"), reinterpret_cast<void*>(entry_));
#endif
    const AEffect& e = *effect_;
    EXPECT_EQ(e.magic, kEffectMagic);
    // The count is checked against the expected parameter table and also against the literal 38,
    // so both must agree.
    EXPECT_EQ(e.numParams, int32_t(expected.paramNames.size()));
    EXPECT_EQ(e.numParams, 38);
    EXPECT_EQ(e.numPrograms, int32_t(expected.presetNames.size()));
    EXPECT_EQ(e.numInputs, 2);
    EXPECT_EQ(e.numOutputs, 2);
    // No chunk flag: hosts store the parameters and the program number themselves.
    EXPECT_EQ(e.flags, effFlagsHasEditor | effFlagsCanReplacing | effFlagsCanDoubleReplacing);
    EXPECT_EQ(e.uniqueID, 0x4B713437); // 'Kq47'
    EXPECT_EQ(e.version, 2700);
    // The latency test further down reads this same field and expects the sine to come out this
    // many samples late.
    EXPECT_EQ(e.initialDelay, 1074);
    EXPECT_EQ(e.ioRatio, 1.0f);
    // The entry point asked for MIDI once. No dispatcher call has run at this point.
    EXPECT_EQ(gHost.wantMidi, 1);
}

// One dispatcher call and the result it must return. `what` names the row in a failure message.
struct DispatchCase
{
    const char* what;
    int32_t opcode;
    int32_t index;
    VstIntPtr value;
    float opt;
    const char* text; // handed as the pointer when set
    VstIntPtr result;
};

// The rows run in order on one effect, so each row sees the state left by the rows before it.
// Sample rate and block size come before "resume", and "suspend" follows it. The bad index 38 is
// one past the last of the 38 parameters.
const DispatchCase kCases[] = {
    {"open", effOpen, 0, 0, 0.0f, nullptr, 0},
    {"identify", effIdentify, 0, 0, 0.0f, nullptr, kIdentifyAnswer},
    {"version", effGetVstVersion, 0, 0, 0.0f, nullptr, 2400},
    {"category: effect", effGetPlugCategory, 0, 0, 0.0f, nullptr, kPlugCategEffect},
    {"program categories", effGetNumProgramCategories, 0, 0, 0.0f, nullptr, 1},
    {"sample rate", effSetSampleRate, 0, 0, 48000.0f, nullptr, 0},
    {"block size", effSetBlockSize, 0, 512, 0.0f, nullptr, 0},
    {"negative block size", effSetBlockSize, 0, -1, 0.0f, nullptr, 1},
    {"resume", effMainsChanged, 0, 1, 0.0f, nullptr, 0},
    {"suspend", effMainsChanged, 0, 0, 0.0f, nullptr, 0},
    {"bypass", effSetBypass, 0, 1, 0.0f, nullptr, 0},
    {"automatable", effCanBeAutomated, 0, 0, 0.0f, nullptr, 1},
    {"automatable, bad index", effCanBeAutomated, 38, 0, 0.0f, nullptr, 0},
    {"can do: MIDI in", effCanDo, 0, 0, 0.0f, "receiveVstMidiEvent", 1},
    {"can do: events in", effCanDo, 0, 0, 0.0f, "receiveVstEvents", 1},
    {"can do: time info", effCanDo, 0, 0, 0.0f, "receiveVstTimeInfo", 1},
    {"can do: send events", effCanDo, 0, 0, 0.0f, "sendVstEvents", 0},
    {"can do: bypass", effCanDo, 0, 0, 0.0f, "bypass", 0},
    {"can do: offline", effCanDo, 0, 0, 0.0f, "offline", 0},
    {"2.4 opcode above 63", effSetProcessPrecision, 0, 1, 0.0f, nullptr, 0},
    {"negative opcode", -7, 0, 0, 0.0f, nullptr, 0},
    {"editor idle", effEditIdle, 0, 0, 0.0f, nullptr, 0},
};

TEST_F(Host, DispatcherTable)
{
    for (const DispatchCase& c : kCases)
    {
        // The text is copied into a writable local buffer because the dispatcher takes a plain
        // void* and the literal in the table is read-only.
        char text[128] = {};
        if (c.text != nullptr)
            snprintf(text, sizeof text, "%s", c.text);
        EXPECT_EQ(dispatch(c.opcode, c.index, c.value, c.text != nullptr ? text : nullptr, c.opt),
                  c.result)
            << c.what;
    }
    // One buffer serves all three string queries. Each answer overwrites the one before.
    char buffer[128];
    EXPECT_EQ(dispatch(effGetEffectName, 0, 0, buffer), 1);
    EXPECT_STREQ(buffer, "Sarvello 2");
    EXPECT_EQ(dispatch(effGetVendorString, 0, 0, buffer), 1);
    EXPECT_STREQ(buffer, "Tavrin Audio");
    EXPECT_EQ(dispatch(effGetProductString, 0, 0, buffer), 1);
    EXPECT_STREQ(buffer, "Tavrin Audio Sarvello 2");
    VstPinProperties pin{};
    EXPECT_EQ(dispatch(effGetInputProperties, 0, 0, &pin), 1);
    EXPECT_EQ(pin.flags, kVstPinIsActive | kVstPinIsStereo);
    EXPECT_STREQ(pin.label, "Input 0");
    // The effect has two outputs, numbered 0 and 1, so index 2 must be refused with 0.
    EXPECT_EQ(dispatch(effGetOutputProperties, 2, 0, &pin), 0);
}

TEST_F(Host, ParameterNamesArriveWholeAndLabelsAndValuesStayWithinEightBytes)
{
    // The buffer is filled with this byte before each call, so any write past the allowed length
    // shows up as a changed byte.
    const char kSentinel = 0x5A;
    struct Field
    {
        int32_t opcode;
        size_t limit; // bytes the answer may use, terminator included
    };
    // Each entry gives the bytes an answer may use, terminator included: 32 for names, 8 for
    // labels and displays.
    const Field fields[] = {{effGetParamName, 32}, {effGetParamLabel, 8}, {effGetParamDisplay, 8}};
    for (int32_t i = 0; i < effect_->numParams; ++i)
    {
        for (const Field& field : fields)
        {
            char buffer[64];
            memset(buffer, kSentinel, sizeof buffer);
            dispatch(field.opcode, i, 0, buffer);
            // A length below the limit means the terminator landed inside the allowed bytes. For a
            // label, at most 7 characters fit.
            ASSERT_LT(strlen(buffer), field.limit) << i << " " << field.opcode;
            // Every byte from the limit up to byte 63 must still hold the sentinel.
            for (size_t k = field.limit; k < sizeof buffer; ++k)
                ASSERT_EQ(buffer[k], kSentinel) << "param " << i << " opcode " << field.opcode;
            if (field.opcode == effGetParamName)
            {
                // The name must equal the expected name cut to limit minus one characters. A
                // 40-character name, for example, must arrive as its first 31.
                EXPECT_EQ(buffer, expected.paramNames[size_t(i)].substr(0, field.limit - 1));
            }
        }
        float value = effect_->getParameter(effect_, i);
        // These are the defaults, read before any program has been chosen.
        EXPECT_NEAR(value, expected.paramDefaults[size_t(i)], 1e-6) << i;
    }
}

TEST_F(Host, ProgramsCountNameSwitchAndRename)
{
    // This makes sure kPresetCMajor is a valid program index before it is used as one.
    ASSERT_GT(effect_->numPrograms, sarvellotest::kPresetCMajor);
    for (int32_t k = 0; k < effect_->numPrograms; ++k)
    {
        char name[64] = {};
        dispatch(effGetProgramNameIndexed, k, 0, name);
        EXPECT_LE(strlen(name), 24u);
        // rfind with position 0 checks that the expected name starts with what was reported, so a
        // name cut at 24 characters still passes.
        EXPECT_EQ(expected.presetNames[size_t(k)].rfind(name, 0), 0u) << k;
    }
    // effSetProgram takes the program number in `value`, not in `index`.
    dispatch(effSetProgram, 0, sarvellotest::kPresetCMajor);
    EXPECT_EQ(dispatch(effGetProgram), sarvellotest::kPresetCMajor);
    const std::vector<float>& values = expected.presetValues[sarvellotest::kPresetCMajor];
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_NEAR(effect_->getParameter(effect_, int32_t(i)), values[i], 1e-6) << i;
    // numPrograms is one past the last program. The effect must ignore it and stay on
    // kPresetCMajor.
    dispatch(effSetProgram, 0, effect_->numPrograms);
    EXPECT_EQ(dispatch(effGetProgram), sarvellotest::kPresetCMajor);
    char newName[] = "My Take";
    // This renames the current program, which is kPresetCMajor after the refused switch above.
    dispatch(effSetProgramName, 0, 0, newName);
    char name[64] = {};
    dispatch(effGetProgramName, 0, 0, name);
    EXPECT_STREQ(name, "My Take");
}

TEST_F(Host, StateLivesInTheParametersNotInAChunk)
{
    // What a host without chunks saves and restores: every parameter and the program number.
    dispatch(effSetProgram, 0, 3);
    std::vector<float> saved;
    for (int i = 0; i < effect_->numParams; ++i)
        saved.push_back(effect_->getParameter(effect_, i));
    // A refused chunk request returns 0 and must leave the pointer untouched.
    void* data = nullptr;
    EXPECT_EQ(dispatch(effGetChunk, 0, 0, &data), 0);
    EXPECT_EQ(data, nullptr);

    // Everything is disturbed: program 0, then every parameter at 0.5.
    dispatch(effSetProgram, 0, 0);
    for (int i = 0; i < effect_->numParams; ++i)
        effect_->setParameter(effect_, i, 0.5f);
    // The state is restored as a host would do it: program first, then parameters. Switching the
    // program overwrites the parameters, as the program test shows, so the reverse order would
    // lose the saved values.
    dispatch(effSetProgram, 0, 3);
    for (int i = 0; i < effect_->numParams; ++i)
        effect_->setParameter(effect_, i, saved[size_t(i)]);
    for (int i = 0; i < effect_->numParams; ++i)
        EXPECT_NEAR(effect_->getParameter(effect_, i), saved[size_t(i)], 1e-6) << i;
    EXPECT_EQ(dispatch(effGetProgram), 3);
}

TEST_F(Host, ASineComesOutDelayedByTheReportedLatency)
{
    const float rate = 48000.0f;
    const int kBlock = 480;
    const int kBlocks = 60;
    // Sample rate and block size are set before resume, and initialDelay is read only after it.
    dispatch(effSetSampleRate, 0, 0, nullptr, rate);
    dispatch(effSetBlockSize, 0, kBlock);
    dispatch(effMainsChanged, 0, 1);
    int latency = effect_->initialDelay;
    EXPECT_EQ(latency, 1074);
    // The callback returns this struct for every time request. samplePos is updated per block
    // below.
    gHost.time.sampleRate = rate;
    gHost.time.tempo = 100.0;
    gHost.time.flags = kVstTempoValid | kVstTransportPlaying;

    // A note through the event list first, as a host sends it before the block.
    VstMidiEvent note{};
    note.type = kVstMidiType;
    note.byteSize = sizeof note;
    note.deltaFrames = 17;
    // 0x90 is a MIDI note-on status on channel 1. The next two bytes are the note and the
    // velocity.
    note.midiData[0] = char(0x90);
    note.midiData[1] = 57;
    note.midiData[2] = 100;
    VstEvents events{};
    events.numEvents = 1;
    events.events[0] = reinterpret_cast<VstEvent*>(&note);
    // effProcessEvents returns 1 when it accepts the list.
    EXPECT_EQ(dispatch(effProcessEvents, 0, 0, &events), 1);

    // A 220 Hz tone (on a note of the scale, so nothing moves it) that starts after silence, so
    // the delay is unambiguous.
    const int onset = 4800;
    // The input is 60 blocks of 480 samples: 28800 samples in all.
    std::vector<float> input(size_t(kBlock * kBlocks), 0.0f);
    for (size_t i = size_t(onset); i < input.size(); ++i)
        input[i] = 0.5f * float(std::sin(2.0 * M_PI * 220.0 * double(i - onset) / rate));
    std::vector<float> output(input.size(), 0.0f);
    // Both channels get the same input, but only the left output is kept.
    std::vector<float> in[2] = {std::vector<float>(kBlock), std::vector<float>(kBlock)};
    std::vector<float> out[2] = {std::vector<float>(kBlock), std::vector<float>(kBlock)};
    float* inputs[2] = {in[0].data(), in[1].data()};
    float* outputs[2] = {out[0].data(), out[1].data()};
    for (int b = 0; b < kBlocks; ++b)
    {
        gHost.time.samplePos = double(b * kBlock);
        for (int c = 0; c < 2; ++c)
            memcpy(in[c].data(), input.data() + b * kBlock, kBlock * sizeof(float));
        effect_->processReplacing(effect_, inputs, outputs, kBlock);
        memcpy(output.data() + b * kBlock, out[0].data(), kBlock * sizeof(float));
    }
    // The effect asks for the time once per processReplacing call, with only the tempo flag in its
    // mask.
    EXPECT_EQ(gHost.timeRequests, kBlocks);
    EXPECT_EQ(gHost.lastTimeMask, kVstTempoValid);
    for (float v : output)
        ASSERT_TRUE(std::isfinite(v));
    // The search runs up to twice the latency (2148 samples for 1074), and the best lag must land
    // within 2 samples of 1074.
    size_t lag = tessix::test::bestLag(input.data(), input.size(), output.data(), output.size(),
                                       size_t(2 * latency));
    EXPECT_NEAR(double(lag), double(latency), 2.0);
    // The window starts at 4800 + 1074 + 4800 = 10674 and ends at 20274, inside the 28800 samples.
    // Delayed tone must be there.
    EXPECT_GT(tessix::test::rms(output.data() + onset + latency + 4800, 9600), 0.05);
    // Suspended, then resumed: still processing.
    dispatch(effMainsChanged, 0, 0);
    dispatch(effMainsChanged, 0, 1);
    effect_->processReplacing(effect_, inputs, outputs, kBlock);
    // One block after suspend and resume must still give finite output.
    EXPECT_TRUE(std::isfinite(out[0][kBlock - 1]));
}

TEST_F(Host, MonoArrangementReadsAndWritesOneChannel)
{
    VstSpeakerArrangement mono{};
    mono.type = 0;
    mono.numChannels = 1;
    VstSpeakerArrangement monoOut = mono;
    // Mono in and mono out is accepted with 1.
    EXPECT_EQ(dispatch(effSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&mono), &monoOut),
              1);
    VstSpeakerArrangement surround{};
    surround.numChannels = 6;
    // A 6-channel arrangement is refused with 0.
    VstSpeakerArrangement surroundOut = surround;
    EXPECT_EQ(
        dispatch(effSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&surround), &surroundOut),
        0)
        << "not one of ours";
    // Mono is set again after the refused surround call, so processing below runs with one channel
    // each way.
    EXPECT_EQ(dispatch(effSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&mono), &monoOut),
              1);
    // One pointer per list: the sanitizers catch any reach beyond.
    std::vector<float> in(256, 0.25f);
    // The output is pre-filled with 7.0, so any sample the effect leaves unwritten fails the check
    // below.
    std::vector<float> out(256, 7.0f);
    float* inputs[1] = {in.data()};
    float* outputs[1] = {out.data()};
    effect_->processReplacing(effect_, inputs, outputs, 256);
    std::vector<double> inD(256, 0.25);
    std::vector<double> outD(256, 7.0);
    double* inputsD[1] = {inD.data()};
    double* outputsD[1] = {outD.data()};
    // The double-precision path gets the same single-pointer lists.
    effect_->processDoubleReplacing(effect_, inputsD, outputsD, 256);
    for (int i = 0; i < 256; ++i)
    {
        ASSERT_TRUE(std::isfinite(out[size_t(i)]) && out[size_t(i)] != 7.0f) << i;
        ASSERT_TRUE(std::isfinite(outD[size_t(i)]) && outD[size_t(i)] != 7.0) << i;
    }
}

#if defined(_WIN32)
// This registers once at static initialisation, and gtest takes ownership of the environment
// object.
const auto* const gDesktop =
    testing::AddGlobalTestEnvironment(new tessix::test::DesktopEnvironment);

TEST_F(Host, TheEditorOpensAsAChildOfTheHostWindowAndCloses)
{
    using editorhost::kEditorSize;
    ASSERT_EQ(dispatch(effOpen), 0);
    // Each of these three calls lacks the pointer it needs, and each must return 0.
    EXPECT_EQ(dispatch(effEditClose), 0) << "no editor yet";
    EXPECT_EQ(dispatch(effEditGetRect), 0) << "no place for the answer";
    EXPECT_EQ(dispatch(effEditOpen), 0) << "no parent window";
    ERect* rect = nullptr;
    // The effect answers by writing a pointer to its own ERect into `rect`.
    ASSERT_EQ(dispatch(effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    // ERect is compared as top, left, bottom, right. kEditorSize holds width first and height
    // second.
    EXPECT_EQ((std::vector<int>{rect->top, rect->left, rect->bottom, rect->right}),
              (std::vector<int>{0, 0, kEditorSize.second, kEditorSize.first}));

    // A handle that is no window any more: nothing opens, and the host is told so.
    HWND gone = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 5, 5, nullptr, nullptr, nullptr,
                                nullptr);
    DestroyWindow(gone);
    EXPECT_EQ(dispatch(effEditOpen, 0, 0, gone), 0);

    editorhost::HostWindow window;
    ASSERT_NE(window.handle, nullptr);
    EXPECT_EQ(dispatch(effEditOpen, 0, 0, window.handle), 1);
    const std::vector<HWND> children = editorhost::childWindows(window.handle);
    // Opening must create exactly one child of the host window.
    ASSERT_EQ(children.size(), 1u);
    const HWND editor = children[0];
    EXPECT_EQ(GetParent(editor), window.handle);
    EXPECT_NE(GetWindowLongPtrW(editor, GWL_STYLE) & WS_CHILD, 0);
    EXPECT_TRUE(IsWindowVisible(editor));
    EXPECT_EQ(editorhost::placeInParent(editor), std::pair(0, 0));
    EXPECT_EQ(editorhost::clientSize(editor), kEditorSize);
    EXPECT_TRUE(editorhost::waitForPaint(editor)) << "the editor drew its first frame";
    // A host's idle calls while its message loop runs: the window paints by itself.
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(dispatch(effEditIdle), 0);
        tessix::test::pump(16);
    }
    rect = nullptr;
    ASSERT_EQ(dispatch(effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(std::pair(rect->right - rect->left, rect->bottom - rect->top), kEditorSize);

    // Closing an open editor returns 1 and destroys the editor window.
    EXPECT_EQ(dispatch(effEditClose), 1);
    EXPECT_FALSE(IsWindow(editor));
    EXPECT_TRUE(editorhost::childWindows(window.handle).empty());
    // Idle with no editor open still returns 0.
    EXPECT_EQ(dispatch(effEditIdle), 0);

    // Opened again, then the host closes its window before the editor: closing is still safe,
    // and so is closing the effect afterwards (TearDown).
    EXPECT_EQ(dispatch(effEditOpen, 0, 0, window.handle), 1);
    ASSERT_EQ(editorhost::childWindows(window.handle).size(), 1u);
    // The handle is cleared after DestroyWindow, so the HostWindow no longer holds a destroyed
    // handle.
    DestroyWindow(window.handle);
    window.handle = nullptr;
    EXPECT_EQ(dispatch(effEditClose), 1);
}
#endif

} // namespace
