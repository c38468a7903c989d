// The VST2 effect record and dispatcher as a host drives them: the record's fields, the
// ignored opcodes, a table of text and information requests with the published limits,
// programs, chunks, settings, pins, speaker arrangements, the editor and the host command.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>

#include "tessix/vst2/vst2entry.h"
#include "vst2_test_host.h"

using namespace vst2test;

// Defines the client factory that the tessix namespace declares, handing out a TestClient from the
// test host header, allocated with mallocNew.
tessix::Client* tessix::createPluginClient() noexcept
{
    return mallocNew<TestClient>();
}

namespace
{

// Fill byte for buffers the plug-in is handed: any byte still equal to it afterwards was never
// written. The value only has to differ from every byte the answers themselves write.
constexpr char kSentinel = 0x5A;

TEST(VST2Entry, FillsTheRecordAndAsksForMidi)
{
    FakeHost host;
    // The fake host is published before the entry point runs so that FakeHost::callback can find
    // it and record each call.
    FakeHost::current() = &host;
    // Without a host callback the entry point must give no record at all.
    EXPECT_EQ(VSTPluginMain(nullptr), nullptr);
    AEffect* e = VSTPluginMain(&FakeHost::callback);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->magic, 0x56737450);
    EXPECT_NE(e->dispatcher, nullptr);
    EXPECT_NE(e->process, nullptr);
    EXPECT_NE(e->processReplacing, nullptr);
    EXPECT_NE(e->processDoubleReplacing, nullptr);
    EXPECT_NE(e->setParameter, nullptr);
    EXPECT_NE(e->getParameter, nullptr);
    EXPECT_EQ(e->numPrograms, 3);
    EXPECT_EQ(e->numParams, 4);
    EXPECT_EQ(e->numInputs, 2);
    EXPECT_EQ(e->numOutputs, 2);
    EXPECT_EQ(e->flags, 0x1000 | 0x10 | 0x1); // replacing (both), editor; no chunk flag
    EXPECT_EQ(e->uniqueID, 0x4B713437);              // 'Kq47'
    EXPECT_EQ(e->version, 2700);
    // Starting value only; the settings test shows the record's delay changing when the plug-in is
    // switched on at another rate.
    EXPECT_EQ(e->initialDelay, 100);
    EXPECT_EQ(e->ioRatio, 1.0f);
    EXPECT_EQ(e->resvd1, 0);
    EXPECT_EQ(e->user, nullptr);
    EXPECT_NE(e->object, nullptr);
    // Exactly one request for MIDI is recorded, and it is the first host call, so index 0 below is
    // that request.
    ASSERT_EQ(host.count(audioMasterWantMidi), 1);
    EXPECT_EQ(host.calls[0].value, 1);
    // Closing releases the effect object. The host pointer is cleared afterwards because `host` is
    // a local that dies at the end of the test, and a later test must not reach it through
    // current().
    EXPECT_EQ(e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f), 0);
    FakeHost::current() = nullptr;
}

TEST(VST2Entry, SynthWithoutEditorSaysSo)
{
    // Compared with the default record's flags, 0x1 is gone because there is no editor and 0x100
    // is added for the synth.
    Effect fx({.hasGUI = false, .makesEditor = false, .isSynth = true});
    EXPECT_EQ(fx.effect->flags, 0x1000 | 0x10 | 0x100);
    EXPECT_EQ(fx.dispatch(effGetPlugCategory), kPlugCategSynth);
}

