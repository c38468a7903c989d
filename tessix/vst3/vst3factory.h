#pragma once
/// `CPluginFactory`: the plug-in factory a VST3 host reaches first. It holds the vendor's
/// factory information and a table of registered classes, answers the class information in
/// its three forms (8-bit, extended 8-bit and Unicode) and creates instances through the
/// creation function registered with each class. Also the bounded text copies that fill the
/// fixed-size text fields of host records.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "tessix/vst3/vst3api.h"

namespace tessix::vst3
{

/// Copies `text` (null counts as empty) into `field` of `size` bytes: characters until the
/// text ends or the field is full, then zeros. A text of `size` characters or more fills the
/// field with no terminator. [any-thread]
void copyBounded(char* field, size_t size, const char* text) noexcept;

/// Like `copyBounded`, widening each byte (0 to 255) to one UTF-16 unit. [any-thread]
void widenBounded(char16* field, size_t size, const char* text) noexcept;

/// Writes `text` into a String128 (null counts as empty), each byte widened to one unit: at
/// most 127 characters, always terminated, the rest zero-filled. [any-thread]
void toString128(String128 out, const char* text) noexcept;

/// `PClassInfoW` converted from a `PClassInfo2`: cid, cardinality and class flags copied; the
/// 8-bit texts copied up to their first zero; name, vendor, version and SDK version widened
/// byte by byte; every field zero-filled after its text, nothing written beyond any array.
/// [any-thread]
PClassInfoW classInfoWFromAscii(const PClassInfo2& info) noexcept;

/// The creation function of a class: answers a new object with one reference, or null.
using CreateFunction = FUnknown* (*)(void* context);

/// The factory. Created with one reference (`mallocNew`), destroyed when its count reaches 0.
/// Classes are registered before it is handed out; afterwards it is only read.
class CPluginFactory final : public IPluginFactory3
{
public:
    /// Entries the class table grows by.
    static constexpr int32_t kGrowBy = 10;

    /// [main-thread]
    explicit CPluginFactory(const PFactoryInfo& info) noexcept;
    CPluginFactory(const CPluginFactory&) = delete;
    CPluginFactory& operator=(const CPluginFactory&) = delete;

    /// Registers a class described by the short record; its further fields are empty. False
    /// for a null record or function, or when the table cannot grow. [main-thread, allocates]
    bool registerClass(const PClassInfo* info, CreateFunction create, void* context) noexcept;
    /// Registers a class; its Unicode record is converted from this one. [main-thread,
    /// allocates]
    bool registerClass(const PClassInfo2* info, CreateFunction create, void* context) noexcept;
    /// Registers a class known only by its Unicode record: `getClassInfo` and `getClassInfo2`
    /// answer `kResultFalse` with zeros for it. [main-thread, allocates]
    bool registerClass(const PClassInfoW* info, CreateFunction create, void* context) noexcept;

    /// FUnknown, IPluginFactory, IPluginFactory2 and IPluginFactory3 give this face; anything
    /// else stores null and answers `kNoInterface`. [any-thread]
    tresult TESSIX_VST3_API queryInterface(const TUID iid, void** obj) override;
    uint32_t TESSIX_VST3_API addRef() override;
    /// At 0 the factory is destroyed (and `gPluginFactory` cleared if it is this one).
    uint32_t TESSIX_VST3_API release() override;
    /// Copies the factory information; `kResultOk` also for a null `info`. [main-thread]
    tresult TESSIX_VST3_API getFactoryInfo(PFactoryInfo* info) override;
    int32_t TESSIX_VST3_API countClasses() override;
    /// `kInvalidArgument` for a bad index or null record. [main-thread]
    tresult TESSIX_VST3_API getClassInfo(int32_t index, PClassInfo* info) override;
    /// Creates the first class whose cid equals `cid` and asks it for `iid`. On any failure
    /// `obj` gets null and the answer is `kNoInterface`. [main-thread]
    tresult TESSIX_VST3_API createInstance(FIDString cid, FIDString iid, void** obj) override;
    tresult TESSIX_VST3_API getClassInfo2(int32_t index, PClassInfo2* info) override;
    tresult TESSIX_VST3_API getClassInfoUnicode(int32_t index, PClassInfoW* info) override;
    /// `kNotImplemented`; the context is not kept. [main-thread]
    tresult TESSIX_VST3_API setHostContext(FUnknown* context) override;

    /// Room in the class table (tests). [any-thread]
    int32_t capacity() const noexcept { return capacity_; }
    /// The reference count (tests). [any-thread]
    int32_t referenceCount() const noexcept { return refCount_.load(); }

private:
    struct ClassEntry
    {
        PClassInfo2 info2;
        PClassInfoW infoW;
        CreateFunction create;
        void* context;
        bool unicodeOnly;
    };

    ~CPluginFactory();
    bool growClasses() noexcept;
    bool appendEntry(const ClassEntry& entry) noexcept;
    bool validIndex(int32_t index) const noexcept { return index >= 0 && index < count_; }

    std::atomic<int32_t> refCount_{1};
    PFactoryInfo factoryInfo_;
    ClassEntry* classes_ = nullptr;
    int32_t count_ = 0;
    int32_t capacity_ = 0;
};

/// The factory made by the entry point, as handed to hosts; null until the first
/// `GetPluginFactory`, and again after the factory is destroyed. [main-thread]
extern IPluginFactory* gPluginFactory;

} // namespace tessix::vst3
