#pragma once
/// The reference-counted object model shared by every object the AAX binding hands to a host.
///
/// A host holds faces: the address of a table pointer stored inside our object. Every face is
/// a `Face<Interface, Owner>`: the interface record (its table pointer, which is all the host
/// sees) followed by the owning object, so a slot function finds its object from the face it
/// is called on. Slots 0-2 of every face go to the object's `queryInterface`, `addRef` and
/// `release`, which go through the outer unknown: the object's own inner unknown, since the
/// binding never aggregates. One reference count serves all faces of an object.

#include <atomic>
#include <cstdint>

#include "tessix/aax/aaxapi.h"

namespace tessix::aax
{

/// A host-visible face of `Owner`: the interface record first, so the interface pointer the
/// host holds is the face's address.
template <class Interface, class Owner> struct Face
{
    Interface iface;
    Owner* owner;

    /// The face's owner, recovered from the interface pointer the host called. [any-thread]
    static Owner* from(const Interface* self) noexcept
    {
        return reinterpret_cast<const Face*>(self)->owner;
    }
};

class CACFUnknown;

/// The inner unknown of a `CACFUnknown`: its face answers with the owner's internal query,
/// add-reference and release.
struct PrivateUnknown
{
    Face<IACFUnknown, CACFUnknown> face;
};

/// The base of every host-visible object. Starts with no reference; the first query (or the
/// host's add-reference on a face that a create callback returned) takes the first one, and
/// the last release destroys the object.
class CACFUnknown
{
public:
    CACFUnknown() noexcept;
    virtual ~CACFUnknown();
    CACFUnknown(const CACFUnknown&) = delete;
    CACFUnknown& operator=(const CACFUnknown&) = delete;

    /// Called once, right before the object is destroyed by its last release. [any-thread]
    virtual void finalRelease() noexcept {}
    /// Destroys and frees the object. [any-thread]
    virtual void deleteThis() noexcept;
    /// Answers the unknown identifier with the inner unknown's face; anything else with
    /// `kAcfNoInterface` and a null `out`. A null `out` gives `kAcfPointer`. Derived objects
    /// answer their own faces first. [any-thread]
    virtual Result internalQueryInterface(const Uid* iid, void** out) noexcept;
    /// Adds one reference; the new count. [any-thread]
    uint32_t internalAddRef() noexcept;
    /// Drops one reference, destroying the object on the last one; the new count. [any-thread]
    uint32_t internalRelease() noexcept;

    /// Through the outer unknown (the inner one: the binding never aggregates). [any-thread]
    Result queryInterface(const Uid* iid, void** out) noexcept;
    uint32_t addRef() noexcept;
    uint32_t release() noexcept;

    /// The inner unknown's face.
    IACFUnknown* unknown() noexcept { return &innerUnknown_->face.iface; }
    /// The current reference count. [any-thread]
    int32_t refCount() const noexcept { return refCount_.load(); }

    /// Objects of this kind alive in the process: what `ACFCanUnloadNow` reports. [any-thread]
    static int32_t liveObjects() noexcept;

    /// Face slots 0-2 for any face type: they recover the owner and call its members.
    template <class Interface, class Owner>
    static Result TESSIX_AAX_API faceQueryInterface(Interface* self, const Uid* iid,
                                                    void** out) noexcept
    {
        return Face<Interface, Owner>::from(self)->queryInterface(iid, out);
    }
    template <class Interface, class Owner>
    static uint32_t TESSIX_AAX_API faceAddRef(Interface* self) noexcept
    {
        return Face<Interface, Owner>::from(self)->addRef();
    }
    template <class Interface, class Owner>
    static uint32_t TESSIX_AAX_API faceRelease(Interface* self) noexcept
    {
        return Face<Interface, Owner>::from(self)->release();
    }

protected:
    /// Stores `face` with one added reference in `out`; returns success. [any-thread]
    Result answer(void* face, void** out) noexcept;

private:
    std::atomic<int32_t> refCount_{0};
    IACFUnknown* outerUnknown_ = nullptr;
    PrivateUnknown* innerUnknown_ = nullptr;
};

} // namespace tessix::aax