TEST(VST2Dispatcher, IgnoredAndUnknownOpcodesAnswerZeroAndTouchNothing)
{
    Effect fx;
    // Opcodes the dispatcher must not act on, together with values far outside the opcode range
    // (negatives, INT_MIN, INT_MAX, 100000). Each is sent with index 1, value 1, opt 1.0 and a
    // live buffer, so a handler that wrongly acted would have something to write into.
    const int32_t opcodes[] = {0,  9,  16, 17, 18, 19, 20,  21,  30,      31,      32,    36, 41,
                               43, 44, 46, 49, 50, 52, 53,  57,  59,      63,      64,    69, 77,
                               78, 79, 80, 99, -1, -2, -64, -65, INT_MIN, INT_MAX, 100000};
    char buffer[256];
    memset(buffer, kSentinel, sizeof buffer);
    // Taken after construction, so only host calls made by the loop below can change the count.
    size_t hostCalls = fx.host.calls.size();
    for (int32_t opcode : opcodes)
    {
        EXPECT_EQ(fx.dispatch(opcode, 1, 1, buffer, 1.0f), 0) << opcode;
        // Only the first byte is checked: any text answer would have to start there.
        EXPECT_EQ(buffer[0], kSentinel) << opcode;
    }
    EXPECT_EQ(fx.host.calls.size(), hostCalls);
    EXPECT_TRUE(fx.client->editorLog.empty());
    // The classifier is also exposed directly; -1 and 64 are ignored while effGetVstVersion is
    // not.
    EXPECT_TRUE(isIgnoredVST2Opcode(-1));
    EXPECT_TRUE(isIgnoredVST2Opcode(64));
    EXPECT_FALSE(isIgnoredVST2Opcode(effGetVstVersion));
}

// One row of the text table: which request is sent, what it must return and how much of the buffer
// it may use.
struct TextCase
{
    const char* name;
    int32_t opcode;
    int32_t index;
    // What the dispatcher returns. Successful requests answer 0 for the parameter and plain
    // program names but 1 for the indexed program name and the effect, vendor and product strings.
    VstIntPtr result;
    const char* text; // null: the buffer is not written at all
    int limit;        // bytes the answer may use, terminator included
};

// Limits per request: 32 bytes for parameter names, 8 for labels and displays, 24 for program
// names, 32 for the effect name and 64 for vendor and product. Long answers are cut to limit minus
// one characters; for example, the 32-character parameter name at index 2 arrives as its first 31,
// and "50000.0" is a display cut to 7 plus the terminator. A bad parameter index still writes an
// empty string, whereas a bad program index leaves the buffer untouched and answers 0.
const TextCase kTextCases[] = {
    {"param name past eight characters", effGetParamName, 0, 0, "Correction Amount", 32},
    {"short param name", effGetParamName, 1, 0, "Gain", 32},
    {"32-character param name cut to 31", effGetParamName, 2, 0, "Enable Correction On Every Note",
     32},
    {"31-character param name whole", effGetParamName, 3, 0, "Octave Shift Applied Before The", 32},
    {"param name, index past the end", effGetParamName, 4, 0, "", 1},
    {"param name, negative index", effGetParamName, -1, 0, "", 1},
    {"label cut to the field", effGetParamLabel, 0, 0, "percent", 8},
    {"label", effGetParamLabel, 1, 0, "dB", 8},
    {"label, bad index", effGetParamLabel, 9, 0, "", 8},
    {"display cut to the field", effGetParamDisplay, 0, 0, "50000.0", 8},
    {"display", effGetParamDisplay, 1, 0, "0.00", 8},
    {"display, bad index", effGetParamDisplay, 7, 0, "", 8},
    {"program name", effGetProgramName, 0, 0, "Default", 24},
    {"indexed program name", effGetProgramNameIndexed, 0, 1, "Default", 24},
    {"24-character program name", effGetProgramNameIndexed, 1, 1, "ABCDEFGHIJKLMNOPQRSTUVW", 24},
    {"empty program name", effGetProgramNameIndexed, 2, 0, "", 24},
    {"program past the end", effGetProgramNameIndexed, 3, 0, nullptr, 0},
    {"negative program", effGetProgramNameIndexed, -1, 0, nullptr, 0},
    {"effect name", effGetEffectName, 0, 1, "Test Plug-in With A Name Over 3", 32},
    {"vendor", effGetVendorString, 0, 1,
     "A Vendor Whose Name Is Rather Long For The Field Of Sixty-Four ", 64},
    {"product", effGetProductString, 0, 1,
     "A Vendor Whose Name Is Rather Long For The Field Of Sixty-Four ", 64},
};

