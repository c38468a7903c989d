/*
 * Declares the types the AAX binding shares with a host. These are plain result and identifier
 * values, property and format constants, the records both sides read, and one table struct per
 * interface. The tables are assembled from slot macros, so runs of slots that several interfaces
 * share are written once. The order of members inside each table is the interface itself:
 * slotCount and the per-slot offset checks turn any added, dropped or moved member into a compile
 * error. The only helpers are the constexpr makeUid and fourCC, plus the declaration of uidEquals.
 */
#pragma once
/// Our own declarations of the AAX plug-in interface: base types, result codes, identifiers,
/// the interfaces as C tables of functions in the published slot order, and the records they
/// exchange. Written from the published facts (identifiers, slot orders, property numbers,
/// record layouts); every record is pinned by size and offset checks, every table by its slot
/// count, so a compiler default that changes can never move something the host reads.
///
/// Why C tables: an interface object is one pointer to its table (the host's vtable); slot n is
/// the n-th function pointer, called with the object first. That is exactly how a Windows x64
/// host calls a virtual method, and it lets one table type serve the host's objects (which we
/// call) and our faces (which the host calls) without depending on a C++ compiler's vtable
/// layout. One table type covers all versions of an interface; the pointer obtained for
/// version k is only ever used for the slots that version has (`k...SlotsV<n>`).
///
/// Rules the declarations follow:
/// - every interface method is `TESSIX_AAX_API` (stdcall on Windows, which x64 ignores); the
///   callbacks (create, render) use the platform's C convention;
/// - booleans of the interface are `uint8_t`, except the transport's two slots that take a
///   C++ `bool` (one byte as well);
/// - identifiers are always passed as pointers to their 16-byte record.
///
/// Uncertain or missing facts, and what we chose:
/// - The published headers this was checked against are of versions 2.7 to 2.9; we announce
///   2.3.0. Published interfaces only ever append versions, so the slots used here are those
///   of 2.3 as well.
/// - The strings and MIDI nodes that the host hands over are C++ objects of the host's
///   compiler. Their tables below follow the Microsoft x64 layout (the destructor takes one
///   slot, the two assignment overloads appear in reverse order), the compiler the Windows
///   hosts are built with; a host built otherwise would differ. (On 32-bit Windows these calls
///   would also need the member calling convention: one more reason that copy stays dormant.)
/// - How a host answers a query for a newer version than it has is not published: a failed
///   query (or a success with a null pointer) leaves that version missing.
/// - The binding's own `IACFAAXClient` uses slots 50 and 51, which effect parameters V4 also
///   numbers 50; the binding never answers V4, so a host cannot confuse the two.
/// - Host services: each version may have its own creation call; we create version 1 and ask
///   it for version 2. Whether hosts answer is not published; without it only the stack trace
///   is missing.
/// - Which effect-parameters version a host asks for first is not published: one face answers
///   versions 1 to 3.
/// - The chunk record comes without its capacity: the host allocates it for the size
///   `GetChunkSize` answered. The state chunk's size depends only on the parameter count, so
///   the two agree; the record's version word is left as the host set it.
/// - 32-bit Windows packs host records to 2 bytes; no 32-bit AAX deliverable exists, so the
///   layouts are only pinned for 64-bit targets where they contain pointers.

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
// Every slot pointer type below carries this macro. On other platforms it expands to nothing,
// leaving the default C convention. The host's string and MIDI node tables leave it out, since
// they describe C++ member functions.
#define TESSIX_AAX_API __stdcall
#else
#define TESSIX_AAX_API
#endif

namespace tessix::aax
{

// ---------------------------------------------------------------------------------------------
// Base types and results

using Result = int32_t;
using Boolean = uint8_t;
using TypeID = uint32_t;
using ParamID = const char*;

// Results of the AAX interfaces: zero for success and a distinct negative value in the −200xx
// range for each failure. These can never coincide with the component-framework values below.
inline constexpr Result kSuccess = 0;
inline constexpr Result kErrorInvalidParameterID = -20001;
inline constexpr Result kErrorInvalidStringConversion = -20002;
inline constexpr Result kErrorNullObject = -20004;
inline constexpr Result kErrorInvalidChunkIndex = -20006;
inline constexpr Result kErrorInvalidChunkID = -20007;
inline constexpr Result kErrorIncorrectChunkSize = -20008;
inline constexpr Result kErrorUnimplemented = -20009;
inline constexpr Result kErrorInvalidParameterIndex = -20010;
inline constexpr Result kErrorNotInitialized = -20011;

/// Component-framework results: any value >= 0 is success. Not the COM numbers.
inline constexpr Result kAcfOk = 0;
// kAcfFalse is positive, so by the >= 0 rule it still counts as success.
inline constexpr Result kAcfFalse = 1;
// These unsigned constants have the top bit set, so the cast makes them negative: 0x80000004
// becomes −2147483644, a failure under the >= 0 rule.
inline constexpr Result kAcfNoInterface = static_cast<Result>(0x80000004u);
inline constexpr Result kAcfPointer = static_cast<Result>(0x80000005u);
inline constexpr Result kAcfFail = static_cast<Result>(0x80000008u);

/// What `ACFGetSDKVersion` reports: version word 0x0203 (2.3.0), revision 0xBF7318.
inline constexpr uint64_t kSDKVersion = 0x0000020300BF7318ull;

// ---------------------------------------------------------------------------------------------
// Identifiers

/// The 16-byte identifier record: Data1..Data4 of the usual GUID layout.
struct Uid
{
    // These widths in this order give the 16-byte layout the host reads; data4 keeps its eight
    // bytes in the order they are written.
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};
// The record is 4 + 2 + 2 + 8 bytes with no padding, and the leading uint32_t sets the alignment
// to 4.
static_assert(sizeof(Uid) == 16 && alignof(Uid) == 4);
static_assert(offsetof(Uid, data1) == 0 && offsetof(Uid, data2) == 4 && offsetof(Uid, data3) == 6 &&
              offsetof(Uid, data4) == 8);

/// Field-wise comparison; false when `a` is null (a host may pass anything). [any-thread]
bool uidEquals(const Uid* a, const Uid& b) noexcept;

// Builds a Uid at compile time in the usual GUID notation. The first three arguments fill data1 to
// data3, and b1 to b8 go into data4 in order, so each constant below reads like the identifier it
// spells.
constexpr Uid makeUid(uint32_t l, uint16_t w1, uint16_t w2, uint8_t b1, uint8_t b2, uint8_t b3,
                      uint8_t b4, uint8_t b5, uint8_t b6, uint8_t b7, uint8_t b8) noexcept
{
    return Uid{l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}};
}

