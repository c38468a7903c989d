// The class factory: interface queries and reference counts, class information in its three
// forms, instance creation and its failure paths, table growth, and the bounded text copies.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tessix/core/heap.h"
#include "tessix/vst3/vst3factory.h"
#include "tests/tessix/vst3/vst3_fakes.h"

namespace
{

using namespace tessix::vst3;

// Count of Probe objects alive. Each createInstance case checks that it is back at zero, so an
// object that the factory fails to release shows up as a leak.
int gLiveObjects = 0;

/// A created object that answers only IBStream (and FUnknown) and counts itself.
class Probe final : public FUnknown
{
public:
    Probe() { ++gLiveObjects; }
    // Answers IBStream and FUnknown by adding a reference. Any other id gets a null pointer and
    // kNoInterface without touching the count, which is the refused-query path that createInstance
    // must clean up after.
    tresult TESSIX_VST3_API queryInterface(const TUID iid, void** obj) override
    {
        if (uidEquals(iid, kIBStreamIID.bytes) || uidEquals(iid, kFUnknownIID.bytes))
        {
            addRef();
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32_t TESSIX_VST3_API addRef() override { return uint32_t(++refs); }
    // Decrements gLiveObjects and deletes itself when the count reaches zero, then returns the
    // count after the decrement.
    uint32_t TESSIX_VST3_API release() override
    {
        int count = --refs;
        if (count == 0)
        {
            --gLiveObjects;
            delete this;
        }
        return uint32_t(count);
    }
    // Starts at 1 for the creator's reference. The createInstance test expects the factory to give
    // this reference up whether its query succeeds or fails.
    int refs = 1;
};

// Creator registered with classes; its void* argument is ignored.
FUnknown* createProbe(void*)
{
    return new Probe;
}

// Creator that yields no object, for the createInstance path where nothing comes back.
FUnknown* createNothing(void*)
{
    return nullptr;
}

// Zeroes the whole record before filling it, so padding and the unused tails of the text fields
// are zero and a byte-for-byte memcmp of a returned copy can match. The first cid byte alone tells
// the classes apart, since the other fifteen stay zero.
PClassInfo2 classInfo(uint8_t firstCidByte, const char* name)
{
    PClassInfo2 info;
    memset(&info, 0, sizeof info);
    info.cid[0] = firstCidByte;
    info.cardinality = kManyInstances;
    copyBounded(info.category, sizeof info.category, "Audio Module Class");
    copyBounded(info.name, sizeof info.name, name);
    info.classFlags = 2;
    copyBounded(info.subCategories, sizeof info.subCategories, "Fx|Pitch Shift");
    copyBounded(info.vendor, sizeof info.vendor, "Vendor");
    copyBounded(info.version, sizeof info.version, "2.7.0");
    copyBounded(info.sdkVersion, sizeof info.sdkVersion, "VST 3.6.11");
    return info;
}

/// A factory with one reference, released at the end of the test.
struct FactoryHolder
{
    // Raw pointer from tessix::mallocNew holding the one reference. The destructor expects release
    // to return 0, so any test that leaves an extra reference behind fails there.
    CPluginFactory* factory;
    FactoryHolder()
    {
        PFactoryInfo info;
        memset(&info, 0, sizeof info);
        copyBounded(info.vendor, sizeof info.vendor, "Vendor");
        info.flags = kFactoryFlagUnicode;
        factory = tessix::mallocNew<CPluginFactory>(info);
    }
    ~FactoryHolder() { EXPECT_EQ(factory->release(), 0u); }
    CPluginFactory* operator->() { return factory; }
};

// Builds a std::u16string from a UTF-16 field, stopping at the first zero or after n units, so an
// unterminated field is read no further than its size.
std::u16string wide(const char16* text, size_t n)
{
    std::u16string s;
    for (size_t i = 0; i < n && text[i] != 0; ++i)
        s.push_back(text[i]);
    return s;
}

// Each factory interface id must yield the same pointer, the IPluginFactory3 face, and add exactly
// one reference, which the loop releases. Each other id must write null and leave the count
// unchanged.
TEST(Factory, QueriesGiveTheOneFaceForTheFactoryIIDsOnly)
{
    FactoryHolder f;
    struct Case
    {
        const Uid* iid;
        tresult result;
    };
    const Case cases[] = {
        {&kFUnknownIID, kResultOk},        {&kIPluginFactoryIID, kResultOk},
        {&kIPluginFactory2IID, kResultOk}, {&kIPluginFactory3IID, kResultOk},
        {&kIPluginBaseIID, kNoInterface},  {&kIComponentIID, kNoInterface},
    };
    for (const Case& c : cases)
    {
        // Non-null sentinel, so a refusal that forgets to write null is caught.
        void* out = reinterpret_cast<void*>(1);
        int before = f->referenceCount();
        EXPECT_EQ(f->queryInterface(c.iid->bytes, &out), c.result);
        if (c.result == kResultOk)
        {
            EXPECT_EQ(out, static_cast<IPluginFactory3*>(f.factory));
            EXPECT_EQ(f->referenceCount(), before + 1);
            f->release();
        }
        else
        {
            EXPECT_EQ(out, nullptr);
            EXPECT_EQ(f->referenceCount(), before);
        }
    }
    // A null out pointer is refused before any id is looked at.
    EXPECT_EQ(f->queryInterface(kFUnknownIID.bytes, nullptr), kInvalidArgument);
}

TEST(Factory, ClassInfoIndicesAndNullRecordsAreChecked)
{
    FactoryHolder f;
    PClassInfo2 info = classInfo(1, "One");
    ASSERT_TRUE(f->registerClass(&info, createProbe, nullptr));
    EXPECT_EQ(f->countClasses(), 1);

    PClassInfo2 out2;
    PClassInfo out1;
    PClassInfoW outW;
    // With one class registered, index 1 is one past the end; the negative value and both 32-bit
    // extremes must also be rejected by all three forms.
    for (int32_t index : {-1, 1, INT32_MIN, INT32_MAX})
    {
        EXPECT_EQ(f->getClassInfo(index, &out1), kInvalidArgument) << index;
        EXPECT_EQ(f->getClassInfo2(index, &out2), kInvalidArgument) << index;
        EXPECT_EQ(f->getClassInfoUnicode(index, &outW), kInvalidArgument) << index;
    }
    EXPECT_EQ(f->getClassInfo(0, nullptr), kInvalidArgument);
    EXPECT_EQ(f->getClassInfo2(0, nullptr), kInvalidArgument);
    EXPECT_EQ(f->getClassInfoUnicode(0, nullptr), kInvalidArgument);

    ASSERT_EQ(f->getClassInfo2(0, &out2), kResultOk);
    // Whole-record equality works because classInfo zeroed every byte it did not set.
    EXPECT_EQ(memcmp(&out2, &info, sizeof info), 0);
    ASSERT_EQ(f->getClassInfo(0, &out1), kResultOk);
    EXPECT_EQ(memcmp(out1.cid, info.cid, 16), 0);
    EXPECT_STREQ(out1.name, "One");
    EXPECT_STREQ(out1.category, "Audio Module Class");
    ASSERT_EQ(f->getClassInfoUnicode(0, &outW), kResultOk);
    EXPECT_EQ(wide(outW.name, 64), u"One");
    EXPECT_EQ(wide(outW.sdkVersion, 64), u"VST 3.6.11");
    // In PClassInfoW the subCategories field stays narrow char, so it is compared as a C string.
    EXPECT_STREQ(outW.subCategories, "Fx|Pitch Shift");
    EXPECT_EQ(outW.classFlags, 2u);
    EXPECT_EQ(outW.cardinality, kManyInstances);

    PFactoryInfo factoryInfo;
    EXPECT_EQ(f->getFactoryInfo(&factoryInfo), kResultOk);
    EXPECT_STREQ(factoryInfo.vendor, "Vendor");
    EXPECT_EQ(factoryInfo.flags, 16);
    // Unlike the class info getters, getFactoryInfo reports success even for a null record.
    EXPECT_EQ(f->getFactoryInfo(nullptr), kResultOk);
    EXPECT_EQ(f->setHostContext(nullptr), kNotImplemented);
}

// A class registered only in the wide form cannot be given in the narrow ones. Those return
// kResultFalse and zero every byte of the output, which the 0xAB prefill exposes. The wide form
// returns the registered record unchanged.
TEST(Factory, AUnicodeOnlyClassAnswersZerosInTheShortForms)
{
    FactoryHolder f;
    PClassInfoW info = classInfoWFromAscii(classInfo(7, "Wide"));
    ASSERT_TRUE(f->registerClass(&info, createProbe, nullptr));
    PClassInfo out1;
    PClassInfo2 out2;
    memset(&out1, 0xAB, sizeof out1);
    memset(&out2, 0xAB, sizeof out2);
    EXPECT_EQ(f->getClassInfo(0, &out1), kResultFalse);
    EXPECT_EQ(f->getClassInfo2(0, &out2), kResultFalse);
    const uint8_t* b1 = reinterpret_cast<const uint8_t*>(&out1);
    const uint8_t* b2 = reinterpret_cast<const uint8_t*>(&out2);
    for (size_t i = 0; i < sizeof out1; ++i)
        ASSERT_EQ(b1[i], 0) << i;
    for (size_t i = 0; i < sizeof out2; ++i)
        ASSERT_EQ(b2[i], 0) << i;
    PClassInfoW outW;
    EXPECT_EQ(f->getClassInfoUnicode(0, &outW), kResultOk);
    EXPECT_EQ(memcmp(&outW, &info, sizeof info), 0);
}

// Registering from a short PClassInfo leaves the extra PClassInfo2 fields zero or empty. A null
// record or a null creator is rejected without adding to the table.
TEST(Factory, AShortRecordRegistersWithEmptyFurtherFields)
{
    FactoryHolder f;
    PClassInfo info;
    memset(&info, 0, sizeof info);
    info.cid[3] = 9;
    info.cardinality = 1;
    copyBounded(info.category, sizeof info.category, "Audio Module Class");
    copyBounded(info.name, sizeof info.name, "Short");
    ASSERT_TRUE(f->registerClass(&info, createProbe, nullptr));
    PClassInfo2 out;
    ASSERT_EQ(f->getClassInfo2(0, &out), kResultOk);
    EXPECT_STREQ(out.name, "Short");
    EXPECT_EQ(out.classFlags, 0u);
    EXPECT_STREQ(out.subCategories, "");
    EXPECT_STREQ(out.sdkVersion, "");
    EXPECT_FALSE(f->registerClass(static_cast<const PClassInfo*>(nullptr), createProbe, nullptr));
    EXPECT_FALSE(f->registerClass(&info, nullptr, nullptr));
    EXPECT_EQ(f->countClasses(), 1);
}

TEST(Factory, CreateInstanceAnswersTheQueryOrNullAndNeverLeaksTheObject)
{
    FactoryHolder f;
    PClassInfo2 a = classInfo(1, "A");
    PClassInfo2 b = classInfo(2, "B");
    PClassInfo2 nothing = classInfo(3, "Nothing");
    ASSERT_TRUE(f->registerClass(&a, createProbe, nullptr));
    ASSERT_TRUE(f->registerClass(&b, createProbe, nullptr));
    ASSERT_TRUE(f->registerClass(&nothing, createNothing, nullptr));
    // Only the first byte is 0x55 and the rest are zero, so it matches none of the registered
    // cids, whose first bytes are 1, 2 and 3.
    uint8_t unknown[16] = {0x55};

    struct Case
    {
        const uint8_t* cid;
        const Uid* iid;
        tresult result;
    };
    // The success cases leave one reference held by the query. The three kNoInterface cases cover
    // a refused query, an unknown cid and a creator returning null, and each must leave out null
    // and no Probe alive.
    const Case cases[] = {
        {a.cid, &kIBStreamIID, kResultOk},      {b.cid, &kFUnknownIID, kResultOk},
        {a.cid, &kIComponentIID, kNoInterface}, // created, refused the query, destroyed
        {unknown, &kIBStreamIID, kNoInterface}, {nothing.cid, &kIBStreamIID, kNoInterface},
    };
    for (const Case& c : cases)
    {
        void* out = reinterpret_cast<void*>(1);
        // Raw 16-byte cid and iid are passed through FIDString, the char-pointer type the
        // interface takes.
        tresult r = f->createInstance(reinterpret_cast<FIDString>(c.cid),
                                      reinterpret_cast<FIDString>(c.iid->bytes), &out);
        EXPECT_EQ(r, c.result);
        if (r == kResultOk)
        {
            ASSERT_NE(out, nullptr);
            auto* probe = static_cast<Probe*>(static_cast<FUnknown*>(out));
            EXPECT_EQ(probe->refs, 1); // the creator's reference is gone, the query's stays
            probe->release();
        }
        else
        {
            EXPECT_EQ(out, nullptr);
        }
        EXPECT_EQ(gLiveObjects, 0);
    }
    void* out = reinterpret_cast<void*>(1);
    // A null cid is treated as an unknown class, still nulling out, while a null iid with a null
    // out pointer is an invalid argument.
    EXPECT_EQ(f->createInstance(nullptr, reinterpret_cast<FIDString>(kFUnknownIID.bytes), &out),
              kNoInterface);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(f->createInstance(reinterpret_cast<FIDString>(a.cid), nullptr, nullptr),
              kInvalidArgument);
}

// The table starts with room for 10 and grows by ten when full: registration i = 10 (the eleventh)
// raises capacity to 20 and i = 20 to 30. Reading index 20 back with cid byte 20 shows growth kept
// the records in order.
TEST(Factory, TheEleventhRegistrationGrowsTheTableByTen)
{
    FactoryHolder f;
    for (int i = 0; i < 21; ++i)
    {
        PClassInfo2 info = classInfo(uint8_t(i), "C");
        ASSERT_TRUE(f->registerClass(&info, createProbe, nullptr));
        int expected = i < 10 ? 10 : (i < 20 ? 20 : 30);
        EXPECT_EQ(f->capacity(), expected) << i;
    }
    PClassInfo2 out;
    ASSERT_EQ(f->getClassInfo2(20, &out), kResultOk);
    EXPECT_EQ(out.cid[0], 20);
}

// classInfoWFromAscii must copy a name or subCategories that fills its whole array with no
// terminator, without reading past it. A byte above 127 widens to the same unsigned value, 0xE9 to
// U+00E9, rather than being sign-extended. "2.7.0" has five characters, so version[4] is '0' and
// version[5] the terminator.
TEST(ClassInfoConversion, ANameFillingItsArrayIsWidenedWithoutTerminator)
{
    PClassInfo2 info = classInfo(1, "");
    memset(info.name, 'n', sizeof info.name);                   // 64 characters, no terminator
    memset(info.subCategories, 's', sizeof info.subCategories); // 128, no terminator
    copyBounded(info.vendor, sizeof info.vendor, "\xE9");       // a byte above 127
    PClassInfoW w = classInfoWFromAscii(info);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(w.name[i], u'n') << i;
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ(w.subCategories[i], 's') << i;
    EXPECT_EQ(w.vendor[0], char16(0xE9));
    EXPECT_EQ(w.vendor[1], 0);
    EXPECT_EQ(w.version[5], 0);
    EXPECT_EQ(w.version[4], u'0');
}

// copyBounded writes into the first 8 bytes of a 10-byte buffer. Shorter text is followed by zeros
// up to byte 8, and 7 characters still fit a terminator. Eight or more fill all 8 bytes with none,
// and null text acts as empty. Bytes 8 and 9 must keep their 'X'.
TEST(BoundedCopy, FillsZerosAfterTheTextAndNeverWritesPastTheField)
{
    struct Case
    {
        const char* text;
        const char* expected; // the field's bytes up to the terminator, if any
        bool terminated;
    };
    const Case cases[] = {
        {"abc", "abc", true},
        {"", "", true},
        {nullptr, "", true},
        {"abcdefg", "abcdefg", true},
        {"abcdefgh", "abcdefgh", false},
        {"abcdefghij", "abcdefgh", false},
    };
    for (const Case& c : cases)
    {
        char buffer[10];
        memset(buffer, 'X', sizeof buffer);
        copyBounded(buffer, 8, c.text);
        // strnlen is capped at 8, so an unterminated field is read only up to its end.
        EXPECT_EQ(std::string(buffer, strnlen(buffer, 8)), c.expected);
        if (c.terminated)
        {
            for (size_t i = strlen(c.expected); i < 8; ++i)
                EXPECT_EQ(buffer[i], '\0');
        }
        EXPECT_EQ(buffer[8], 'X');
        EXPECT_EQ(buffer[9], 'X');
    }
}

// toString128 keeps at most 127 characters of 300 and always writes a zero at index 127. Shorter
// text is terminated right after it, index 3 for "Yes".
TEST(BoundedCopy, String128IsAlwaysTerminated)
{
    std::string longText(300, 'q');
    String128 out;
    toString128(out, longText.c_str());
    for (int i = 0; i < 127; ++i)
        ASSERT_EQ(out[i], u'q');
    EXPECT_EQ(out[127], 0);
    toString128(out, "Yes");
    EXPECT_EQ(vst3test::narrow(out), "Yes");
    EXPECT_EQ(out[3], 0);
    EXPECT_EQ(out[127], 0);
}

// With kComCompatible, the first eight bytes are regrouped as 4, 2 and 2 bytes each in reverse
// order, while the last eight bytes are the same on both layouts. uidEquals with a null id is
// false. kNoInterface also takes a different value on each layout.
TEST(Identifiers, FollowThePlatformByteOrder)
{
    // IComponent: E831FF31 F2D54301 928EBBEE 25697802.
    const uint8_t linuxBytes[16] = {0xE8, 0x31, 0xFF, 0x31, 0xF2, 0xD5, 0x43, 0x01,
                                    0x92, 0x8E, 0xBB, 0xEE, 0x25, 0x69, 0x78, 0x02};
    const uint8_t windowsBytes[16] = {0x31, 0xFF, 0x31, 0xE8, 0xD5, 0xF2, 0x01, 0x43,
                                      0x92, 0x8E, 0xBB, 0xEE, 0x25, 0x69, 0x78, 0x02};
    const uint8_t* expected = kComCompatible ? windowsBytes : linuxBytes;
    EXPECT_EQ(memcmp(kIComponentIID.bytes, expected, 16), 0);
    EXPECT_EQ(kFUnknownIID.bytes[8], 0xC0);
    EXPECT_EQ(kFUnknownIID.bytes[15], 0x46);
    EXPECT_TRUE(uidEquals(kIComponentIID.bytes, expected));
    EXPECT_FALSE(uidEquals(kIComponentIID.bytes, kIEditControllerIID.bytes));
    EXPECT_FALSE(uidEquals(nullptr, expected));
    EXPECT_EQ(kNoInterface, kComCompatible ? tresult(0x80004002u) : -1);
}

} // namespace