class VST2Text : public testing::TestWithParam<TextCase>
{
};

TEST_P(VST2Text, AnswersWithinThePublishedLimit)
{
    const TextCase& c = GetParam();
    Effect fx;
    // 128 bytes is more than the largest limit, so bytes past every limit exist and can be
    // checked.
    char buffer[128];
    memset(buffer, kSentinel, sizeof buffer);
    EXPECT_EQ(fx.dispatch(c.opcode, c.index, 0, buffer), c.result);
    // Rows with a null text require that not even the terminator was written.
    if (c.text == nullptr)
    {
        EXPECT_EQ(buffer[0], kSentinel);
        return;
    }
    EXPECT_STREQ(buffer, c.text);
    // Bytes below the limit may hold anything after the terminator; only bytes from the limit
    // onwards must be untouched. For the vendor row that is bytes 64 to 127.
    for (int i = c.limit; i < int(sizeof buffer); ++i)
        ASSERT_EQ(buffer[i], kSentinel) << "byte " << i << " written";
}

// The name generator turns each row's description into a test name by replacing every character
// that is not a letter or digit with '_'. For example, "32-character param name cut to 31" becomes
// "32_character_param_name_cut_to_31". All row names differ, so the generated names stay unique.
INSTANTIATE_TEST_SUITE_P(Table, VST2Text, testing::ValuesIn(kTextCases),
                         [](const testing::TestParamInfo<TextCase>& info)
                         {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

TEST(VST2Dispatcher, NullTextPointersAreRefused)
{
    Effect fx;
    // Every opcode that reads or writes through ptr is sent with a null ptr and must answer 0. The
    // list includes the editor, chunk, event and speaker opcodes.
    const int32_t opcodes[] = {effSetProgramName,
                               effGetProgramName,
                               effGetParamLabel,
                               effGetParamDisplay,
                               effGetParamName,
                               effString2Parameter,
                               effGetProgramNameIndexed,
                               effGetEffectName,
                               effGetVendorString,
                               effGetProductString,
                               effCanDo,
                               effGetInputProperties,
                               effGetOutputProperties,
                               effEditGetRect,
                               effEditOpen,
                               effGetChunk,
                               effSetChunk,
                               effProcessEvents,
                               effSetSpeakerArrangement};
    for (int32_t opcode : opcodes)
        EXPECT_EQ(fx.dispatch(opcode, 0, 0, nullptr), 0) << opcode;
    // After the null calls the plug-in still answers normally, so a null effSetProgramName did not
    // replace the name "Default".
    char name[32];
    fx.dispatch(effGetProgramName, 0, 0, name);
    EXPECT_STREQ(name, "Default");
    // An empty log shows that the null effEditGetRect and effEditOpen never reached the editor.
    EXPECT_TRUE(fx.client->editorLog.empty());
}

TEST(VST2Dispatcher, InformationAndCanDo)
{
    Effect fx;
    EXPECT_EQ(fx.dispatch(effIdentify), 0x4E764566);
    EXPECT_EQ(fx.dispatch(effGetVstVersion), 2400);
    EXPECT_EQ(fx.dispatch(effGetPlugCategory), kPlugCategEffect);
    EXPECT_EQ(fx.dispatch(effGetNumProgramCategories), 1);
    EXPECT_EQ(fx.dispatch(effGetProgram), 0);
    // Parameter 0 can be automated while parameter 3 cannot. Index 4 (one past the four
    // parameters) and -1 also answer 0.
    EXPECT_EQ(fx.dispatch(effCanBeAutomated, 0), 1);
    EXPECT_EQ(fx.dispatch(effCanBeAutomated, 3), 0); // not automatable
    EXPECT_EQ(fx.dispatch(effCanBeAutomated, 4), 0);
    EXPECT_EQ(fx.dispatch(effCanBeAutomated, -1), 0);
    // Only exact strings are recognised: "receiveVstEvent" lacks the final s and answers 0, as
    // does the empty string. "sendVstMidiEvent" answers 0 here because this client does not send
    // MIDI.
    const std::pair<const char*, VstIntPtr> canDo[] = {{"receiveVstTimeInfo", 1},
                                                       {"receiveVstEvents", 1},
                                                       {"receiveVstMidiEvent", 1},
                                                       {"receiveVstMidiEvents", 1},
                                                       {"sendVstEvents", 0},
                                                       {"sendVstMidiEvent", 0},
                                                       {"bypass", 0},
                                                       {"receiveVstEvent", 0},
                                                       {"", 0},
                                                       {"offline", 0}};
    for (auto [text, answer] : canDo)
        EXPECT_EQ(fx.dispatch(effCanDo, 0, 0, const_cast<char*>(text)), answer) << text;

    // The same question answers 1 once the client is built with sendsMIDI.
    Effect sender({.sendsMIDI = true});
    EXPECT_EQ(sender.dispatch(effCanDo, 0, 0, const_cast<char*>("sendVstMidiEvent")), 1);
}

TEST(VST2Dispatcher, ProgramsSwitchRenameAndRefuseBadNumbers)
{
    Effect fx;
    AEffect* e = fx.effect;
    e->setParameter(e, 1, 0.9f); // an edit in program 0
    // The program number travels in value, not index. Program 1 holds its own value of 0.6 for
    // parameter 1, so the 0.9 set in program 0 does not follow the switch.
    EXPECT_EQ(fx.dispatch(effSetProgram, 0, 1), 0);
    EXPECT_EQ(fx.dispatch(effGetProgram), 1);
    EXPECT_NEAR(e->getParameter(e, 1), 0.6f, 1e-6);
    // 3 equals the number of programs and so is one past the end. These values and the
    // pointer-sized extremes are all refused and leave program 1 current.
    for (VstIntPtr bad :
         {VstIntPtr(3), VstIntPtr(-1), VstIntPtr(INTPTR_MAX), VstIntPtr(INTPTR_MIN)})
    {
        EXPECT_EQ(fx.dispatch(effSetProgram, 0, bad), 0);
        EXPECT_EQ(fx.dispatch(effGetProgram), 1) << bad;
    }
    // Switching back shows that each program keeps its own parameter values.
    EXPECT_EQ(fx.dispatch(effSetProgram, 0, 0), 0);
    EXPECT_NEAR(e->getParameter(e, 1), 0.9f, 1e-6) << "program 0 kept the edit";

    // The stored name keeps the first 24 characters, "A name much longer than " with its trailing
    // space. The answer must also fit its terminator in 24 bytes, so it carries only the first 23.
    char longName[] = "A name much longer than twenty-four characters";
    fx.dispatch(effSetProgramName, 0, 0, longName);
    char name[64];
    memset(name, kSentinel, sizeof name);
    fx.dispatch(effGetProgramName, 0, 0, name);
    EXPECT_STREQ(name, "A name much longer than");
    EXPECT_STREQ(fx.client->presetBank().preset(0)->name(), "A name much longer than ");
}

TEST(VST2Dispatcher, ParameterCallbacksAndTextEntry)
{
    Effect fx;
    AEffect* e = fx.effect;
    e->setParameter(e, 1, 0.25f);
    EXPECT_FLOAT_EQ(e->getParameter(e, 1), 0.25f);
    // NaN is dropped, and so are indices 4 (one past the end) and -1, leaving parameter 1 at 0.25.
    e->setParameter(e, 1, NAN);
    e->setParameter(e, 4, 0.75f);
    e->setParameter(e, -1, 0.75f);
    EXPECT_FLOAT_EQ(e->getParameter(e, 1), 0.25f);
    // Reading a parameter that does not exist answers 0 rather than failing.
    EXPECT_EQ(e->getParameter(e, 4), 0.0f);
    EXPECT_EQ(e->getParameter(e, INT_MIN), 0.0f);

    char text[] = "0.75";
    EXPECT_EQ(fx.dispatch(effString2Parameter, 1, 0, text), 1);
    EXPECT_FLOAT_EQ(e->getParameter(e, 1), 0.75f);
    char noNumber[] = "loud";
    // Text that is not a number still answers 1 and sets the parameter to 0.
    EXPECT_EQ(fx.dispatch(effString2Parameter, 1, 0, noNumber), 1);
    EXPECT_FLOAT_EQ(e->getParameter(e, 1), 0.0f);
    // Only an index past the end answers 0.
    EXPECT_EQ(fx.dispatch(effString2Parameter, 4, 0, text), 0);
}

TEST(VST2Dispatcher, NoStateChunkIsStoredOrRead)
{
    // The host keeps the parameters and the program itself: both chunk opcodes answer 0, hand
    // out nothing and change nothing, whatever they are given.
    Effect fx;
    AEffect* e = fx.effect;
    // State is changed before the chunk calls: program 2 is selected and given its own value, so
    // any restore by a chunk call would show up below.
    e->setParameter(e, 1, 0.125f);
    fx.dispatch(effSetProgram, 0, 2);
    e->setParameter(e, 1, 0.3f);
    // An arbitrary non-null value that effGetChunk must leave as it is, for both index 0 and index
    // 1.
    void* data = reinterpret_cast<void*>(uintptr_t(0x1234));
    EXPECT_EQ(fx.dispatch(effGetChunk, 0, 0, &data), 0);
    EXPECT_EQ(fx.dispatch(effGetChunk, 1, 0, &data), 0);
    EXPECT_EQ(data, reinterpret_cast<void*>(uintptr_t(0x1234)));
    std::vector<uint8_t> bytes(24 + 4 * 4, 0);
    // Sizes include the buffer's real 40 bytes, zero, a negative size and INTPTR_MAX; none of them
    // may be read as state.
    for (VstIntPtr size : {VstIntPtr(bytes.size()), VstIntPtr(0), VstIntPtr(-5), INTPTR_MAX})
        EXPECT_EQ(fx.dispatch(effSetChunk, 0, size, bytes.data()), 0) << size;
    EXPECT_FLOAT_EQ(e->getParameter(e, 1), 0.3f);
    EXPECT_EQ(fx.dispatch(effGetProgram), 2);
}

TEST(VST2Dispatcher, PinProperties)
{
    Effect fx;
    struct Case
    {
        int32_t opcode;
        int32_t index;
        VstIntPtr result;
        int32_t flags;
        const char* label;
    };
    // The first pin of each side reports flags 3 and the second reports 1, each labelled with its
    // side and number. Out-of-range indices answer 0 and leave the record as it was prepared.
    const Case cases[] = {{effGetInputProperties, 0, 1, 3, "Input 0"},
                          {effGetInputProperties, 1, 1, 1, "Input 1"},
                          {effGetInputProperties, 2, 0, -1, ""},
                          {effGetInputProperties, -1, 0, -1, ""},
                          {effGetOutputProperties, 0, 1, 3, "Output 0"},
                          {effGetOutputProperties, 1, 1, 1, "Output 1"},
                          {effGetOutputProperties, 2, 0, -1, ""}};
    for (const Case& c : cases)
    {
        VstPinProperties pin;
        memset(&pin, 0, sizeof pin);
        // With the record zeroed and flags set to -1, an unwritten record still shows -1 and an
        // empty label.
        pin.flags = -1;
        EXPECT_EQ(fx.dispatch(c.opcode, c.index, 0, &pin), c.result) << c.index;
        EXPECT_EQ(pin.flags, c.flags) << c.index;
        EXPECT_STREQ(pin.label, c.label);
    }
}

TEST(VST2Dispatcher, SpeakerArrangementsChooseALayoutAndAnswerOneWhenTaken)
{
    Effect fx;
    struct Case
    {
        int32_t inputs;
        int32_t outputs;
        VstIntPtr result;
        int32_t chosenInputs;
        int32_t chosenOutputs;
    };
    // Rows run in order on one effect, so each chosen pair may depend on the rows before it. The
    // four layouts with one or two channels per side are taken and answer 1. (6, 6), (0, 2) and
    // (-1, 2) answer 0 with (2, 2) chosen, and (INT_MAX, 1) answers 0 yet leaves (2, 1) chosen.
    const Case cases[] = {
        {1, 2, 1, 1, 2}, {2, 1, 1, 2, 1}, {1, 1, 1, 1, 1},  {2, 2, 1, 2, 2},
        {6, 6, 0, 2, 2}, {0, 2, 0, 2, 2}, {-1, 2, 0, 2, 2}, {INT_MAX, 1, 0, 2, 1},
    };
    for (const Case& c : cases)
    {
        VstSpeakerArrangement in{};
        VstSpeakerArrangement out{};
        in.numChannels = c.inputs;
        out.numChannels = c.outputs;
        // Copies taken before the call let the test prove that the host's records are only read.
        VstSpeakerArrangement inCopy = in;
        VstSpeakerArrangement outCopy = out;
        EXPECT_EQ(fx.dispatch(effSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&in), &out),
                  c.result)
            << c.inputs << " " << c.outputs;
        EXPECT_EQ(fx.object->chosenInputs(), c.chosenInputs) << c.inputs << " " << c.outputs;
        EXPECT_EQ(fx.object->chosenOutputs(), c.chosenOutputs) << c.inputs << " " << c.outputs;
        EXPECT_EQ(memcmp(&in, &inCopy, sizeof in), 0) << "the host's record is never written";
        EXPECT_EQ(memcmp(&out, &outCopy, sizeof out), 0);
    }
    VstSpeakerArrangement one{};
    one.numChannels = 1;
    // A null input or output record is refused, and the choice stays at the two inputs left by the
    // last row.
    EXPECT_EQ(fx.dispatch(effSetSpeakerArrangement, 0, 0, &one), 0);
    EXPECT_EQ(fx.dispatch(effSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&one)), 0);
    EXPECT_EQ(fx.object->chosenInputs(), 2);
}