// clang-format off
inline constexpr Uid kIID_IACFUnknown = makeUid(0x00000000, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
// The kCompID_ values name components and the kIID_ values each name one version of an interface,
// so asking for version 2 means passing that version's identifier. A comparison through uidEquals
// fails if any single field differs.
inline constexpr Uid kIID_IACFPluginDefinition = makeUid(0x00EEF015, 0x7FD0, 0x11D6, 0x84, 0x85, 0x00, 0x30, 0x65, 0x42, 0xA0, 0x24);
inline constexpr Uid kIID_IACFComponentFactory = makeUid(0x382B6A96, 0x7FD0, 0x11D6, 0xBC, 0xFE, 0x00, 0x30, 0x65, 0x42, 0xA0, 0x24);
inline constexpr Uid kCompID_HostServices = makeUid(0x88882C2D, 0xEBBC, 0x42EF, 0xC0, 0xAB, 0x89, 0x81, 0xB0, 0xBD, 0x0C, 0xCA);
inline constexpr Uid kIID_HostServicesV1 = makeUid(0x96D42C2D, 0xEBBC, 0x41EF, 0xB0, 0xAB, 0x99, 0x91, 0xA0, 0xED, 0x0C, 0xCA);
inline constexpr Uid kIID_HostServicesV2 = makeUid(0xA207EE9E, 0xB442, 0x11E4, 0xA7, 0x1E, 0x12, 0xE3, 0xF5, 0x12, 0xA3, 0x38);
inline constexpr Uid kCompID_Collection = makeUid(0x89882C2D, 0x77BC, 0x42EF, 0x70, 0x7B, 0x79, 0x81, 0xB7, 0xBD, 0x0C, 0xCA);
inline constexpr Uid kIID_CollectionV1 = makeUid(0x96D42C2D, 0xEBBC, 0x41DF, 0xB1, 0xAB, 0x99, 0x91, 0xA2, 0xEE, 0x0C, 0xCA);
inline constexpr Uid kCompID_EffectDescriptor = makeUid(0x89872C2D, 0x75BC, 0x423F, 0x40, 0x1B, 0xF9, 0xA1, 0xBA, 0xAD, 0x0C, 0xCA);
inline constexpr Uid kIID_EffectDescriptorV1 = makeUid(0x96D42C2D, 0xEBBC, 0x41EF, 0xD1, 0xCB, 0x49, 0x94, 0x42, 0xE4, 0x0F, 0xDA);
inline constexpr Uid kIID_EffectDescriptorV2 = makeUid(0x41ECCC52, 0x416B, 0x4072, 0x84, 0xBD, 0x40, 0xB0, 0x52, 0x10, 0xA7, 0x4C);
inline constexpr Uid kCompID_ComponentDescriptor = makeUid(0x94872C3D, 0x95BC, 0x413D, 0xD0, 0xDB, 0xD9, 0xB1, 0x2A, 0xAD, 0x0C, 0xCA);
inline constexpr Uid kIID_ComponentDescriptorV1 = makeUid(0x96E42C2D, 0xE2BC, 0x51EF, 0x61, 0xC7, 0x48, 0x99, 0x4A, 0xEB, 0x0C, 0xDA);
inline constexpr Uid kIID_ComponentDescriptorV2 = makeUid(0x1895259E, 0xAAA9, 0x4F0F, 0xA9, 0x85, 0x14, 0x98, 0x37, 0xB7, 0x6F, 0x89);
inline constexpr Uid kCompID_PropertyMap = makeUid(0xA587AD3D, 0xD53C, 0x4ADC, 0xD0, 0xDD, 0xD9, 0xD1, 0x2D, 0xDD, 0xDC, 0xDA);
inline constexpr Uid kIID_PropertyMapV1 = makeUid(0x96EE2C2D, 0xEECC, 0x5EFF, 0xE2, 0xD7, 0xE8, 0x49, 0xE3, 0xE2, 0xEE, 0xEE);
inline constexpr Uid kIID_PropertyMapV2 = makeUid(0x7177DF80, 0x7C9C, 0x11E2, 0xB9, 0x2A, 0x08, 0x00, 0x20, 0x0C, 0x9A, 0x66);
inline constexpr Uid kIID_PropertyMapV3 = makeUid(0x6D4AB208, 0xD34B, 0x4368, 0xB4, 0xF1, 0x58, 0xBC, 0x24, 0x3F, 0x45, 0xC9);
inline constexpr Uid kIID_ControllerV1 = makeUid(0x9D5E3E3D, 0x52DC, 0x5EFB, 0x20, 0x18, 0xDE, 0x1D, 0xE2, 0xE6, 0x3F, 0x4E);
inline constexpr Uid kIID_ControllerV2 = makeUid(0x4C59AA0E, 0xD7C0, 0x4205, 0x8B, 0x6C, 0x32, 0x46, 0x8D, 0x42, 0xD2, 0x02);
inline constexpr Uid kIID_ControllerV3 = makeUid(0xDD6F168C, 0xDA86, 0x44F8, 0xB8, 0x64, 0xD6, 0xCD, 0x22, 0x19, 0x26, 0xE7);
inline constexpr Uid kIID_TransportV1 = makeUid(0x5CEE4EF4, 0x6337, 0x4359, 0xB6, 0x3B, 0xFE, 0x58, 0xDC, 0x36, 0x54, 0x3A);
inline constexpr Uid kIID_TransportV2 = makeUid(0x203CBD9F, 0x982C, 0x4FE6, 0xA8, 0x27, 0x07, 0x48, 0x02, 0x57, 0xAE, 0xC3);
inline constexpr Uid kIID_ViewContainerV1 = makeUid(0x22DA0BBC, 0xD550, 0x4D5E, 0x8C, 0xC6, 0x73, 0x44, 0x83, 0xB8, 0x83, 0x7F);
inline constexpr Uid kIID_ViewContainerV2 = makeUid(0x9143A0BE, 0x7A79, 0x4D02, 0xAE, 0x25, 0xAA, 0xDB, 0xA7, 0x6A, 0x50, 0xB2);
inline constexpr Uid kIID_AutomationDelegateV1 = makeUid(0x9D5E3D3D, 0x42DC, 0x5EFA, 0x22, 0x17, 0xEE, 0xE2, 0xE8, 0xE5, 0x3E, 0x2E);
inline constexpr Uid kIID_EffectParametersV1 = makeUid(0x964E333D, 0x334C, 0x533F, 0xC2, 0xC7, 0x38, 0x34, 0xC3, 0xC2, 0x3E, 0x3E);
inline constexpr Uid kIID_EffectParametersV2 = makeUid(0xF1F47D06, 0x308F, 0x4CC5, 0x9C, 0x7C, 0x50, 0xA8, 0x3F, 0x8A, 0xB8, 0x13);
inline constexpr Uid kIID_EffectParametersV3 = makeUid(0xD2540E9D, 0x9163, 0x42BB, 0xA6, 0xFD, 0x81, 0xE1, 0x0E, 0xA3, 0x24, 0x98);
inline constexpr Uid kIID_EffectParametersV4 = makeUid(0x2E485536, 0x31A3, 0x4697, 0x9C, 0x16, 0xE5, 0x9B, 0xF6, 0xB2, 0x8A, 0x41);
inline constexpr Uid kIID_EffectGUIV1 = makeUid(0x964E323D, 0x424C, 0x5E1A, 0x22, 0x27, 0x28, 0x24, 0x23, 0x22, 0x2E, 0x1E);
/// The binding's own interface between its editor and effect-parameters objects.
inline constexpr Uid kIID_IACFAAXClient = makeUid(0x479AC1D5, 0x6B95, 0x4365, 0xB2, 0xAD, 0x0F, 0xC8, 0x05, 0x9C, 0x17, 0x7E);
// clang-format on

// ---------------------------------------------------------------------------------------------
// Constants

/// Property numbers the description uses.
enum Property : int32_t
{
    // The values, not the order of the enumerators, are what the property map receives. A new
    // entry therefore needs its exact interface number, not simply the next integer.
    kPropertyManufacturerID = 11,
    kPropertyProductID = 12,
    kPropertyPlugInIDNative = 13,
    kPropertyPlugInIDAudioSuite = 14,
    kPropertyNativeProcessProc = 36,
    kPropertyInputStemFormat = 51,
    kPropertyOutputStemFormat = 52,
    kPropertyLatencyContribution = 56,
    kPropertyCanBypass = 60,
    kPropertyDisableAudioSuiteReverse = 118,
    kPropertyUsesClientGUI = 151,
};

/// Stem formats: (layout index << 16) | channel count.
inline constexpr uint32_t kStemMono = 0x00000001;
// Example of the packing: kStemStereo is 0x00010002, that is layout index 1 and 2 channels.
// kStem6_1 is 0x00080007, layout index 8 and 7 channels, so the index does not follow the channel
// count.
inline constexpr uint32_t kStemStereo = 0x00010002;
inline constexpr uint32_t kStemLCR = 0x00020003;
inline constexpr uint32_t kStemQuad = 0x00040004;
inline constexpr uint32_t kStem5_0 = 0x00050005;
inline constexpr uint32_t kStem5_1 = 0x00060006;
inline constexpr uint32_t kStem6_1 = 0x00080007;
inline constexpr uint32_t kStem7_1DTS = 0x000C0008;
// kStemNone has zero in its low 16 bits, which is a channel count of 0.
inline constexpr uint32_t kStemNone = 0xFF9C0000;

/// Category bits.
inline constexpr uint32_t kCategoryEQ = 0x1;
// Each category is a single distinct bit, so several combine with OR; for example, kCategoryEQ |
// kCategoryDynamics is 0x3.
inline constexpr uint32_t kCategoryDynamics = 0x2;
inline constexpr uint32_t kCategoryPitchShift = 0x4;
inline constexpr uint32_t kCategoryReverb = 0x8;
inline constexpr uint32_t kCategoryDelay = 0x10;
inline constexpr uint32_t kCategoryModulation = 0x20;
inline constexpr uint32_t kCategoryHarmonic = 0x40;
inline constexpr uint32_t kCategorySoundField = 0x200;
inline constexpr uint32_t kCategorySWGenerators = 0x800;
inline constexpr uint32_t kCategoryEffect = 0x2000;

/// Procedure identifiers of the create callbacks.
inline constexpr int32_t kProcEffectParameters = 0;
// These are the procID values given to addProcPtr together with the matching create callback: 0
// for the effect parameters, 1 for the GUI.
inline constexpr int32_t kProcEffectGUI = 1;

/// MIDI node types.
inline constexpr int32_t kMIDINodeLocalInput = 0;
// These values 0 to 3 are what addMIDINode and addControlMIDINode take as their nodeType argument.
inline constexpr int32_t kMIDINodeLocalOutput = 1;
inline constexpr int32_t kMIDINodeGlobal = 2;
inline constexpr int32_t kMIDINodeTransport = 3;

// The values that getParameterType writes to its out argument.
inline constexpr int32_t kParameterTypeDiscrete = 0;
inline constexpr int32_t kParameterTypeContinuous = 1;

// The value that getType of a view container is compared with when its getPtr pointer is a Windows
// window handle.
inline constexpr int32_t kViewContainerTypeHWND = 3;

// ---------------------------------------------------------------------------------------------
// Records (natural alignment: the host's pack(8) on 64-bit)

struct PlugInChunkHeader
{
    // Because the header is excluded, a chunk carrying 100 data bytes has size 100 and spans 156
    // bytes in all.
    int32_t size; ///< bytes of data, the header excluded
    int32_t version;
    uint32_t manufacturerID;
    uint32_t productID;
    uint32_t plugInID;
    uint32_t chunkID;
    uint8_t name[32];
};

/// The host allocates header + `size` bytes; `data` is declared with one byte.
struct PlugInChunk
{
    // The first 56 bytes repeat PlugInChunkHeader field for field, so either view reads the same
    // header.
    int32_t size;
    int32_t version;
    uint32_t manufacturerID;
    uint32_t productID;
    uint32_t plugInID;
    uint32_t chunkID;
    uint8_t name[32];
    // The data starts at byte 56, so a chunk of size N covers 56 + N bytes. Byte counts must come
    // from offsetof(PlugInChunk, data), not from sizeof, which rounds up to 60 for the 4-byte
    // alignment.
    uint8_t data[1];
};

/// Vertical first.
struct Point
{
    // vert sits at offset 0 and horz at 4, so code filling a Point must put the vertical extent
    // first.
    float vert;
    float horz;
};

struct Rect
{
    // The order is top, left, width, height at offsets 0, 4, 8 and 12, with top ahead of left.
    float top;
    float left;
    float width;
    float height;
};

struct MidiPacket
{
    uint32_t timestamp; ///< frames from the start of the current buffer
    uint32_t length;    ///< bytes
    // Only four message bytes fit in data; length says how many of them are used.
    uint8_t data[4];
    // isImmediate at offset 12 is followed by three padding bytes, which gives the 16-byte size.
    Boolean isImmediate;
};

struct MidiStream
{
    // On 64-bit targets, four padding bytes follow bufferSize so that the pointer sits at offset
    // 8.
    uint32_t bufferSize; ///< packets
    MidiPacket* buffer;
};

struct PlugInIdentifierTriad
{
    // Three 32-bit identifiers, 12 bytes with no padding. addPropertyWithIDArray takes an array of
    // these records together with a count.
    uint32_t manufacturerID;
    uint32_t productID;
    uint32_t plugInID;
};

struct HybridRenderInfo
{
    // The record holds six pointers, including the channel counts, sample count and clock, which
    // are also passed by pointer.
    float** inputs;
    int32_t* numInputs;
    float** outputs;
    int32_t* numOutputs;
    int32_t* numSamples;
    int64_t* clock;
};

// The header is 6 × 4 + 32 = 56 bytes with no padding.
static_assert(sizeof(PlugInChunkHeader) == 56 && alignof(PlugInChunkHeader) == 4);
static_assert(offsetof(PlugInChunkHeader, version) == 4 &&
              offsetof(PlugInChunkHeader, manufacturerID) == 8 &&
              offsetof(PlugInChunkHeader, productID) == 12 &&
              offsetof(PlugInChunkHeader, plugInID) == 16 &&
              offsetof(PlugInChunkHeader, chunkID) == 20 &&
              offsetof(PlugInChunkHeader, name) == 24);
// The fields take 57 bytes, rounded up to 60 by the alignment of 4.
static_assert(sizeof(PlugInChunk) == 60 && offsetof(PlugInChunk, size) == 0 &&
              offsetof(PlugInChunk, chunkID) == 20 && offsetof(PlugInChunk, name) == 24 &&
              offsetof(PlugInChunk, data) == 56);
static_assert(sizeof(Point) == 8 && offsetof(Point, vert) == 0 && offsetof(Point, horz) == 4);
static_assert(sizeof(Rect) == 16 && offsetof(Rect, left) == 4 && offsetof(Rect, width) == 8 &&
              offsetof(Rect, height) == 12);
// The fields take 4 + 4 + 4 + 1 = 13 bytes, rounded up to 16.
static_assert(sizeof(MidiPacket) == 16 && alignof(MidiPacket) == 4 &&
              offsetof(MidiPacket, length) == 4 && offsetof(MidiPacket, data) == 8 &&
              offsetof(MidiPacket, isImmediate) == 12);
static_assert(sizeof(PlugInIdentifierTriad) == 12 &&
              offsetof(PlugInIdentifierTriad, productID) == 4 &&
              offsetof(PlugInIdentifierTriad, plugInID) == 8);
#if INTPTR_MAX == INT64_MAX
// On 8-byte-pointer targets, MidiStream is 4 + 4 padding + 8 bytes and HybridRenderInfo is six
// 8-byte pointers.
static_assert(sizeof(MidiStream) == 16 && alignof(MidiStream) == 8 &&
              offsetof(MidiStream, buffer) == 8);
static_assert(sizeof(HybridRenderInfo) == 48 && offsetof(HybridRenderInfo, numInputs) == 8 &&
              offsetof(HybridRenderInfo, outputs) == 16 &&
              offsetof(HybridRenderInfo, numOutputs) == 24 &&
              offsetof(HybridRenderInfo, numSamples) == 32 &&
              offsetof(HybridRenderInfo, clock) == 40);
#endif

/// Context fields as the description declares them (pointer-sized slots of the host's record).
enum ContextField : int32_t
{
    // Field n of a context record is its nth pointer-sized slot. On 64-bit targets,
    // kFieldTransport therefore sits at byte 6 × 8 = 48. These numbers are also what the component
    // descriptor's field arguments take.
    kFieldAudioIn = 0,
    kFieldAudioOut = 1,
    kFieldBufferLength = 2,
    kFieldMIDIIn = 3,
    kFieldMIDIOut = 4,
    kFieldGlobalMIDI = 5,
    kFieldTransport = 6,
    kFieldInstance = 7,
    kFieldMeters = 8,
    kNumContextFields = 9,
};

// ---------------------------------------------------------------------------------------------
// Callbacks

struct IACFUnknown;
/// A create callback: a face of a new object (one host-visible reference not yet taken).
using CreateProc = IACFUnknown* (*)();
/// The native render procedure: [first, end) is an array of context record pointers.
using ProcessProc = void (*)(void* const* first, const void* end);

// ---------------------------------------------------------------------------------------------
// Interfaces. Each `X` is one pointer to its table `XTable`; slot counts per version follow.

#define TESSIX_AAX_UNKNOWN_SLOTS(Self)                                                             \
    Result(TESSIX_AAX_API* queryInterface)(Self * self, const Uid* iid, void** out);               \
    uint32_t(TESSIX_AAX_API* addRef)(Self * self);                                                 \
    uint32_t(TESSIX_AAX_API* release)(Self * self)

// An interface object holds only its table pointer. A call is therefore x->table->slot(x, ...),
// which matches how a host invokes a virtual method on x64.
#define TESSIX_AAX_INTERFACE(Name)                                                                 \
    struct Name##Table;                                                                            \
    struct Name                                                                                    \
    {                                                                                              \
        const Name##Table* table;                                                                  \
    }

// Declaring every interface up front lets each table's slots take pointers to the others, such as
// IString* in the controller or IACFUnknown* in the descriptors.
TESSIX_AAX_INTERFACE(IACFUnknown);
TESSIX_AAX_INTERFACE(IACFComponentFactory);
TESSIX_AAX_INTERFACE(IACFPluginDefinition);
TESSIX_AAX_INTERFACE(ICollection);
TESSIX_AAX_INTERFACE(IEffectDescriptor);
TESSIX_AAX_INTERFACE(IComponentDescriptor);
TESSIX_AAX_INTERFACE(IPropertyMap);
TESSIX_AAX_INTERFACE(IHostServices);
TESSIX_AAX_INTERFACE(IController);
TESSIX_AAX_INTERFACE(ITransport);
TESSIX_AAX_INTERFACE(IViewContainer);
TESSIX_AAX_INTERFACE(IAutomationDelegate);
TESSIX_AAX_INTERFACE(IEffectParameters);
TESSIX_AAX_INTERFACE(IEffectGUI);
TESSIX_AAX_INTERFACE(IACFAAXClient);
TESSIX_AAX_INTERFACE(IString);
TESSIX_AAX_INTERFACE(IMIDINode);

// The three unknown slots open every table: queryInterface at 0, addRef at 1 and release at 2.
struct IACFUnknownTable
{
    TESSIX_AAX_UNKNOWN_SLOTS(IACFUnknown);
};

// createComponent at slot 3 through enumDefinitions at 7, 8 slots in all.
struct IACFComponentFactoryTable
{
    TESSIX_AAX_UNKNOWN_SLOTS(IACFComponentFactory);
    Result(TESSIX_AAX_API* createComponent)(IACFComponentFactory* self, const Uid* component,
                                            IACFUnknown* outer, const Uid* iid, void** out);
    Result(TESSIX_AAX_API* createInstance)(IACFComponentFactory* self, const Uid* clsid,
                                           IACFUnknown* outer, const Uid* iid, void** out);
    Result(TESSIX_AAX_API* getClassFactory)(IACFComponentFactory* self, const Uid* clsid,
                                            const Uid* iid, void** out);
    Result(TESSIX_AAX_API* findDefinition)(IACFComponentFactory* self, const Uid* uid,
                                           const Uid* iid, void** out);
    Result(TESSIX_AAX_API* enumDefinitions)(IACFComponentFactory* self, const Uid* type,
                                            void** out);
};

/// The definition slots (3-6) shared by the plug-in definition and the collection.
#define TESSIX_AAX_DEFINITION_SLOTS(Self)                                                          \
    Result(TESSIX_AAX_API* defineAttribute)(Self * self, const Uid* attribute, const Uid* type,    \
                                            const void* data, uint32_t size);                      \
    Result(TESSIX_AAX_API* getAttributeInfo)(Self * self, const Uid* attribute, Uid* type,         \
                                             uint32_t* size);                                      \
    Result(TESSIX_AAX_API* copyAttribute)(Self * self, const Uid* attribute, const Uid* type,      \
                                          void* data, uint32_t size);                              \
    Result(TESSIX_AAX_API* initializePlugin)(                                                      \
        Self * self, const Uid* plugin, uint32_t major, uint32_t minor, const wchar_t* name,       \
        const Uid* vendor, const wchar_t* vendorName, uint32_t numComponents, int32_t cache)

// Slots 0 to 2 come from the unknown macro and 3 to 6 from the definition macro, 7 in all.
struct IACFPluginDefinitionTable
{
    TESSIX_AAX_UNKNOWN_SLOTS(IACFPluginDefinition);
    TESSIX_AAX_DEFINITION_SLOTS(IACFPluginDefinition);
};

// After the shared slots 0 to 6, the collection adds slots 7 to 11: addEffect,
// setManufacturerName, addPackageName, setPackageVersion and setProperties.
struct ICollectionTable
{
    TESSIX_AAX_UNKNOWN_SLOTS(ICollection);
    TESSIX_AAX_DEFINITION_SLOTS(ICollection);
    /// Effect identifier first, then the descriptor.
    Result(TESSIX_AAX_API* addEffect)(ICollection* self, const char* effectID,
                                      IACFUnknown* descriptor);
    Result(TESSIX_AAX_API* setManufacturerName)(ICollection* self, const char* name);
    Result(TESSIX_AAX_API* addPackageName)(ICollection* self, const char* name);
    Result(TESSIX_AAX_API* setPackageVersion)(ICollection* self, uint32_t version);
    Result(TESSIX_AAX_API* setProperties)(ICollection* self, IACFUnknown* properties);
};

// Slots 3 to 11. A V1 pointer has 11 slots, so addControlMIDINode at slot 11 may only be called
// through a V2 pointer.
struct IEffectDescriptorTable
{
    TESSIX_AAX_UNKNOWN_SLOTS(IEffectDescriptor);
    Result(TESSIX_AAX_API* addComponent)(IEffectDescriptor* self, IACFUnknown* component);
    Result(TESSIX_AAX_API* addName)(IEffectDescriptor* self, const char* name);
    Result(TESSIX_AAX_API* addCategory)(IEffectDescriptor* self, uint32_t category);
    Result(TESSIX_AAX_API* addCategoryBypassParameter)(IEffectDescriptor* self, uint32_t category,
                                                       ParamID id);
    // proc is untyped; procID, kProcEffectParameters or kProcEffectGUI, says which create callback
    // it is.
    Result(TESSIX_AAX_API* addProcPtr)(IEffectDescriptor* self, void* proc, int32_t procID);
    Result(TESSIX_AAX_API* setProperties)(IEffectDescriptor* self, IACFUnknown* properties);
    Result(TESSIX_AAX_API* addResourceInfo)(IEffectDescriptor* self, int32_t type,
                                            const char* info);
    Result(TESSIX_AAX_API* addMeterDescription)(IEffectDescriptor* self, uint32_t meterID,
                                                const char* name, IACFUnknown* properties);
    Result(TESSIX_AAX_API* addControlMIDINode)(IEffectDescriptor* self, uint32_t nodeID,
                                               int32_t nodeType, const char* name,
                                               uint32_t channelMask);
};

// Slots 3 to 19 in the order listed. addTemporaryData at slot 19 is the one slot that V2 adds to
// V1's 19.
struct IComponentDescriptorTable
{
    TESSIX_AAX_UNKNOWN_SLOTS(IComponentDescriptor);
    Result(TESSIX_AAX_API* clear)(IComponentDescriptor* self);
    Result(TESSIX_AAX_API* addReservedField)(IComponentDescriptor* self, int32_t field,
                                             uint32_t fieldType);
    Result(TESSIX_AAX_API* addAudioIn)(IComponentDescriptor* self, int32_t field);
    Result(TESSIX_AAX_API* addAudioOut)(IComponentDescriptor* self, int32_t field);
    Result(TESSIX_AAX_API* addAudioBufferLength)(IComponentDescriptor* self, int32_t field);
    Result(TESSIX_AAX_API* addSampleRate)(IComponentDescriptor* self, int32_t field);
    Result(TESSIX_AAX_API* addClock)(IComponentDescriptor* self, int32_t field);
    Result(TESSIX_AAX_API* addSideChainIn)(IComponentDescriptor* self, int32_t field);
    Result(TESSIX_AAX_API* addDataInPort)(IComponentDescriptor* self, int32_t field,
                                          uint32_t packetSize, int32_t portType);
    Result(TESSIX_AAX_API* addAuxOutputStem)(IComponentDescriptor* self, int32_t field,
                                             int32_t stemFormat, const char* name);
    Result(TESSIX_AAX_API* addPrivateData)(IComponentDescriptor* self, int32_t field, int32_t size,
                                           uint32_t options);
    Result(TESSIX_AAX_API* addDmaInstance)(IComponentDescriptor* self, int32_t field, int32_t mode);
    Result(TESSIX_AAX_API* addMIDINode)(IComponentDescriptor* self, int32_t field, int32_t nodeType,
                                        const char* name, uint32_t channelMask);
    // The native procedure goes in as a ProcessProc function pointer, while the TI variant passes
    // names as strings instead. In both, procID is an out pointer.
    Result(TESSIX_AAX_API* addProcessProcNative)(IComponentDescriptor* self, ProcessProc proc,
                                                 IACFUnknown* properties, void* initProc,
                                                 void* backgroundProc, uint32_t* procID);
    Result(TESSIX_AAX_API* addProcessProcTI)(IComponentDescriptor* self, const char* dll,
                                             const char* proc, IACFUnknown* properties,
                                             const char* initProc, const char* backgroundProc,
                                             uint32_t* procID);
    Result(TESSIX_AAX_API* addMeters)(IComponentDescriptor* self, int32_t field,
                                      const uint32_t* meterIDs, uint32_t count);
    Result(TESSIX_AAX_API* addTemporaryData)(IComponentDescriptor* self, int32_t field,
                                             uint32_t elementSize);
};

// getProperty at 3 through addProperty64 at 9. A V1 pointer reaches only slots 0 to 5, up to
// removeProperty, so the ID-array and 64-bit slots are used through the V3 pointer.
struct IPropertyMapTable
{
    TESSIX_AAX_UNKNOWN_SLOTS(IPropertyMap);
    // The getters answer a Boolean rather than a Result.
    Boolean(TESSIX_AAX_API* getProperty)(IPropertyMap* self, int32_t property, int32_t* value);
    Result(TESSIX_AAX_API* addProperty)(IPropertyMap* self, int32_t property, int32_t value);
    Result(TESSIX_AAX_API* removeProperty)(IPropertyMap* self, int32_t property);
    Result(TESSIX_AAX_API* addPropertyWithIDArray)(IPropertyMap* self, int32_t property,
                                                   const PlugInIdentifierTriad* ids,
                                                   uint32_t count);
    Boolean(TESSIX_AAX_API* getPropertyWithIDArray)(IPropertyMap* self, int32_t property,
                                                    const PlugInIdentifierTriad** ids,
                                                    uint32_t* count);
    Boolean(TESSIX_AAX_API* getProperty64)(IPropertyMap* self, int32_t property, int64_t* value);
    Result(TESSIX_AAX_API* addProperty64)(IPropertyMap* self, int32_t property, int64_t value);
};

// assertion, trace and stackTrace sit at slots 3 to 5. With V1's 5 slots, stackTrace is reached
// only through the V2 pointer.
struct IHostServicesTable
{
    TESSIX_AAX_UNKNOWN_SLOTS(IHostServices);
    Result(TESSIX_AAX_API* assertion)(IHostServices* self, const char* file, int32_t line,
                                      const char* note);
    Result(TESSIX_AAX_API* trace)(IHostServices* self, int32_t priority, const char* message);
    Result(TESSIX_AAX_API* stackTrace)(IHostServices* self, int32_t tracePriority,
                                       int32_t stackPriority, const char* message);
};

// Slots 3 to 25. V1 stops after getNextMIDIPacket at slot 19, so sendNotification at 20 and
// everything after it need a newer version's pointer.
struct IControllerTable
{
    TESSIX_AAX_UNKNOWN_SLOTS(IController);
    // getEffectID and getHostName write into a host string object, not into a char buffer.
    Result(TESSIX_AAX_API* getEffectID)(IController* self, IString* out);
    Result(TESSIX_AAX_API* getSampleRate)(IController* self, float* out);
    Result(TESSIX_AAX_API* getInputStemFormat)(IController* self, int32_t* out);
    Result(TESSIX_AAX_API* getOutputStemFormat)(IController* self, int32_t* out);
    Result(TESSIX_AAX_API* getSignalLatency)(IController* self, int32_t* out);
    Result(TESSIX_AAX_API* getCycleCount)(IController* self, int32_t property, int32_t* out);
    Result(TESSIX_AAX_API* getTODLocation)(IController* self, int64_t* out);
    Result(TESSIX_AAX_API* setSignalLatency)(IController* self, int32_t samples);
    Result(TESSIX_AAX_API* setCycleCount)(IController* self, int32_t* properties, int32_t* values,
                                          int32_t count);
    Result(TESSIX_AAX_API* postPacket)(IController* self, int32_t field, const void* data,
                                       uint32_t size);
    Result(TESSIX_AAX_API* getCurrentMeterValue)(IController* self, uint32_t id, float* out);
    Result(TESSIX_AAX_API* getMeterPeakValue)(IController* self, uint32_t id, float* out);
    Result(TESSIX_AAX_API* clearMeterPeakValue)(IController* self, uint32_t id);
    Result(TESSIX_AAX_API* getMeterClipped)(IController* self, uint32_t id, Boolean* out);
    Result(TESSIX_AAX_API* clearMeterClipped)(IController* self, uint32_t id);
    Result(TESSIX_AAX_API* getMeterCount)(IController* self, uint32_t* out);
    Result(TESSIX_AAX_API* getNextMIDIPacket)(IController* self, int32_t* field, MidiPacket* out);
    Result(TESSIX_AAX_API* sendNotification)(IController* self, uint32_t type, const void* data,
                                             uint32_t size);
    Result(TESSIX_AAX_API* getHybridSignalLatency)(IController* self, int32_t* out);
    Result(TESSIX_AAX_API* getCurrentAutomationTimestamp)(IController* self, int64_t* out);
    Result(TESSIX_AAX_API* getHostName)(IController* self, IString* out);
    Result(TESSIX_AAX_API* getPlugInTargetPlatform)(IController* self, int32_t* out);
    Result(TESSIX_AAX_API* getIsAudioSuite)(IController* self, Boolean* out);
};

// Slots 3 to 16. V1's 13 slots end with getCurrentTicksPerBeat at 12, so
// getTimelineSelectionStartPosition through isMetronomeEnabled need the V2 pointer.
struct ITransportTable
{
    TESSIX_AAX_UNKNOWN_SLOTS(ITransport);
    Result(TESSIX_AAX_API* getCurrentTempo)(ITransport* self, double* bpm);
    Result(TESSIX_AAX_API* getCurrentMeter)(ITransport* self, int32_t* numerator,
                                            int32_t* denominator);
    Result(TESSIX_AAX_API* isTransportPlaying)(ITransport* self, bool* playing);
    Result(TESSIX_AAX_API* getCurrentTickPosition)(ITransport* self, int64_t* ticks);
    Result(TESSIX_AAX_API* getCurrentLoopPosition)(ITransport* self, bool* looping, int64_t* start,
                                                   int64_t* end);
    Result(TESSIX_AAX_API* getCurrentNativeSampleLocation)(ITransport* self, int64_t* out);
    Result(TESSIX_AAX_API* getCustomTickPosition)(ITransport* self, int64_t* ticks,
                                                  int64_t location);
    Result(TESSIX_AAX_API* getBarBeatPosition)(ITransport* self, int32_t* bars, int32_t* beats,
                                               int64_t* displayTicks, int64_t location);
    Result(TESSIX_AAX_API* getTicksPerQuarter)(ITransport* self, uint32_t* out);
    Result(TESSIX_AAX_API* getCurrentTicksPerBeat)(ITransport* self, uint32_t* out);
    Result(TESSIX_AAX_API* getTimelineSelectionStartPosition)(ITransport* self, int64_t* out);
    Result(TESSIX_AAX_API* getTimeCodeInfo)(ITransport* self, int32_t* rate, int32_t* offset);
    Result(TESSIX_AAX_API* getFeetFramesInfo)(ITransport* self, int32_t* rate, int64_t* offset);
    Result(TESSIX_AAX_API* isMetronomeEnabled)(ITransport* self, int32_t* out);
};

// Slots 3 to 12. The three multiple-parameter handlers at 10 to 12 are what V2 adds to V1's 10
// slots.
struct IViewContainerTable
{
    TESSIX_AAX_UNKNOWN_SLOTS(IViewContainer);
    // getType and getPtr answer their value directly instead of a Result.
    int32_t(TESSIX_AAX_API* getType)(IViewContainer* self);
    void*(TESSIX_AAX_API* getPtr)(IViewContainer* self);
    Result(TESSIX_AAX_API* getModifiers)(IViewContainer* self, uint32_t* out);
    Result(TESSIX_AAX_API* setViewSize)(IViewContainer* self, Point* size);
    Result(TESSIX_AAX_API* handleParameterMouseDown)(IViewContainer* self, ParamID id,
                                                     uint32_t modifiers);
    Result(TESSIX_AAX_API* handleParameterMouseDrag)(IViewContainer* self, ParamID id,
                                                     uint32_t modifiers);
    Result(TESSIX_AAX_API* handleParameterMouseUp)(IViewContainer* self, ParamID id,
                                                   uint32_t modifiers);
    Result(TESSIX_AAX_API* handleMultipleParametersMouseDown)(IViewContainer* self,
                                                              const char* const* ids,
                                                              uint32_t count, uint32_t modifiers);
    Result(TESSIX_AAX_API* handleMultipleParametersMouseDrag)(IViewContainer* self,
                                                              const char* const* ids,
                                                              uint32_t count, uint32_t modifiers);
    Result(TESSIX_AAX_API* handleMultipleParametersMouseUp)(IViewContainer* self,
                                                            const char* const* ids, uint32_t count,
                                                            uint32_t modifiers);
};

// Slots 3 to 9, 10 in all. Parameter values cross this interface as normalized doubles.
struct IAutomationDelegateTable
{
    TESSIX_AAX_UNKNOWN_SLOTS(IAutomationDelegate);
    Result(TESSIX_AAX_API* registerParameter)(IAutomationDelegate* self, ParamID id);
    Result(TESSIX_AAX_API* unregisterParameter)(IAutomationDelegate* self, ParamID id);
    Result(TESSIX_AAX_API* postSetValueRequest)(IAutomationDelegate* self, ParamID id,
                                                double normalized);
    Result(TESSIX_AAX_API* postCurrentValue)(IAutomationDelegate* self, ParamID id,
                                             double normalized);
    Result(TESSIX_AAX_API* postTouchRequest)(IAutomationDelegate* self, ParamID id);
    Result(TESSIX_AAX_API* postReleaseRequest)(IAutomationDelegate* self, ParamID id);
    Result(TESSIX_AAX_API* getTouchState)(IAutomationDelegate* self, ParamID id, Boolean* out);
};

/// The host's string object (Microsoft x64 layout of a C++ class with a virtual destructor).
struct IStringTable
{
    // Slot 0 is held by the destructor so that get lands at slot 3 and set at 4; as a void*, it
    // keeps the slot without a callable type.
    void* destructor; ///< never called on a host object
    uint32_t (*length)(const IString* self);
    uint32_t (*maxLength)(const IString* self);
    const char* (*get)(const IString* self);
    void (*set)(IString* self, const char* text);
    IString* (*assignText)(IString* self, const char* text);
    IString* (*assignString)(IString* self, const IString* other);
};

/// The host's MIDI node (same layout rules as the string).
struct IMIDINodeTable
{
    // After the destructor slot come getNodeBuffer at 1, postMIDIPacket at 2 and getTransport at
    // 3.
    void* destructor; ///< never called on a host object
    MidiStream* (*getNodeBuffer)(IMIDINode* self);
    Result (*postMIDIPacket)(IMIDINode* self, MidiPacket* packet);
    void* (*getTransport)(IMIDINode* self);
};

/// Slots 3-49 of the effect parameters (versions 1 to 3), implemented by the plug-in.
#define TESSIX_AAX_EFFECT_PARAMETER_SLOTS(Self)                                                    \
    Result(TESSIX_AAX_API* initialize)(Self * self, IACFUnknown * controller);                     \
    Result(TESSIX_AAX_API* uninitialize)(Self * self);                                             \
    Result(TESSIX_AAX_API* notificationReceived)(Self * self, uint32_t type, const void* data,     \
                                                 uint32_t size);                                   \
    Result(TESSIX_AAX_API* getNumberOfParameters)(Self * self, int32_t * out);                     \
    Result(TESSIX_AAX_API* getMasterBypassParameter)(Self * self, IString * out);                  \
    Result(TESSIX_AAX_API* getParameterIsAutomatable)(Self * self, ParamID id, Boolean * out);     \
    Result(TESSIX_AAX_API* getParameterNumberOfSteps)(Self * self, ParamID id, int32_t * out);     \
    Result(TESSIX_AAX_API* getParameterName)(Self * self, ParamID id, IString * out);              \
    Result(TESSIX_AAX_API* getParameterNameOfLength)(Self * self, ParamID id, IString * out,       \
                                                     int32_t length);                              \
    Result(TESSIX_AAX_API* getParameterDefaultNormalizedValue)(Self * self, ParamID id,            \
                                                               double* out);                       \
    Result(TESSIX_AAX_API* setParameterDefaultNormalizedValue)(Self * self, ParamID id,            \
                                                               double value);                      \
    Result(TESSIX_AAX_API* getParameterType)(Self * self, ParamID id, int32_t * out);              \
    Result(TESSIX_AAX_API* getParameterOrientation)(Self * self, ParamID id, int32_t * out);       \
    Result(TESSIX_AAX_API* getParameter)(Self * self, ParamID id, void** out);                     \
    Result(TESSIX_AAX_API* getParameterIndex)(Self * self, ParamID id, int32_t * out);             \
    Result(TESSIX_AAX_API* getParameterIDFromIndex)(Self * self, int32_t index, IString * out);    \
    Result(TESSIX_AAX_API* getParameterValueInfo)(Self * self, ParamID id, int32_t selector,       \
                                                  int32_t * out);                                  \
    Result(TESSIX_AAX_API* getParameterValueFromString)(Self * self, ParamID id, double* out,      \
                                                        const IString* text);                      \
    Result(TESSIX_AAX_API* getParameterStringFromValue)(Self * self, ParamID id, double value,     \
                                                        IString* out, int32_t length);             \
    Result(TESSIX_AAX_API* getParameterValueString)(Self * self, ParamID id, IString * out,        \
                                                    int32_t length);                               \
    Result(TESSIX_AAX_API* getParameterNormalizedValue)(Self * self, ParamID id, double* out);     \
    Result(TESSIX_AAX_API* setParameterNormalizedValue)(Self * self, ParamID id, double value);    \
    Result(TESSIX_AAX_API* setParameterNormalizedRelative)(Self * self, ParamID id, double delta); \
    Result(TESSIX_AAX_API* touchParameter)(Self * self, ParamID id);                               \
    Result(TESSIX_AAX_API* releaseParameter)(Self * self, ParamID id);                             \
    Result(TESSIX_AAX_API* updateParameterTouch)(Self * self, ParamID id, Boolean touched);        \
    Result(TESSIX_AAX_API* updateParameterNormalizedValue)(Self * self, ParamID id, double value,  \
                                                           int32_t source);                        \
    Result(TESSIX_AAX_API* updateParameterNormalizedRelative)(Self * self, ParamID id,             \
                                                              double delta);                       \
    Result(TESSIX_AAX_API* generateCoefficients)(Self * self);                                     \
    Result(TESSIX_AAX_API* resetFieldData)(Self * self, int32_t field, void* data, uint32_t size); \
    Result(TESSIX_AAX_API* getNumberOfChunks)(Self * self, int32_t * out);                         \
    Result(TESSIX_AAX_API* getChunkIDFromIndex)(Self * self, int32_t index, uint32_t * out);       \
    Result(TESSIX_AAX_API* getChunkSize)(Self * self, uint32_t chunkID, uint32_t * out);           \
    Result(TESSIX_AAX_API* getChunk)(Self * self, uint32_t chunkID, PlugInChunk * chunk);          \
    Result(TESSIX_AAX_API* setChunk)(Self * self, uint32_t chunkID, const PlugInChunk* chunk);     \
    Result(TESSIX_AAX_API* compareActiveChunk)(Self * self, const PlugInChunk* chunk,              \
                                               Boolean* equal);                                    \
    Result(TESSIX_AAX_API* getNumberOfChanges)(Self * self, int32_t * out);                        \
    Result(TESSIX_AAX_API* timerWakeup)(Self * self);                                              \
    Result(TESSIX_AAX_API* getCurveData)(Self * self, uint32_t type, const float* in,              \
                                         uint32_t count, float* out);                              \
    Result(TESSIX_AAX_API* getCustomData)(Self * self, uint32_t id, uint32_t capacity, void* out,  \
                                          uint32_t* written);                                      \
    Result(TESSIX_AAX_API* setCustomData)(Self * self, uint32_t id, uint32_t size,                 \
                                          const void* data);                                       \
    Result(TESSIX_AAX_API* doMIDITransfers)(Self * self);                                          \
    Result(TESSIX_AAX_API* renderAudioHybrid)(Self * self, HybridRenderInfo * info);               \
    Result(TESSIX_AAX_API* updateMIDINodes)(Self * self, int32_t field, MidiPacket * packet);      \
    Result(TESSIX_AAX_API* updateControlMIDINodes)(Self * self, uint32_t nodeID,                   \
                                                   MidiPacket * packet);                           \
    Result(TESSIX_AAX_API* getCurveDataMeterIds)(Self * self, uint32_t type, uint32_t * x,         \
                                                 uint32_t * y);                                    \
    Result(TESSIX_AAX_API* getCurveDataDisplayRange)(Self * self, uint32_t type, float* xMin,      \
                                                     float* xMax, float* yMin, float* yMax)

// 3 unknown slots plus the 47 effect-parameter slots make 50, and this single table serves
// versions 1 to 3.
struct IEffectParametersTable
{
    TESSIX_AAX_UNKNOWN_SLOTS(IEffectParameters);
    TESSIX_AAX_EFFECT_PARAMETER_SLOTS(IEffectParameters);
};

/// The binding's own face: the effect parameters plus two slots for its editor object.
struct IACFAAXClientTable
{
    // The first 50 slots have exactly the layout of IEffectParametersTable, and the binding's two
    // slots follow at 50 and 51.
    TESSIX_AAX_UNKNOWN_SLOTS(IACFAAXClient);
    TESSIX_AAX_EFFECT_PARAMETER_SLOTS(IACFAAXClient);
    /// Slot 50: the owned plug-in client (a `tessix::Client*`).
    void*(TESSIX_AAX_API* client)(IACFAAXClient* self);
    /// Slot 51: the editor's view container (an `AAX_VViewContainer*`, null to clear).
    Result(TESSIX_AAX_API* setViewContainer)(IACFAAXClient* self, void* viewContainer);
};

// Slots 3 to 12, 13 in all. setViewContainer at 6 receives the container as an IACFUnknown,
// whereas slot 51 of the client table takes a raw pointer.
struct IEffectGUITable
{
    TESSIX_AAX_UNKNOWN_SLOTS(IEffectGUI);
    Result(TESSIX_AAX_API* initialize)(IEffectGUI* self, IACFUnknown* host);
    Result(TESSIX_AAX_API* uninitialize)(IEffectGUI* self);
    Result(TESSIX_AAX_API* notificationReceived)(IEffectGUI* self, uint32_t type, const void* data,
                                                 uint32_t size);
    Result(TESSIX_AAX_API* setViewContainer)(IEffectGUI* self, IACFUnknown* container);
    Result(TESSIX_AAX_API* getViewSize)(IEffectGUI* self, Point* size);
    Result(TESSIX_AAX_API* draw)(IEffectGUI* self, Rect* area);
    Result(TESSIX_AAX_API* timerWakeup)(IEffectGUI* self);
    Result(TESSIX_AAX_API* parameterUpdated)(IEffectGUI* self, ParamID id);
    Result(TESSIX_AAX_API* getCustomLabel)(IEffectGUI* self, int32_t selector, IString* out);
    Result(TESSIX_AAX_API* setControlHighlightInfo)(IEffectGUI* self, ParamID id,
                                                    Boolean highlighted, int32_t colour);
};

/// Slot counts per version; a table's slot n sits at byte 8n on 64-bit targets.
inline constexpr int kComponentFactorySlots = 8;
inline constexpr int kPluginDefinitionSlots = 7;
inline constexpr int kCollectionSlots = 12;
// Each versioned count is also the index of the first slot that version lacks. For example, V1 of
// the effect descriptor has 11, so slot 11 and up are out of reach on a V1 pointer.
inline constexpr int kEffectDescriptorSlotsV1 = 11;
inline constexpr int kEffectDescriptorSlotsV2 = 12;
inline constexpr int kComponentDescriptorSlotsV1 = 19;
inline constexpr int kComponentDescriptorSlotsV2 = 20;
inline constexpr int kPropertyMapSlotsV1 = 6;
inline constexpr int kPropertyMapSlotsV3 = 10;
inline constexpr int kHostServicesSlotsV1 = 5;
inline constexpr int kHostServicesSlotsV2 = 6;
inline constexpr int kControllerSlotsV1 = 20;
inline constexpr int kControllerSlotsV3 = 26;
inline constexpr int kTransportSlotsV1 = 13;
inline constexpr int kTransportSlotsV2 = 17;
inline constexpr int kViewContainerSlotsV1 = 10;
inline constexpr int kViewContainerSlotsV2 = 13;
inline constexpr int kAutomationDelegateSlots = 10;
// kAAXClientSlots is this count plus the binding's two slots, 50 and 51.
inline constexpr int kEffectParametersSlotsV3 = 50;
inline constexpr int kAAXClientSlots = 52;
inline constexpr int kEffectGUISlots = 13;

// Counts slots by size, so every member must be one pointer of function-pointer size; the next
// assertion checks that a data pointer has the same size. IACFUnknownTable is 24 bytes on 64-bit,
// giving 3.
template <class Table> constexpr int slotCount() noexcept
{
    return static_cast<int>(sizeof(Table) / sizeof(void (*)()));
}
static_assert(sizeof(void (*)()) == sizeof(void*));
// Each table's full size must match its newest version's count, so adding or dropping a member
// fails to compile here.
static_assert(slotCount<IACFUnknownTable>() == 3);
static_assert(slotCount<IACFComponentFactoryTable>() == kComponentFactorySlots);
static_assert(slotCount<IACFPluginDefinitionTable>() == kPluginDefinitionSlots);
static_assert(slotCount<ICollectionTable>() == kCollectionSlots);
static_assert(slotCount<IEffectDescriptorTable>() == kEffectDescriptorSlotsV2);
static_assert(slotCount<IComponentDescriptorTable>() == kComponentDescriptorSlotsV2);
static_assert(slotCount<IPropertyMapTable>() == kPropertyMapSlotsV3);
static_assert(slotCount<IHostServicesTable>() == kHostServicesSlotsV2);
static_assert(slotCount<IControllerTable>() == kControllerSlotsV3);
static_assert(slotCount<ITransportTable>() == kTransportSlotsV2);
static_assert(slotCount<IViewContainerTable>() == kViewContainerSlotsV2);
static_assert(slotCount<IAutomationDelegateTable>() == kAutomationDelegateSlots);
static_assert(slotCount<IEffectParametersTable>() == kEffectParametersSlotsV3);
static_assert(slotCount<IACFAAXClientTable>() == kAAXClientSlots);
static_assert(slotCount<IEffectGUITable>() == kEffectGUISlots);
// The host's string and MIDI node tables have 7 and 4 slots, each counting the destructor slot.
static_assert(slotCount<IStringTable>() == 7 && slotCount<IMIDINodeTable>() == 4);

/// The slot positions the binding relies on, as published.
#define TESSIX_AAX_SLOT(Table, member, n)                                                          \
    static_assert(offsetof(Table, member) == (n) * sizeof(void*), #Table "::" #member)
// Each check pins one slot the binding uses to byte n × sizeof(void*); for example, getChunk at 36
// is byte 288 on 64-bit. The failure message names the table and member through stringizing.
TESSIX_AAX_SLOT(IACFComponentFactoryTable, createComponent, 3);
TESSIX_AAX_SLOT(ICollectionTable, addEffect, 7);
TESSIX_AAX_SLOT(ICollectionTable, setPackageVersion, 10);
TESSIX_AAX_SLOT(IEffectDescriptorTable, addProcPtr, 7);
TESSIX_AAX_SLOT(IComponentDescriptorTable, addPrivateData, 13);
TESSIX_AAX_SLOT(IComponentDescriptorTable, addMIDINode, 15);
TESSIX_AAX_SLOT(IComponentDescriptorTable, addProcessProcNative, 16);
TESSIX_AAX_SLOT(IComponentDescriptorTable, addMeters, 18);
TESSIX_AAX_SLOT(IPropertyMapTable, addProperty, 4);
TESSIX_AAX_SLOT(IPropertyMapTable, addProperty64, 9);
TESSIX_AAX_SLOT(IControllerTable, getSampleRate, 4);
TESSIX_AAX_SLOT(IControllerTable, getInputStemFormat, 5);
TESSIX_AAX_SLOT(IControllerTable, getOutputStemFormat, 6);
TESSIX_AAX_SLOT(IControllerTable, setSignalLatency, 10);
TESSIX_AAX_SLOT(IControllerTable, sendNotification, 20);
TESSIX_AAX_SLOT(ITransportTable, getCurrentTempo, 3);
TESSIX_AAX_SLOT(ITransportTable, isTransportPlaying, 5);
TESSIX_AAX_SLOT(ITransportTable, getCurrentNativeSampleLocation, 8);
TESSIX_AAX_SLOT(IAutomationDelegateTable, registerParameter, 3);
TESSIX_AAX_SLOT(IAutomationDelegateTable, postSetValueRequest, 5);
TESSIX_AAX_SLOT(IAutomationDelegateTable, postTouchRequest, 7);
TESSIX_AAX_SLOT(IAutomationDelegateTable, postReleaseRequest, 8);
TESSIX_AAX_SLOT(IViewContainerTable, getPtr, 4);
TESSIX_AAX_SLOT(IViewContainerTable, setViewSize, 6);
// These six checks are spread over the macro's slots, with 49 as its last. Together with the count
// check, any member inserted into or dropped from the macro moves at least one of them.
TESSIX_AAX_SLOT(IEffectParametersTable, getParameterValueFromString, 20);
TESSIX_AAX_SLOT(IEffectParametersTable, resetFieldData, 32);
TESSIX_AAX_SLOT(IEffectParametersTable, getChunk, 36);
TESSIX_AAX_SLOT(IEffectParametersTable, getNumberOfChanges, 39);
TESSIX_AAX_SLOT(IEffectParametersTable, renderAudioHybrid, 45);
TESSIX_AAX_SLOT(IEffectParametersTable, getCurveDataDisplayRange, 49);
// The binding's two slots come directly after the 50 effect-parameter slots.
TESSIX_AAX_SLOT(IACFAAXClientTable, client, 50);
TESSIX_AAX_SLOT(IACFAAXClientTable, setViewContainer, 51);
TESSIX_AAX_SLOT(IEffectGUITable, setViewContainer, 6);
TESSIX_AAX_SLOT(IEffectGUITable, setControlHighlightInfo, 12);
TESSIX_AAX_SLOT(IStringTable, get, 3);
TESSIX_AAX_SLOT(IStringTable, set, 4);
TESSIX_AAX_SLOT(IMIDINodeTable, postMIDIPacket, 2);
#undef TESSIX_AAX_SLOT

/// A four-character code from text: the first character in the most significant byte.
constexpr uint32_t fourCC(const char (&code)[5]) noexcept
{
    // Each char is cast to uint8_t first, so a byte of 0x80 or above is not sign-extended into the
    // higher bytes. The terminator code[4] is never read. For example, "Tess" gives 0x54657373.
    return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
           (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3]));
}

/// The state chunk's identifier.
inline constexpr uint32_t kChunkIDTess = fourCC("Tess");

} // namespace tessix::aax
