/*
 * Implements the reference-counted base behind every host-visible object. The constructor
 * allocates an inner unknown whose table routes the host's three unknown slots back to the
 * object's internal query, add-reference and release. The public queryInterface, addRef and
 * release call through the outer unknown, which is that same inner face. A process-wide atomic
 * counts objects that have been constructed and not yet destroyed.
 */
#include "tessix/aax/aaxunknown.h"

#include "tessix/core/heap.h"

namespace tessix::aax
{

namespace
{

std::atomic<int32_t> gLiveObjects{0};

Result TESSIX_AAX_API innerQueryInterface(IACFUnknown* self, const Uid* iid, void** out)
{
    return Face<IACFUnknown, CACFUnknown>::from(self)->internalQueryInterface(iid, out);
}

uint32_t TESSIX_AAX_API innerAddRef(IACFUnknown* self)
{
    return Face<IACFUnknown, CACFUnknown>::from(self)->internalAddRef();
}

uint32_t TESSIX_AAX_API innerRelease(IACFUnknown* self)
{
    return Face<IACFUnknown, CACFUnknown>::from(self)->internalRelease();
}

constexpr IACFUnknownTable kInnerTable = {innerQueryInterface, innerAddRef, innerRelease};

} // namespace

bool uidEquals(const Uid* a, const Uid& b) noexcept
{
    if (a == nullptr)
        return false;
    if (a->data1 != b.data1 || a->data2 != b.data2 || a->data3 != b.data3)
        return false;
    for (int i = 0; i < 8; ++i)
        if (a->data4[i] != b.data4[i])
            return false;
    return true;
}

CACFUnknown::CACFUnknown() noexcept
{
    // The face records this, so each inner slot function can recover the object from the pointer
    // the host calls.
    innerUnknown_ = mallocNew<PrivateUnknown>(PrivateUnknown{{{&kInnerTable}, this}});
    outerUnknown_ = &innerUnknown_->face.iface;
    gLiveObjects.fetch_add(1);
}

CACFUnknown::~CACFUnknown()
{
    destroyFree(innerUnknown_);
    gLiveObjects.fetch_sub(1);
}

void CACFUnknown::deleteThis() noexcept
{
    destroyFree(this);
}

Result CACFUnknown::internalQueryInterface(const Uid* iid, void** out) noexcept
{
    if (out == nullptr)
        return kAcfPointer;
    if (uidEquals(iid, kIID_IACFUnknown))
        return answer(&innerUnknown_->face.iface, out);
    *out = nullptr;
    return kAcfNoInterface;
}

Result CACFUnknown::answer(void* face, void** out) noexcept
{
    *out = face;
    internalAddRef();
    return kAcfOk;
}

uint32_t CACFUnknown::internalAddRef() noexcept
{
    return static_cast<uint32_t>(refCount_.fetch_add(1) + 1);
}

uint32_t CACFUnknown::internalRelease() noexcept
{
    // fetch_sub yields the count before the drop. With before at 1 the count reaches 0, the object
    // is finalized and freed, and 0 is returned.
    int32_t before = refCount_.fetch_sub(1);
    if (before <= 0)
    {
        // A release the host never took a reference for: keep the object and the count.
        refCount_.fetch_add(1);
        return 0;
    }
    if (before == 1)
    {
        // finalRelease runs first, while the object is still whole; no member may be touched after
        // deleteThis.
        finalRelease();
        deleteThis();
    }
    return static_cast<uint32_t>(before - 1);
}

Result CACFUnknown::queryInterface(const Uid* iid, void** out) noexcept
{
    // The call lands in innerQueryInterface and so in the virtual internalQueryInterface, where
    // derived objects answer their own faces.
    return outerUnknown_->table->queryInterface(outerUnknown_, iid, out);
}

uint32_t CACFUnknown::addRef() noexcept
{
    return outerUnknown_->table->addRef(outerUnknown_);
}

uint32_t CACFUnknown::release() noexcept
{
    return outerUnknown_->table->release(outerUnknown_);
}

int32_t CACFUnknown::liveObjects() noexcept
{
    return gLiveObjects.load();
}

} // namespace tessix::aax
