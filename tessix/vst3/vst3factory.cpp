/*
 * Implements the plug-in factory object and the bounded text copies that fill fixed-size host
 * records. Each registerClass overload builds a ClassEntry that holds an extended 8-bit record and
 * a Unicode record, then appends it to a table grown with realloc; the short-record overload first
 * fills an extended record and forwards to that overload. The getters read entries by index.
 * createInstance scans for the first entry whose Unicode cid matches, calls its creation function
 * and queries the new object. An atomic reference count decides lifetime, and the destructor
 * clears gPluginFactory when it points here.
 */
#include "tessix/vst3/vst3factory.h"

#include <cstdlib>
#include <cstring>

#include "tessix/core/heap.h"

namespace tessix::vst3
{

IPluginFactory* gPluginFactory = nullptr;

// Compares exactly 16 bytes; a null on either side is never equal, so a null iid or cid matches
// nothing.
bool uidEquals(const void* a, const void* b) noexcept
{
    return a != nullptr && b != nullptr && memcmp(a, b, 16) == 0;
}

void copyBounded(char* field, size_t size, const char* text) noexcept
{
    // With size 4, "abcdef" writes a b c d and no terminator, while "ab" writes a b 0 0.
    size_t i = 0;
    for (; text != nullptr && i < size && text[i] != '\0'; ++i)
        field[i] = text[i];
    for (; i < size; ++i)
        field[i] = '\0';
}

void widenBounded(char16* field, size_t size, const char* text) noexcept
{
    size_t i = 0;
    // Going through uint8_t keeps bytes 128 to 255 as units 128 to 255, so a negative char is not
    // sign-extended.
    for (; text != nullptr && i < size && text[i] != '\0'; ++i)
        field[i] = static_cast<char16>(static_cast<uint8_t>(text[i]));
    for (; i < size; ++i)
        field[i] = 0;
}

void toString128(String128 out, const char* text) noexcept
{
    // One unit stays for the terminator: a host reads these texts up to their zero.
    widenBounded(out, 127, text);
    out[127] = 0;
}

namespace
{

/// Copies an 8-bit field that may lack its terminator into a field of the same size.
template <size_t N> void copyField(char (&out)[N], const char (&in)[N]) noexcept
{
    size_t i = 0;
    // The loop is bounded by N rather than by a terminator, so a source field filled to its end is
    // copied whole without reading past it.
    for (; i < N && in[i] != '\0'; ++i)
        out[i] = in[i];
    for (; i < N; ++i)
        out[i] = '\0';
}

/// Widens an 8-bit field that may lack its terminator.
template <size_t N> void widenField(char16 (&out)[N], const char (&in)[N]) noexcept
{
    size_t i = 0;
    for (; i < N && in[i] != '\0'; ++i)
        out[i] = static_cast<char16>(static_cast<uint8_t>(in[i]));
    for (; i < N; ++i)
        out[i] = 0;
}

} // namespace

PClassInfoW classInfoWFromAscii(const PClassInfo2& info) noexcept
{
    PClassInfoW w;
    memcpy(w.cid, info.cid, sizeof w.cid);
    w.cardinality = info.cardinality;
    copyField(w.category, info.category);
    widenField(w.name, info.name);
    w.classFlags = info.classFlags;
    copyField(w.subCategories, info.subCategories);
    widenField(w.vendor, info.vendor);
    widenField(w.version, info.version);
    widenField(w.sdkVersion, info.sdkVersion);
    return w;
}

CPluginFactory::CPluginFactory(const PFactoryInfo& info) noexcept
    : factoryInfo_(info)
{
}

CPluginFactory::~CPluginFactory()
{
    // Compared as IPluginFactory pointers, so a factory other than the published one leaves the
    // global alone.
    if (gPluginFactory == static_cast<IPluginFactory*>(this))
        gPluginFactory = nullptr;
    // Entries hold only plain records, pointers and a flag, so freeing the block with no per-entry
    // destruction is enough.
    free(classes_);
}

bool CPluginFactory::growClasses() noexcept
{
    // Guards the addition: with kGrowBy 10 the capacity goes 0, 10, 20, and so on, and growing
    // stops once it would pass INT32_MAX.
    if (capacity_ > INT32_MAX - kGrowBy)
        return false;
    int32_t newCapacity = capacity_ + kGrowBy;
    // On failure realloc leaves the old block in place, so the table and its count stay valid and
    // only this registration fails.
    void* grown = realloc(classes_, sizeof(ClassEntry) * static_cast<size_t>(newCapacity));
    if (grown == nullptr)
        return false;
    classes_ = static_cast<ClassEntry*>(grown);
    capacity_ = newCapacity;
    return true;
}

bool CPluginFactory::appendEntry(const ClassEntry& entry) noexcept
{
    if (count_ == capacity_ && !growClasses())
        return false;
    classes_[count_++] = entry;
    return true;
}

bool CPluginFactory::registerClass(const PClassInfo* info, CreateFunction create,
                                   void* context) noexcept
{
    if (info == nullptr || create == nullptr)
        return false;
    PClassInfo2 wide;
    // The extended fields that the short record lacks stay zero: flags, sub-categories, vendor and
    // versions.
    memset(&wide, 0, sizeof wide);
    memcpy(wide.cid, info->cid, sizeof wide.cid);
    wide.cardinality = info->cardinality;
    memcpy(wide.category, info->category, sizeof wide.category);
    memcpy(wide.name, info->name, sizeof wide.name);
    return registerClass(&wide, create, context);
}

bool CPluginFactory::registerClass(const PClassInfo2* info, CreateFunction create,
                                   void* context) noexcept
{
    if (info == nullptr || create == nullptr)
        return false;
    ClassEntry entry;
    entry.info2 = *info;
    entry.infoW = classInfoWFromAscii(*info);
    entry.create = create;
    entry.context = context;
    entry.unicodeOnly = false;
    return appendEntry(entry);
}

bool CPluginFactory::registerClass(const PClassInfoW* info, CreateFunction create,
                                   void* context) noexcept
{
    if (info == nullptr || create == nullptr)
        return false;
    ClassEntry entry;
    // Zeroed so the entry holds no stale bytes; createInstance still finds the class because it
    // matches on infoW.cid.
    memset(&entry.info2, 0, sizeof entry.info2);
    entry.infoW = *info;
    entry.create = create;
    entry.context = context;
    entry.unicodeOnly = true;
    return appendEntry(entry);
}

tresult TESSIX_VST3_API CPluginFactory::queryInterface(const TUID iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    // All four interfaces answer the same IPluginFactory3 pointer, and a reference is added for
    // the caller before the pointer is stored.
    if (uidEquals(iid, kFUnknownIID.bytes) || uidEquals(iid, kIPluginFactoryIID.bytes) ||
        uidEquals(iid, kIPluginFactory2IID.bytes) || uidEquals(iid, kIPluginFactory3IID.bytes))
    {
        addRef();
        *obj = static_cast<IPluginFactory3*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

uint32_t TESSIX_VST3_API CPluginFactory::addRef()
{
    return static_cast<uint32_t>(refCount_.fetch_add(1, std::memory_order_relaxed) + 1);
}

uint32_t TESSIX_VST3_API CPluginFactory::release()
{
    // The release that brings the count to zero destroys the object in place and frees its
    // storage; acq_rel makes earlier writes from other releasing threads visible to it.
    int32_t count = refCount_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (count == 0)
    {
        this->~CPluginFactory();
        free(this);
    }
    return static_cast<uint32_t>(count);
}

tresult TESSIX_VST3_API CPluginFactory::getFactoryInfo(PFactoryInfo* info)
{
    if (info != nullptr)
        *info = factoryInfo_;
    return kResultOk;
}

int32_t TESSIX_VST3_API CPluginFactory::countClasses()
{
    return count_;
}

tresult TESSIX_VST3_API CPluginFactory::getClassInfo(int32_t index, PClassInfo* info)
{
    if (info == nullptr || !validIndex(index))
        return kInvalidArgument;
    const ClassEntry& entry = classes_[index];
    if (entry.unicodeOnly)
    {
        memset(info, 0, sizeof *info);
        return kResultFalse;
    }
    memcpy(info->cid, entry.info2.cid, sizeof info->cid);
    info->cardinality = entry.info2.cardinality;
    memcpy(info->category, entry.info2.category, sizeof info->category);
    memcpy(info->name, entry.info2.name, sizeof info->name);
    return kResultOk;
}

tresult TESSIX_VST3_API CPluginFactory::createInstance(FIDString cid, FIDString iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    *obj = nullptr;
    if (cid == nullptr || iid == nullptr)
        return kNoInterface;
    for (int32_t i = 0; i < count_; ++i)
    {
        const ClassEntry& entry = classes_[i];
        // Matches on the Unicode record's cid, which every registerClass overload fills.
        if (!uidEquals(cid, entry.infoW.cid))
            continue;
        // Only the first matching class is tried.
        FUnknown* object = entry.create(entry.context);
        if (object == nullptr)
            return kNoInterface;
        tresult result = object->queryInterface(reinterpret_cast<const uint8_t*>(iid), obj);
        // The creation reference is dropped after the query. On success the object lives on
        // through the reference the query added for obj; on failure nothing keeps it.
        object->release();
        // Success also needs a non-null pointer: a kResultOk that stores null is turned into
        // kNoInterface.
        if (result == kResultOk && *obj != nullptr)
            return kResultOk;
        *obj = nullptr;
        return kNoInterface;
    }
    return kNoInterface;
}

tresult TESSIX_VST3_API CPluginFactory::getClassInfo2(int32_t index, PClassInfo2* info)
{
    if (info == nullptr || !validIndex(index))
        return kInvalidArgument;
    const ClassEntry& entry = classes_[index];
    if (entry.unicodeOnly)
    {
        memset(info, 0, sizeof *info);
        return kResultFalse;
    }
    *info = entry.info2;
    return kResultOk;
}

tresult TESSIX_VST3_API CPluginFactory::getClassInfoUnicode(int32_t index, PClassInfoW* info)
{
    if (info == nullptr || !validIndex(index))
        return kInvalidArgument;
    *info = classes_[index].infoW;
    return kResultOk;
}

tresult TESSIX_VST3_API CPluginFactory::setHostContext(FUnknown*)
{
    return kNotImplemented;
}

} // namespace tessix::vst3
