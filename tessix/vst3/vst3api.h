/*
 * Declares the VST3 binary interface that the plug-in and the host exchange. The base aliases feed
 * every record and every method signature. `kComCompatible` picks, at compile time, both the
 * result-code values and the byte order in which `makeUid` writes identifiers, so one set of four
 * words per interface serves both platforms and can be compared byte for byte with what a host
 * passes. The interfaces chain by single inheritance from `FUnknown`, so each one's slot order is
 * its declaration order after its base's slots. The asserts at the end stop the build when a
 * record's layout differs from the numbers written there, and the `#error` stops it on any other
 * target.
 */
#pragma once
/// Our own declarations of the VST3 host interface: base types, result codes, interface
/// identifiers, the interfaces (as classes of pure virtual methods in the published slot order)
/// and the records they exchange. Every record layout is pinned by compile-time size and offset
/// checks for the targets we build (x86_64 Linux, x86_64 and i686 Windows), so a compiler
/// default that changes can never silently move a field the host reads.
///
/// Rules the declarations follow (they are what makes the binary interface match):
/// - no virtual destructors and no overloaded method names in any interface;
/// - every method uses `TESSIX_VST3_API` (stdcall on 32-bit Windows, where `this` goes on the
///   stack; the platform default elsewhere);
/// - booleans passed through the interface are `TBool` (8-bit), never C++ `bool`;
/// - text units are 16-bit `char16_t`, never `wchar_t`.

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
// On 64-bit Windows compilers accept `__stdcall` and ignore it, so only the 32-bit Windows target
// actually changes calling convention.
#define TESSIX_VST3_API __stdcall
#else
#define TESSIX_VST3_API
#endif