TEST(VST2Editor, SizeOpenIdleCloseReachTheEditor)
{
    Effect fx;
    ERect* rect = nullptr;
    // The editor size arrives through a pointer to an ERect pointer that the plug-in sets; here
    // the editor is 666 wide by 638 high.
    EXPECT_EQ(fx.dispatch(effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->top, 0);
    EXPECT_EQ(rect->left, 0);
    EXPECT_EQ(rect->bottom, 638);
    EXPECT_EQ(rect->right, 666);
    EXPECT_EQ(fx.client->graphicsAvailable().load(), 1) << "the editor is lent to the audio side";
    int parent = 0;
    // The parent handle is passed through unchanged: the graphics object sees the same address the
    // host gave.
    EXPECT_EQ(fx.dispatch(effEditOpen, 0, 0, &parent), 1);
    EXPECT_EQ(static_cast<FakeGraphics*>(fx.client->graphics())->lastParent, &parent);
    EXPECT_EQ(fx.dispatch(effEditIdle), 0);
    EXPECT_EQ(fx.dispatch(effEditClose), 1);
    // The log has only three entries, so neither effEditIdle nor this refused open reached the
    // editor.
    EXPECT_EQ(fx.dispatch(effEditOpen, 0, 0, nullptr), 0) << "no parent window";
    const std::vector<std::string> expected = {"size", "open backend 0 client", "close"};
    EXPECT_EQ(fx.client->editorLog, expected);
}

TEST(VST2Editor, WithoutEditorEveryEditorOpcodeAnswersZero)
{
    // An editor needs both hasGUI and makesEditor; each option alone must make every editor opcode
    // a no-op.
    for (ClientOptions options : {ClientOptions{.hasGUI = false, .makesEditor = true},
                                  ClientOptions{.hasGUI = true, .makesEditor = false}})
    {
        Effect fx(options);
        ERect* rect = nullptr;
        int parent = 0;
        EXPECT_EQ(fx.dispatch(effEditGetRect, 0, 0, &rect), 0);
        // The rectangle pointer is not even set to a placeholder.
        EXPECT_EQ(rect, nullptr);
        EXPECT_EQ(fx.dispatch(effEditOpen, 0, 0, &parent), 0);
        EXPECT_EQ(fx.dispatch(effEditClose), 0);
        EXPECT_TRUE(fx.client->editorLog.empty());
    }
}

TEST(VST2HostCommand, GesturesAndResizeBecomeHostCalls)
{
    Effect fx;
    // The client's host command is the one owned by the effect object, not a copy.
    IHostCommand* command = fx.client->hostCommand();
    ASSERT_EQ(command, &fx.object->hostCommand());
    // Calls made during construction are cleared so that the three gesture calls sit at indices 0
    // to 2.
    fx.host.calls.clear();
    command->beginParamEdit(2);
    command->paramAutomate(2, 0.5f);
    command->endParamEdit(2);
    ASSERT_EQ(fx.host.calls.size(), 3u);
    EXPECT_EQ(fx.host.calls[0].opcode, audioMasterBeginEdit);
    EXPECT_EQ(fx.host.calls[1].opcode, audioMasterAutomate);
    EXPECT_EQ(fx.host.calls[1].opt, 0.5f);
    EXPECT_EQ(fx.host.calls[2].opcode, audioMasterEndEdit);
    // Each of the three calls carries the parameter index, 2.
    for (const HostCall& call : fx.host.calls)
        EXPECT_EQ(call.index, 2);
    EXPECT_EQ(command->getPluginFormat(), PluginFormat::vst2);

    struct Case
    {
        const char* product;
        VstIntPtr productAnswer;
        VstIntPtr canDo;
        DAW daw;
        bool resized;
    };
    // Each row sets the host's product name, the answer to the product request, and the answer to
    // the sizeWindow can-do. The DAW is only recognised when the product request answers 1. In
    // these rows REAPER resizes only when the can-do answers 1, Live resizes even when it answers
    // 0, and an unrecognised host follows the can-do answer.
    const Case cases[] = {
        {"REAPER", 1, 1, DAW::reaper, true},   {"REAPER", 1, 0, DAW::reaper, false},
        {"Live", 1, 0, DAW::live, true},       {"REAPER", 2, 1, DAW::unknown, true},
        {"REAPER", 0, 0, DAW::unknown, false},
    };
    for (const Case& c : cases)
    {
        fx.host.productName = c.product;
        fx.host.productAnswer = c.productAnswer;
        fx.host.sizeWindowCanDo = c.canDo;
        fx.host.calls.clear();
        EXPECT_EQ(command->getDAW(), c.daw) << c.product << " " << c.productAnswer;
        EXPECT_EQ(command->requestResize(700, 650), c.resized) << c.product << " " << c.canDo;
        EXPECT_EQ(fx.host.count(audioMasterSizeWindow), c.resized ? 1 : 0);
        for (const HostCall& call : fx.host.calls)
        {
            if (call.opcode == audioMasterSizeWindow)
            {
                // The requested width travels in index and the height in value.
                EXPECT_TRUE(call.index == 700 && call.value == 650);
            }
        }
    }
}

} // namespace