namespace tessix::vst3
{

// ---------------------------------------------------------------------------------------------
// Base types

using tresult = int32_t;
using TBool = uint8_t;
using char16 = char16_t;
using TUID = uint8_t[16];
using FIDString = const char*;
using String128 = char16[128];
using ParamID = uint32_t;
using ParamValue = double;
using TSamples = int64_t;
using SpeakerArrangement = uint64_t;
using MediaType = int32_t;
using BusDirection = int32_t;
using UnitID = int32_t;
using ProgramListID = int32_t;
using Sample32 = float;
using Sample64 = double;

/// True on the platforms where the interface is COM compatible (Windows): result codes are
/// HRESULTs and identifiers are laid out in GUID memory order.
#if defined(_WIN32)
inline constexpr bool kComCompatible = true;
#else
// Off Windows the result codes take the small values below and identifiers keep every word most
// significant byte first.
inline constexpr bool kComCompatible = false;
#endif

// ---------------------------------------------------------------------------------------------
// Result codes, with each platform's values

inline constexpr tresult kResultOk = 0;
// kResultTrue is the same value as kResultOk, so an answer of "true" cannot be told apart from
// plain success.
inline constexpr tresult kResultTrue = kResultOk;
// Off Windows, kResultFalse (1) and kInvalidArgument (2) are both positive, so callers must
// compare against these constants rather than test the sign.
inline constexpr tresult kResultFalse = 1;
// Each hex value is above 0x7FFFFFFF, so the cast to the signed tresult makes it negative on
// Windows.
inline constexpr tresult kNoInterface = kComCompatible ? static_cast<tresult>(0x80004002u) : -1;
inline constexpr tresult kInvalidArgument = kComCompatible ? static_cast<tresult>(0x80070057u) : 2;
inline constexpr tresult kNotImplemented = kComCompatible ? static_cast<tresult>(0x80004001u) : 3;
inline constexpr tresult kInternalError = kComCompatible ? static_cast<tresult>(0x80004005u) : 4;
inline constexpr tresult kNotInitialized = kComCompatible ? static_cast<tresult>(0x8000FFFFu) : 5;
inline constexpr tresult kOutOfMemory = kComCompatible ? static_cast<tresult>(0x8007000Eu) : 6;

// ---------------------------------------------------------------------------------------------
// Interface identifiers

/// The 16 bytes of an identifier.
struct Uid
{
    // A struct rather than the TUID array type, so a constexpr function can return it by value and
    // constants can be built from it.
    uint8_t bytes[16];
};

/// The identifier written as four 32-bit words, laid out in this platform's byte order: the
/// words' bytes most significant first on Linux; GUID memory order (first word and the two
/// halves of the second word least significant first) on Windows. [any-thread]
constexpr Uid makeUid(uint32_t w1, uint32_t w2, uint32_t w3, uint32_t w4) noexcept
{
    // Value-initialised so every byte is defined, which a constexpr evaluation requires before the
    // loops fill it.
    Uid uid{};
    // Writes `w` at byte offset `at`, most significant byte first: 0x11223344 gives 11 22 33 44.
    auto be32 = [&uid](int at, uint32_t w)
    {
        for (int i = 0; i < 4; ++i)
            uid.bytes[at + i] = static_cast<uint8_t>(w >> (24 - 8 * i));
    };
    // Decided at compile time, so each target holds only its own byte order.
    if constexpr (kComCompatible)
    {
        // On Windows the first word goes least significant byte first: 0x11223344 gives 44 33 22
        // 11.
        for (int i = 0; i < 4; ++i)
            uid.bytes[i] = static_cast<uint8_t>(w1 >> (8 * i));
        // The second word's upper half, then its lower half, each least significant byte first:
        // 0xAABBCCDD gives BB AA DD CC.
        uid.bytes[4] = static_cast<uint8_t>(w2 >> 16);
        uid.bytes[5] = static_cast<uint8_t>(w2 >> 24);
        uid.bytes[6] = static_cast<uint8_t>(w2);
        uid.bytes[7] = static_cast<uint8_t>(w2 >> 8);
    }
    else
    {
        // Off Windows the first two words are written like the last two.
        be32(0, w1);
        be32(4, w2);
    }
    // The third and fourth words come out most significant byte first on every platform.
    be32(8, w3);
    be32(12, w4);
    return uid;
}

/// Byte-wise comparison of two 16-byte identifiers; false when either is null. [any-thread]
bool uidEquals(const void* a, const void* b) noexcept;

// Each identifier is computed once at compile time from its four words, so one list serves both
// byte orders.
inline constexpr Uid kFUnknownIID = makeUid(0x00000000, 0x00000000, 0xC0000000, 0x00000046);
inline constexpr Uid kIPluginBaseIID = makeUid(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);
inline constexpr Uid kIPluginFactoryIID = makeUid(0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F);
inline constexpr Uid kIPluginFactory2IID = makeUid(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);
inline constexpr Uid kIPluginFactory3IID = makeUid(0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931);
inline constexpr Uid kIComponentIID = makeUid(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);
inline constexpr Uid kIAudioProcessorIID = makeUid(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);
inline constexpr Uid kIEditControllerIID = makeUid(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);
inline constexpr Uid kIEditController2IID = makeUid(0x7F4EFE59, 0xF3204967, 0xAC27A3AE, 0xAFB63038);
inline constexpr Uid kIUnitInfoIID = makeUid(0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1);
inline constexpr Uid kIPlugViewIID = makeUid(0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29);
inline constexpr Uid kIPlugFrameIID = makeUid(0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3);
inline constexpr Uid kIComponentHandlerIID =
    makeUid(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);
// Unlike the plug-in's own interfaces, IHostApplication and IComponentHandler are implemented by
// the host and reached through pointers it passes in.
inline constexpr Uid kIHostApplicationIID = makeUid(0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5);
inline constexpr Uid kIBStreamIID = makeUid(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B);
inline constexpr Uid kIParameterChangesIID =
    makeUid(0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D);
inline constexpr Uid kIParamValueQueueIID = makeUid(0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA);
inline constexpr Uid kIEventListIID = makeUid(0x3A2C4214, 0x346349FE, 0xB2C4F397, 0xB9695A44);
// The last identifier in the list; each one takes its byte order from makeUid as above.
inline constexpr Uid kIConnectionPointIID = makeUid(0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1);

// ---------------------------------------------------------------------------------------------
// Constants

inline constexpr int32_t kManyInstances = 0x7FFFFFFF;
// A bit for PFactoryInfo::flags.
inline constexpr int32_t kFactoryFlagUnicode = 16;
// A bit for the classFlags field of PClassInfo2 and PClassInfoW.
inline constexpr uint32_t kClassFlagSimpleModeSupported = 2;

// Unscoped enums with an int32_t base, so their values convert silently to the MediaType,
// BusDirection and int32_t parameters of the interfaces.
enum MediaTypes : int32_t
{
    kAudio = 0,
    kEvent = 1,
};

enum BusDirections : int32_t
{
    kInput = 0,
    kOutput = 1,
};

// Values for BusInfo::busType.
enum BusTypes : int32_t
{
    kMain = 0,
    kAux = 1,
};

// A bit for BusInfo::flags.
inline constexpr uint32_t kBusDefaultActive = 1;

// Values for symbolicSampleSize in ProcessSetup and ProcessData and for canProcessSampleSize.
enum SymbolicSampleSizes : int32_t
{
    kSample32 = 0,
    kSample64 = 1,
};

// Bits that are ORed into ParameterInfo::flags; bits 4 to 14 have no name here.
enum ParameterFlags : int32_t
{
    kParamNoFlags = 0,
    kCanAutomate = 1 << 0,
    kIsReadOnly = 1 << 1,
    kIsWrapAround = 1 << 2,
    kIsList = 1 << 3,
    kIsProgramChange = 1 << 15,
    kIsBypass = 1 << 16,
};

// Bits ORed together into the int32_t that IComponentHandler::restartComponent takes.
enum RestartFlags : int32_t
{
    kReloadComponent = 1,
    kIoChanged = 2,
    kParamValuesChanged = 4,
    kLatencyChanged = 8,
};

// The values IEditController2::setKnobMode takes; the spelling kRelativCircularMode is the name as
// used.
enum KnobModes : int32_t
{
    kCircularMode = 0,
    kRelativCircularMode = 1,
    kLinearMode = 2,
};

// The mode argument of IBStream::seek, which picks what `pos` is measured from.
enum SeekModes : int32_t
{
    kIBSeekSet = 0,
    kIBSeekCur = 1,
    kIBSeekEnd = 2,
};

// A uint16_t base, matching Event::type, so these values fit the field without a cast.
enum EventTypes : uint16_t
{
    kNoteOnEvent = 0,
    kNoteOffEvent = 1,
    kDataEvent = 2,
    kPolyPressureEvent = 3,
    kNoteExpressionValueEvent = 4,
    kNoteExpressionTextEvent = 5,
    kChordEvent = 6,
    kScaleEvent = 7,
    // 65535 is the largest uint16_t, well away from the small values above.
    kLegacyMIDICCOutEvent = 65535,
};

/// Controller number of a pitch-bend message in a legacy MIDI CC event.
inline constexpr uint8_t kPitchBend = 129;

/// ProcessContext state bits.
enum ProcessContextFlags : uint32_t
{
    // Bits tested against ProcessContext::state.
    kPlaying = 1u << 1,
    kTempoValid = 1u << 10,
};

// The root unit is its own tree's top, so its parentUnitId is kNoParentUnitId.
inline constexpr UnitID kRootUnitId = 0;
inline constexpr UnitID kNoParentUnitId = -1;

inline constexpr const char* kAudioModuleClass = "Audio Module Class";
// The name createView takes for the plug-in's editor view.
inline constexpr const char* kEditorViewType = "editor";
// The FIDString type names that IPlugView::isPlatformTypeSupported and attached take with a native
// parent window.
inline constexpr const char* kPlatformTypeHWND = "HWND";
inline constexpr const char* kPlatformTypeX11EmbedWindowID = "X11EmbedWindowID";
inline constexpr const char* kPlatformTypeNSView = "NSView";

/// Speaker arrangements: one bit per speaker; mono is the M bit, stereo L and R.
inline constexpr SpeakerArrangement kSpeakerMono = 1ull << 19;
// Stereo is the two lowest bits (L and R); mono is bit 19 alone, so the two arrangements share no
// bit.
inline constexpr SpeakerArrangement kSpeakerStereo = 0x3;

// ---------------------------------------------------------------------------------------------
// Records

struct PFactoryInfo
{
    // Fixed inline arrays, so the record holds no pointers and has the same size on every target:
    // 64 + 256 + 128 + 4 = 452.
    char vendor[64];
    char url[256];
    char email[128];
    int32_t flags;
};

// The 16-byte cid and the int32_t take 20 bytes, so category sits at 20 and name at 52.
struct PClassInfo
{
    TUID cid;
    int32_t cardinality;
    char category[32];
    char name[64];
};

// The first fields repeat PClassInfo at the same offsets, and classFlags follows at 116.
struct PClassInfo2
{
    TUID cid;
    int32_t cardinality;
    char category[32];
    char name[64];
    uint32_t classFlags;
    char subCategories[128];
    char vendor[64];
    char version[64];
    char sdkVersion[64];
};

// The same as PClassInfo2, except that name, vendor, version and sdkVersion are 16-bit text; each
// array is 128 bytes, which moves every later field.
struct PClassInfoW
{
    TUID cid;
    int32_t cardinality;
    char category[32];
    // 64 units of 2 bytes put classFlags at 52 + 128 = 180.
    char16 name[64];
    uint32_t classFlags;
    char subCategories[128];
    char16 vendor[64];
    char16 version[64];
    char16 sdkVersion[64];
};

// The 256-byte name at 12 puts busType at 268, flags at 272 and the size at 276.
struct BusInfo
{
    MediaType mediaType;
    BusDirection direction;
    int32_t channelCount;
    String128 name;
    int32_t busType;
    uint32_t flags;
};

struct RoutingInfo
{
    MediaType mediaType;
    int32_t busIndex;
    int32_t channel;
};

// Three 256-byte strings after the 4-byte id put stepCount at 772; the double then lands at 776,
// already 8-aligned, so no padding is needed.
struct ParameterInfo
{
    ParamID id;
    String128 title;
    String128 shortTitle;
    String128 units;
    int32_t stepCount;
    ParamValue defaultNormalizedValue;
    UnitID unitId;
    int32_t flags;
};

// 4 + 4 + 256 bytes put programListId at 264.
struct UnitInfo
{
    UnitID id;
    UnitID parentUnitId;
    String128 name;
    ProgramListID programListId;
};

struct ProgramListInfo
{
    ProgramListID id;
    String128 name;
    int32_t programCount;
};

// Three int32_t take 12 bytes; 4 bytes of padding put the double at 16, and the assert requires
// this on 32-bit Windows too.
struct ProcessSetup
{
    int32_t processMode;
    int32_t symbolicSampleSize;
    int32_t maxSamplesPerBlock;
    double sampleRate;
};

// silenceFlags needs 8-byte alignment, so it sits at 8 after 4 bytes of padding, and the pointer
// follows at 16.
struct AudioBusBuffers
{
    int32_t numChannels;
    uint64_t silenceFlags;
    // Both names share one pointer slot; the sample size in ProcessSetup and ProcessData tells
    // which one to read.
    union
    {
        Sample32** channelBuffers32;
        Sample64** channelBuffers64;
    };
};

// No pointers, so the layout is the same on both targets: state takes 4 bytes plus 4 of padding
// before sampleRate at 8, and the last field ends at 108, which rounds up to 112.
struct ProcessContext
{
    uint32_t state;
    double sampleRate;
    TSamples projectTimeSamples;
    int64_t systemTime;
    TSamples continousTimeSamples;
    double projectTimeMusic;
    double barPositionMusic;
    double cycleStartMusic;
    double cycleEndMusic;
    double tempo;
    int32_t timeSigNumerator;
    int32_t timeSigDenominator;
    // Two bytes and an int16_t fill 88 to 92 exactly, so smpteOffsetSubframes follows at 92 with
    // no padding.
    uint8_t chordKeyNote;
    uint8_t chordRootNote;
    int16_t chordMask;
    int32_t smpteOffsetSubframes;
    uint32_t frameRateFramesPerSecond;
    uint32_t frameRateFlags;
    int32_t samplesToNextClock;
};

// 2 + 2 + 4 + 4 + 4 + 4 = 20 bytes, with noteId at 16.
struct NoteOnEvent
{
    int16_t channel;
    int16_t pitch;
    float tuning;
    float velocity;
    int32_t length;
    int32_t noteId;
};

// Unlike NoteOnEvent, tuning comes last, after noteId, so the two records cannot be read through
// one another.
struct NoteOffEvent
{
    int16_t channel;
    int16_t pitch;
    float velocity;
    int32_t noteId;
    float tuning;
};

// The byte pointer follows two uint32_t, so the size is 16 with 8-byte pointers and 12 with 4-byte
// ones.
struct DataEvent
{
    uint32_t size;
    uint32_t type;
    const uint8_t* bytes;
};

struct PolyPressureEvent
{
    int16_t channel;
    int16_t pitch;
    float pressure;
    int32_t noteId;
};

// Four 16-bit fields take 8 bytes, so the text pointer starts at 8 on both targets.
struct ChordEvent
{
    int16_t root;
    int16_t bassNote;
    int16_t mask;
    uint16_t textLen;
    const char16* text;
};

// Three 16-bit fields take 6 bytes; the pointer is aligned up to 8 on both targets, giving 16 or
// 12 bytes.
struct ScaleEvent
{
    int16_t root;
    int16_t mask;
    uint16_t textLen;
    const char16* text;
};

// Four single bytes; value and value2 are signed int8_t while controlNumber is unsigned.
struct LegacyMIDICCOutEvent
{
    uint8_t controlNumber;
    int8_t channel;
    int8_t value;
    int8_t value2;
};

/// One event. The payload union leaves out the note-expression payloads: their 8-byte value
/// would move the union on 32-bit Windows, and the binding does not read them.
struct Event
{
    // The fixed fields end at 20; the union starts at 24 on x86_64 (aligned to its 8-byte
    // pointers) and right at 20 on 32-bit Windows.
    int32_t busIndex;
    int32_t sampleOffset;
    double ppqPosition;
    uint16_t flags;
    // Holds an EventTypes value that says which member of the union below is filled.
    uint16_t type;
    union
    {
        NoteOnEvent noteOn;
        NoteOffEvent noteOff;
        DataEvent data;
        PolyPressureEvent polyPressure;
        ChordEvent chord;
        ScaleEvent scale;
        LegacyMIDICCOutEvent midiCCOut;
    };
};

// Edges rather than a size: the width is right minus left and the height bottom minus top.
struct ViewRect
{
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

// ---------------------------------------------------------------------------------------------
// Interfaces (slot order as published; see the file comment for the rules)

class FUnknown
{
public:
    // The three slots every interface below begins with; `iid` decays to a pointer to the 16
    // identifier bytes.
    virtual tresult TESSIX_VST3_API queryInterface(const TUID iid, void** obj) = 0;
    virtual uint32_t TESSIX_VST3_API addRef() = 0;
    virtual uint32_t TESSIX_VST3_API release() = 0;
};

// Its two slots follow the three of FUnknown, so IComponent and IEditController share this
// five-slot start.
class IPluginBase : public FUnknown
{
public:
    virtual tresult TESSIX_VST3_API initialize(FUnknown* context) = 0;
    virtual tresult TESSIX_VST3_API terminate() = 0;
};

class IPluginFactory : public FUnknown
{
public:
    virtual tresult TESSIX_VST3_API getFactoryInfo(PFactoryInfo* info) = 0;
    virtual int32_t TESSIX_VST3_API countClasses() = 0;
    virtual tresult TESSIX_VST3_API getClassInfo(int32_t index, PClassInfo* info) = 0;
    // Unlike IHostApplication::createInstance, cid and iid come as FIDString pointers to the 16
    // identifier bytes rather than TUID.
    virtual tresult TESSIX_VST3_API createInstance(FIDString cid, FIDString iid, void** obj) = 0;
};

// Each newer factory only appends slots, so a pointer to it also works wherever the older factory
// is expected.
class IPluginFactory2 : public IPluginFactory
{
public:
    virtual tresult TESSIX_VST3_API getClassInfo2(int32_t index, PClassInfo2* info) = 0;
};

class IPluginFactory3 : public IPluginFactory2
{
public:
    virtual tresult TESSIX_VST3_API getClassInfoUnicode(int32_t index, PClassInfoW* info) = 0;
    virtual tresult TESSIX_VST3_API setHostContext(FUnknown* context) = 0;
};

// Byte counts are int32_t per call, while positions are int64_t; seek's mode takes a SeekModes
// value.
class IBStream : public FUnknown
{
public:
    virtual tresult TESSIX_VST3_API read(void* buffer, int32_t numBytes, int32_t* numBytesRead) = 0;
    virtual tresult TESSIX_VST3_API write(void* buffer, int32_t numBytes,
                                          int32_t* numBytesWritten) = 0;
    virtual tresult TESSIX_VST3_API seek(int64_t pos, int32_t mode, int64_t* result) = 0;
    virtual tresult TESSIX_VST3_API tell(int64_t* pos) = 0;
};

class IComponent : public IPluginBase
{
public:
    // Writes 16 bytes into the caller's TUID.
    virtual tresult TESSIX_VST3_API getControllerClassId(TUID classId) = 0;
    virtual tresult TESSIX_VST3_API setIoMode(int32_t mode) = 0;
    virtual int32_t TESSIX_VST3_API getBusCount(MediaType type, BusDirection dir) = 0;
    virtual tresult TESSIX_VST3_API getBusInfo(MediaType type, BusDirection dir, int32_t index,
                                               BusInfo* bus) = 0;
    virtual tresult TESSIX_VST3_API getRoutingInfo(RoutingInfo* inInfo, RoutingInfo* outInfo) = 0;
    // State arguments are TBool, not C++ bool, following the header rules.
    virtual tresult TESSIX_VST3_API activateBus(MediaType type, BusDirection dir, int32_t index,
                                                TBool state) = 0;
    virtual tresult TESSIX_VST3_API setActive(TBool state) = 0;
    virtual tresult TESSIX_VST3_API setState(IBStream* state) = 0;
    virtual tresult TESSIX_VST3_API getState(IBStream* state) = 0;
};

// Each queue holds the points of one ParamID, addressed by index with a sample offset and a
// normalized value.
class IParamValueQueue : public FUnknown
{
public:
    virtual ParamID TESSIX_VST3_API getParameterId() = 0;
    virtual int32_t TESSIX_VST3_API getPointCount() = 0;
    virtual tresult TESSIX_VST3_API getPoint(int32_t index, int32_t* sampleOffset,
                                             ParamValue* value) = 0;
    virtual tresult TESSIX_VST3_API addPoint(int32_t sampleOffset, ParamValue value,
                                             int32_t* index) = 0;
};

class IParameterChanges : public FUnknown
{
public:
    virtual int32_t TESSIX_VST3_API getParameterCount() = 0;
    // Returns the queue for one index, as a raw pointer.
    virtual IParamValueQueue* TESSIX_VST3_API getParameterData(int32_t index) = 0;
    virtual IParamValueQueue* TESSIX_VST3_API addParameterData(const ParamID* id,
                                                               int32_t* index) = 0;
};

class IEventList : public FUnknown
{
public:
    virtual int32_t TESSIX_VST3_API getEventCount() = 0;
    // Copies one event into the caller's Event record.
    virtual tresult TESSIX_VST3_API getEvent(int32_t index, Event* e) = 0;
    virtual tresult TESSIX_VST3_API addEvent(Event* e) = 0;
};

// Five int32_t take 20 bytes; on x86_64 the pointers start at 24 after padding, on 32-bit Windows
// right at 20.
struct ProcessData
{
    int32_t processMode;
    int32_t symbolicSampleSize;
    int32_t numSamples;
    int32_t numInputs;
    int32_t numOutputs;
    // These point at numInputs and numOutputs AudioBusBuffers records respectively.
    AudioBusBuffers* inputs;
    AudioBusBuffers* outputs;
    IParameterChanges* inputParameterChanges;
    IParameterChanges* outputParameterChanges;
    IEventList* inputEvents;
    IEventList* outputEvents;
    ProcessContext* processContext;
};

class IAudioProcessor : public FUnknown
{
public:
    virtual tresult TESSIX_VST3_API setBusArrangements(SpeakerArrangement* inputs, int32_t numIns,
                                                       SpeakerArrangement* outputs,
                                                       int32_t numOuts) = 0;
    virtual tresult TESSIX_VST3_API getBusArrangement(BusDirection dir, int32_t index,
                                                      SpeakerArrangement* arr) = 0;
    virtual tresult TESSIX_VST3_API canProcessSampleSize(int32_t symbolicSampleSize) = 0;
    // Returns a plain uint32_t sample count, not a tresult.
    virtual uint32_t TESSIX_VST3_API getLatencySamples() = 0;
    virtual tresult TESSIX_VST3_API setupProcessing(ProcessSetup* setup) = 0;
    virtual tresult TESSIX_VST3_API setProcessing(TBool state) = 0;
    virtual tresult TESSIX_VST3_API process(ProcessData* data) = 0;
    // The second method here that returns a plain count instead of a tresult.
    virtual uint32_t TESSIX_VST3_API getTailSamples() = 0;
};

class IComponentHandler : public FUnknown
{
public:
    virtual tresult TESSIX_VST3_API beginEdit(ParamID id) = 0;
    virtual tresult TESSIX_VST3_API performEdit(ParamID id, ParamValue valueNormalized) = 0;
    virtual tresult TESSIX_VST3_API endEdit(ParamID id) = 0;
    // Takes the RestartFlags bits ORed together.
    virtual tresult TESSIX_VST3_API restartComponent(int32_t flags) = 0;
};

// Declared ahead because IPlugFrame::resizeView names IPlugView before its definition.
class IPlugView;

class IPlugFrame : public FUnknown
{
public:
    virtual tresult TESSIX_VST3_API resizeView(IPlugView* view, ViewRect* newSize) = 0;
};

class IPlugView : public FUnknown
{
public:
    virtual tresult TESSIX_VST3_API isPlatformTypeSupported(FIDString type) = 0;
    virtual tresult TESSIX_VST3_API attached(void* parent, FIDString type) = 0;
    virtual tresult TESSIX_VST3_API removed() = 0;
    virtual tresult TESSIX_VST3_API onWheel(float distance) = 0;
    virtual tresult TESSIX_VST3_API onKeyDown(char16 key, int16_t keyCode, int16_t modifiers) = 0;
    virtual tresult TESSIX_VST3_API onKeyUp(char16 key, int16_t keyCode, int16_t modifiers) = 0;
    virtual tresult TESSIX_VST3_API getSize(ViewRect* size) = 0;
    virtual tresult TESSIX_VST3_API onSize(ViewRect* newSize) = 0;
    virtual tresult TESSIX_VST3_API onFocus(TBool state) = 0;
    virtual tresult TESSIX_VST3_API setFrame(IPlugFrame* frame) = 0;
    virtual tresult TESSIX_VST3_API canResize() = 0;
    virtual tresult TESSIX_VST3_API checkSizeConstraint(ViewRect* rect) = 0;
};

// setState and getState also appear in IComponent; they are separate classes, so no single
// interface overloads a name.
class IEditController : public IPluginBase
{
public:
    virtual tresult TESSIX_VST3_API setComponentState(IBStream* state) = 0;
    virtual tresult TESSIX_VST3_API setState(IBStream* state) = 0;
    virtual tresult TESSIX_VST3_API getState(IBStream* state) = 0;
    virtual int32_t TESSIX_VST3_API getParameterCount() = 0;
    virtual tresult TESSIX_VST3_API getParameterInfo(int32_t paramIndex, ParameterInfo* info) = 0;
    // Writes its text into a caller-provided String128 of 128 char16 units.
    virtual tresult TESSIX_VST3_API getParamStringByValue(ParamID id, ParamValue valueNormalized,
                                                          String128 string) = 0;
    virtual tresult TESSIX_VST3_API getParamValueByString(ParamID id, char16* string,
                                                          ParamValue* valueNormalized) = 0;
    virtual ParamValue TESSIX_VST3_API normalizedParamToPlain(ParamID id,
                                                              ParamValue valueNormalized) = 0;
    virtual ParamValue TESSIX_VST3_API plainParamToNormalized(ParamID id,
                                                              ParamValue plainValue) = 0;
    virtual ParamValue TESSIX_VST3_API getParamNormalized(ParamID id) = 0;
    virtual tresult TESSIX_VST3_API setParamNormalized(ParamID id, ParamValue value) = 0;
    virtual tresult TESSIX_VST3_API setComponentHandler(IComponentHandler* handler) = 0;
    virtual IPlugView* TESSIX_VST3_API createView(FIDString name) = 0;
};

// Derives from FUnknown directly rather than from IEditController, so its three slots come
// straight after the FUnknown slots.
class IEditController2 : public FUnknown
{
public:
    virtual tresult TESSIX_VST3_API setKnobMode(int32_t mode) = 0;
    virtual tresult TESSIX_VST3_API openHelp(TBool onlyCheck) = 0;
    virtual tresult TESSIX_VST3_API openAboutBox(TBool onlyCheck) = 0;
};

class IUnitInfo : public FUnknown
{
public:
    virtual int32_t TESSIX_VST3_API getUnitCount() = 0;
    virtual tresult TESSIX_VST3_API getUnitInfo(int32_t unitIndex, UnitInfo* info) = 0;
    virtual int32_t TESSIX_VST3_API getProgramListCount() = 0;
    virtual tresult TESSIX_VST3_API getProgramListInfo(int32_t listIndex,
                                                       ProgramListInfo* info) = 0;
    virtual tresult TESSIX_VST3_API getProgramName(ProgramListID listId, int32_t programIndex,
                                                   String128 name) = 0;
    virtual tresult TESSIX_VST3_API getProgramInfo(ProgramListID listId, int32_t programIndex,
                                                   FIDString attributeId, String128 value) = 0;
    virtual tresult TESSIX_VST3_API hasProgramPitchNames(ProgramListID listId,
                                                         int32_t programIndex) = 0;
    virtual tresult TESSIX_VST3_API getProgramPitchName(ProgramListID listId, int32_t programIndex,
                                                        int16_t midiPitch, String128 name) = 0;
    virtual UnitID TESSIX_VST3_API getSelectedUnit() = 0;
    virtual tresult TESSIX_VST3_API selectUnit(UnitID unitId) = 0;
    virtual tresult TESSIX_VST3_API getUnitByBus(MediaType type, BusDirection dir, int32_t busIndex,
                                                 int32_t channel, UnitID* unitId) = 0;
    virtual tresult TESSIX_VST3_API setUnitProgramData(int32_t listOrUnitId, int32_t programIndex,
                                                       IBStream* data) = 0;
};

class IHostApplication : public FUnknown
{
public:
    // Writes the host's name into a String128 provided by the caller.
    virtual tresult TESSIX_VST3_API getName(String128 name) = 0;
    virtual tresult TESSIX_VST3_API createInstance(TUID cid, TUID iid, void** obj) = 0;
};

// ---------------------------------------------------------------------------------------------
// Layout checks

static_assert(sizeof(Uid) == 16);
// 64 + 256 + 128 = 448 for flags; 452 with its four bytes.
static_assert(sizeof(PFactoryInfo) == 452 && offsetof(PFactoryInfo, flags) == 448);
// cid, cardinality and category end at 52; name adds 64 bytes, giving 116.
static_assert(sizeof(PClassInfo) == 116 && offsetof(PClassInfo, name) == 52);
// vendor at 120 + 128 = 248; version and sdkVersion follow at 64-byte steps, ending at 440.
static_assert(sizeof(PClassInfo2) == 440 && offsetof(PClassInfo2, classFlags) == 116 &&
              offsetof(PClassInfo2, subCategories) == 120 && offsetof(PClassInfo2, vendor) == 248 &&
              offsetof(PClassInfo2, version) == 312 && offsetof(PClassInfo2, sdkVersion) == 376);
// The 16-bit arrays move vendor to 184 + 128 = 312, with each later field 128 bytes on.
static_assert(sizeof(PClassInfoW) == 696 && offsetof(PClassInfoW, name) == 52 &&
              offsetof(PClassInfoW, classFlags) == 180 &&
              offsetof(PClassInfoW, subCategories) == 184 && offsetof(PClassInfoW, vendor) == 312 &&
              offsetof(PClassInfoW, version) == 440 && offsetof(PClassInfoW, sdkVersion) == 568);
// name at 12 holds 256 bytes, so busType lands at 268 and flags at 272.
static_assert(sizeof(BusInfo) == 276 && offsetof(BusInfo, name) == 12 &&
              offsetof(BusInfo, busType) == 268 && offsetof(BusInfo, flags) == 272);
static_assert(sizeof(RoutingInfo) == 12);
// shortTitle at 4 + 256 = 260, units at 516, stepCount at 772; the double at 776 and two int32_t
// end at 792.
static_assert(sizeof(ParameterInfo) == 792 && offsetof(ParameterInfo, shortTitle) == 260 &&
              offsetof(ParameterInfo, units) == 516 && offsetof(ParameterInfo, stepCount) == 772 &&
              offsetof(ParameterInfo, defaultNormalizedValue) == 776 &&
              offsetof(ParameterInfo, unitId) == 784 && offsetof(ParameterInfo, flags) == 788);
// 8 + 256 = 264 for programListId; the record holds no padding.
static_assert(sizeof(UnitInfo) == 268 && offsetof(UnitInfo, programListId) == 264);
static_assert(sizeof(ProgramListInfo) == 264 && offsetof(ProgramListInfo, programCount) == 260);
// Four int32_t with no padding.
static_assert(sizeof(ViewRect) == 16 && offsetof(ViewRect, bottom) == 12);
// velocity sits at 8, length at 12 and noteId at 16.
static_assert(sizeof(NoteOnEvent) == 20 && offsetof(NoteOnEvent, noteId) == 16);
// NoteOffEvent is four bytes shorter, having no length field.
static_assert(sizeof(NoteOffEvent) == 16 && offsetof(NoteOffEvent, tuning) == 12);
// Fixed sizes of records without pointers, the same on every target.
static_assert(sizeof(PolyPressureEvent) == 12 && sizeof(LegacyMIDICCOutEvent) == 4);
// These pin the rules from the header comment: 16-bit text units and 8-bit booleans.
static_assert(sizeof(char16) == 2 && sizeof(String128) == 256 && sizeof(TBool) == 1);

#if defined(__x86_64__) || defined(_M_X64)
// Linux x86_64 and Windows x64 share every layout.
static_assert(sizeof(ProcessSetup) == 24 && offsetof(ProcessSetup, sampleRate) == 16);
// The pointer at 16 adds 8 bytes, so the record is 24.
static_assert(sizeof(AudioBusBuffers) == 24 && offsetof(AudioBusBuffers, silenceFlags) == 8 &&
              offsetof(AudioBusBuffers, channelBuffers32) == 16);
// 24 + 7 × 8 = 80, one 8-byte slot for each pointer.
static_assert(sizeof(ProcessData) == 80 && offsetof(ProcessData, inputs) == 24 &&
              offsetof(ProcessData, outputs) == 32 &&
              offsetof(ProcessData, inputParameterChanges) == 40 &&
              offsetof(ProcessData, outputParameterChanges) == 48 &&
              offsetof(ProcessData, inputEvents) == 56 &&
              offsetof(ProcessData, outputEvents) == 64 &&
              offsetof(ProcessData, processContext) == 72);
// tempo at 72 follows the four musical doubles from 40; the record holds no pointers, which is why
// the 32-bit Windows assert repeats these numbers.
static_assert(sizeof(ProcessContext) == 112 && offsetof(ProcessContext, sampleRate) == 8 &&
              offsetof(ProcessContext, projectTimeSamples) == 16 &&
              offsetof(ProcessContext, tempo) == 72 &&
              offsetof(ProcessContext, chordKeyNote) == 88 &&
              offsetof(ProcessContext, frameRateFramesPerSecond) == 96 &&
              offsetof(ProcessContext, samplesToNextClock) == 104);
// Each of these records ends with an 8-byte pointer aligned to 8, hence 16.
static_assert(sizeof(DataEvent) == 16 && sizeof(ChordEvent) == 16 && sizeof(ScaleEvent) == 16);
// The union starts at 24, and its largest member, NoteOnEvent (20 bytes), ends at 44, which rounds
// up to 48.
static_assert(sizeof(Event) == 48 && offsetof(Event, flags) == 16 && offsetof(Event, type) == 18 &&
              offsetof(Event, noteOn) == 24);
#elif defined(_WIN32) && (defined(__i386__) || defined(_M_IX86))
// The same numbers as on x86_64: the assert requires the double to be 8-aligned inside the record
// on this target too.
static_assert(sizeof(ProcessSetup) == 24 && offsetof(ProcessSetup, sampleRate) == 16);
// The pointer is only 4 bytes here, but the 8-byte silenceFlags pads the size to 24.
static_assert(sizeof(AudioBusBuffers) == 24 && offsetof(AudioBusBuffers, silenceFlags) == 8 &&
              offsetof(AudioBusBuffers, channelBuffers32) == 16);
// 20 + 7 × 4 = 48, since the pointers follow the five int32_t with no padding.
static_assert(sizeof(ProcessData) == 48 && offsetof(ProcessData, inputs) == 20 &&
              offsetof(ProcessData, outputs) == 24 &&
              offsetof(ProcessData, inputParameterChanges) == 28 &&
              offsetof(ProcessData, outputParameterChanges) == 32 &&
              offsetof(ProcessData, inputEvents) == 36 &&
              offsetof(ProcessData, outputEvents) == 40 &&
              offsetof(ProcessData, processContext) == 44);
// No pointers in the record, so nothing differs from x86_64.
static_assert(sizeof(ProcessContext) == 112 && offsetof(ProcessContext, sampleRate) == 8 &&
              offsetof(ProcessContext, projectTimeSamples) == 16 &&
              offsetof(ProcessContext, tempo) == 72 &&
              offsetof(ProcessContext, chordKeyNote) == 88 &&
              offsetof(ProcessContext, frameRateFramesPerSecond) == 96 &&
              offsetof(ProcessContext, samplesToNextClock) == 104);
// A 4-byte pointer after 8 bytes of fields gives 12.
static_assert(sizeof(DataEvent) == 12 && sizeof(ChordEvent) == 12 && sizeof(ScaleEvent) == 12);
// With no member needing 8-byte alignment, the union starts at 20, and 20 + 20 = 40.
static_assert(sizeof(Event) == 40 && offsetof(Event, flags) == 16 && offsetof(Event, type) == 18 &&
              offsetof(Event, noteOn) == 20);
#else
#error "VST3 record layouts are checked only for x86_64 and 32-bit Windows"
#endif

} // namespace tessix::vst3
