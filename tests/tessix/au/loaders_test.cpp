// The six framework loaders against the stand-in libraries: each resolves exactly its list,
// a missing function or library fails the whole load and leaves every pointer null, and the
// CoreFoundation callback records forward to CFRetain and CFRelease.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bindings/macos/audiotoolbox.h"
#include "bindings/macos/audiounit.h"
#include "bindings/macos/cocoa.h"
#include "bindings/macos/corefoundation.h"
#include "bindings/macos/coregraphics.h"
#include "bindings/macos/coreservices.h"
#include "standin_library.h"

namespace {

using namespace tessix;
using namespace tessix::macos;

// Expands each name in a loader's function-list macro to the current value of its global pointer
// followed by a comma, so the braced lists below read the globals in list order.
#define ADDRESS_OF(name) reinterpret_cast<void*>(name),

// One framework's row. Tests read pointers() and expectedNames by the same index, so both must
// have the same order and length.
struct LoaderCase
{
    const char* label;
    // Builds a new loader on each call, so a test can hold a loaded loader and a failed one at the
    // same time.
    std::function<std::unique_ptr<SharedLibLoader>()> make;
    // Returns the loader's array of names and writes its length into the int.
    std::function<const char* const*(int&)> functionNames;
    std::function<std::vector<void*>()> pointers; // the loader's globals, in list order
    std::vector<std::string> expectedNames;       // the frameworks' functions, as documented
    const char* omitted;                          // missing from the incomplete stand-in
};

// Wraps make_unique for one loader type, so all six rows can keep it behind the same std::function
// type.
template <class Loader>
std::function<std::unique_ptr<SharedLibLoader>()> maker()
{
    return [] { return std::make_unique<Loader>(); };
}

const std::vector<LoaderCase>& loaderCases()
{
    // Built once on the first call; the parameter range and the test names below read it before
    // any test runs. kOmittedFunctions is ordered like these rows, so each row takes the entry
    // with its own index.
    static const std::vector<LoaderCase> cases = {
        {"CoreGraphics", maker<CoreGraphicsLoader>(), CoreGraphicsLoader::functionNames,
         [] { return std::vector<void*>{TESSIX_COREGRAPHICS_FUNCTIONS(ADDRESS_OF)}; },
         {"CGContextDrawImage", "CGImageCreate", "CGImageRelease", "CGDataProviderCreateWithData",
          "CGDataProviderRelease"},
         standin::kOmittedFunctions[0]},
        {"Cocoa", maker<CocoaLoader>(), CocoaLoader::functionNames,
         [] { return std::vector<void*>{TESSIX_COCOA_FUNCTIONS(ADDRESS_OF)}; },
         {"objc_registerClassPair", "class_addIvar", "class_addMethod", "objc_allocateClassPair",
          "objc_disposeClassPair", "objc_getClass", "objc_lookUpClass", "objc_msgSend",
          "objc_msgSendSuper", "objc_msgSend_stret", "object_getClassName",
          "object_getInstanceVariable", "object_setInstanceVariable", "sel_registerName",
          "class_getInstanceMethod", "method_setImplementation", "class_addProtocol",
          "objc_getProtocol", "objc_allocateProtocol", "objc_registerProtocol",
          "class_conformsToProtocol", "protocol_addMethodDescription", "NSLog",
          "NSAllocateMemoryPages", "NSDeallocateMemoryPages", "NSApplicationLoad"},
         standin::kOmittedFunctions[1]},
        {"CoreServices", maker<CoreServicesLoader>(), CoreServicesLoader::functionNames,
         [] { return std::vector<void*>{TESSIX_CORESERVICES_FUNCTIONS(ADDRESS_OF)}; },
         {"SetComponentInstanceStorage", "GetComponentInstanceStorage", "GetComponentInfo"},
         standin::kOmittedFunctions[2]},
        {"CoreFoundation", maker<CoreFoundationLoader>(), CoreFoundationLoader::functionNames,
         [] { return std::vector<void*>{TESSIX_COREFOUNDATION_FUNCTIONS(ADDRESS_OF)}; },
         {"CFRetain",
          "CFRelease",
          "CFEqual",
          "CFHash",
          "CFCopyDescription",
          "CFArrayCreate",
          "CFArrayCreateMutable",
          "CFArrayAppendValue",
          "CFAllocatorAllocate",
          "CFAllocatorDeallocate",
          "CFBundleGetMainBundle",
          "CFBundleGetBundleWithIdentifier",
          "CFBundleCopyBundleURL",
          "CFBundleCopyResourcesDirectoryURL",
          "CFURLGetFileSystemRepresentation",
          "CFStringCreateWithCString",
          "CFStringGetLength",
          "CFStringGetCString",
          "CFStringCreateCopy",
          "CFStringCompare",
          "CFStringCreateWithFormat",
          "CFDataCreate",
          "CFDataGetLength",
          "CFDataGetBytePtr",
          "CFDictionaryCreateMutable",
          "CFDictionaryGetValue",
          "CFDictionarySetValue",
          "CFNumberCreate",
          "CFNumberGetValue"},
         standin::kOmittedFunctions[3]},
        {"AudioUnit", maker<AudioUnitLoader>(), AudioUnitLoader::functionNames,
         [] { return std::vector<void*>{TESSIX_AUDIOUNIT_FUNCTIONS(ADDRESS_OF)}; },
         {"AudioUnitGetProperty", "AudioUnitRender"},
         standin::kOmittedFunctions[4]},
        {"AudioToolbox", maker<AudioToolboxLoader>(), AudioToolboxLoader::functionNames,
         [] { return std::vector<void*>{TESSIX_AUDIOTOOLBOX_FUNCTIONS(ADDRESS_OF)}; },
         {"AUEventListenerNotify"},
         standin::kOmittedFunctions[5]},
    };
    return cases;
}

// Returns the loader whatever the outcome and puts the result in ok, so a test can still read
// failure() and missingSymbol() after a failed load.
std::unique_ptr<SharedLibLoader> loadFrom(const LoaderCase& c, const char* path, bool& ok)
{
    std::unique_ptr<SharedLibLoader> loader = c.make();
    loader->setLibraryPath(path);
    ok = loader->loadSymbols();
    return loader;
}

class LoaderTest : public ::testing::TestWithParam<size_t>
{
protected:
    // GetParam() is the row index from the Range below, 0 through 5.
    const LoaderCase& loaderCase() const { return loaderCases()[GetParam()]; }

    // The complete library is opened once for the suite, apart from any loader, so exported
    // addresses can be looked up directly and compared.
    static void SetUpTestSuite() { full_ = openSharedLib(TESSIX_STANDIN_FULL); }

    // Re-reads the globals, so the check shows their state after the latest load; a failure
    // message names the function whose pointer is not null.
    static void expectAllNull(const LoaderCase& c)
    {
        std::vector<void*> pointers = c.pointers();
        for (size_t i = 0; i < pointers.size(); ++i)
            EXPECT_EQ(pointers[i], nullptr) << c.expectedNames[i];
    }

    static SharedLibHandle full_;
};

SharedLibHandle LoaderTest::full_ = nullptr;

TEST_P(LoaderTest, ResolvesItsWholeListFromTheLibrary)
{
    const LoaderCase& c = loaderCase();
    // A null handle means the complete library did not open, and every comparison below would then
    // be meaningless.
    ASSERT_NE(full_, nullptr);

    int count = 0;
    const char* const* names = c.functionNames(count);
    // The counts must match before names are compared one by one, so a missing or extra name shows
    // up first as a count mismatch.
    ASSERT_EQ(count, static_cast<int>(c.expectedNames.size()));
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(names[i], c.expectedNames[size_t(i)]);

    bool ok = false;
    std::unique_ptr<SharedLibLoader> loader = loadFrom(c, TESSIX_STANDIN_FULL, ok);
    ASSERT_TRUE(ok) << loader->failure();
    EXPECT_TRUE(loader->isLoaded());
    EXPECT_NE(loader->handle(), nullptr);
    EXPECT_EQ(loader->missingSymbol(), nullptr);
    EXPECT_STREQ(loader->failure(), "");
    std::vector<void*> pointers = c.pointers();
    ASSERT_EQ(pointers.size(), c.expectedNames.size());
    for (size_t i = 0; i < pointers.size(); ++i)
    {
        // Each global must hold exactly the address the library exports under that name, e.g. the
        // first CoreGraphics global equals the address of CGContextDrawImage.
        void* exported = findSharedLibSymbol(full_, c.expectedNames[i].c_str());
        ASSERT_NE(exported, nullptr) << c.expectedNames[i];
        EXPECT_EQ(pointers[i], exported) << c.expectedNames[i];
    }
}

TEST_P(LoaderTest, MissingFunctionFailsAndLeavesEveryPointerNull)
{
    const LoaderCase& c = loaderCase();
    bool ok = false;
    // This successful load sets the globals first, so the null check below shows that the failed
    // load cleared them and did not just leave them unset.
    std::unique_ptr<SharedLibLoader> good = loadFrom(c, TESSIX_STANDIN_FULL, ok);
    ASSERT_TRUE(ok);

    // The missing function is the last of the list: everything before it was found first.
    EXPECT_EQ(c.expectedNames.back(), c.omitted);
    // The incomplete library lacks the row's last name; the failed loader keeps no handle, reports
    // that name as missing and includes it in its failure text.
    std::unique_ptr<SharedLibLoader> bad = loadFrom(c, TESSIX_STANDIN_INCOMPLETE, ok);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(bad->isLoaded());
    EXPECT_EQ(bad->handle(), nullptr);
    ASSERT_NE(bad->missingSymbol(), nullptr);
    EXPECT_STREQ(bad->missingSymbol(), c.omitted);
    EXPECT_NE(strstr(bad->failure(), c.omitted), nullptr) << bad->failure();
    // The globals are shared by every loader of a type, so the failed load has also cleared the
    // pointers the good loader set.
    expectAllNull(c);

    // The loader that succeeded still holds its library: loading again restores the list.
    EXPECT_TRUE(good->loadSymbols());
    // Only the first pointer is checked, as a sign that the list was resolved again.
    EXPECT_NE(c.pointers().front(), nullptr);
}

TEST_P(LoaderTest, LibraryThatDoesNotOpenFailsCleanly)
{
    const LoaderCase& c = loaderCase();
    bool ok = false;
    std::unique_ptr<SharedLibLoader> good = loadFrom(c, TESSIX_STANDIN_FULL, ok);
    ASSERT_TRUE(ok);

    // A path that does not open fails before any symbol is looked up, so no missing symbol is
    // named, and the path appears in the failure text.
    std::unique_ptr<SharedLibLoader> bad = loadFrom(c, "/nonexistent/stand-in.so", ok);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(bad->isLoaded());
    EXPECT_EQ(bad->missingSymbol(), nullptr);
    EXPECT_NE(strstr(bad->failure(), "/nonexistent/stand-in.so"), nullptr) << bad->failure();
    expectAllNull(c);

    // Without a path a loader looks for the macOS libraries, which this system does not have.
    std::unique_ptr<SharedLibLoader> system = c.make();
    EXPECT_FALSE(system->loadSymbols());
    // The failure text names an absolute path right after the prefix checked here.
    EXPECT_NE(strstr(system->failure(), "cannot open library: /"), nullptr) << system->failure();
    expectAllNull(c);
}

// Makes one instance per row, named by the row's label, e.g.
// Frameworks/LoaderTest.ResolvesItsWholeListFromTheLibrary/CoreGraphics.
INSTANTIATE_TEST_SUITE_P(Frameworks, LoaderTest,
                         ::testing::Range(size_t(0), loaderCases().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             return std::string(loaderCases()[info.param].label);
                         });

TEST(CoreFoundationCallBacks, RecordsForwardToRetainAndRelease)
{
    CoreFoundationLoader loader;
    loader.setLibraryPath(TESSIX_STANDIN_FULL);
    ASSERT_TRUE(loader.loadSymbols());
    // Cleared after the load so the journal holds only the calls made through the callback records
    // below.
    standin::journal().clear();

    int value = 0;
    const void* object = &value;
    // retain hands back the object it is given; four calls through three records give two CFRetain
    // and two CFRelease entries for the same object.
    EXPECT_EQ(arrayCallBacks.retain(nullptr, object), object);
    dictionaryKeyCallBacks.retain(nullptr, object);
    dictionaryValueCallBacks.release(nullptr, object);
    arrayCallBacks.release(nullptr, object);
    EXPECT_EQ(standin::journal().cfRetained, (std::vector<const void*>{object, object}));
    EXPECT_EQ(standin::journal().cfReleased, (std::vector<const void*>{object, object}));

    // The library is opened on its own here to read the exported addresses that the records' other
    // members must equal.
    SharedLibHandle full = openSharedLib(TESSIX_STANDIN_FULL);
    auto address = [&](const char* name) { return findSharedLibSymbol(full, name); };
    EXPECT_EQ(arrayCallBacks.version, 0);
    EXPECT_EQ(reinterpret_cast<void*>(arrayCallBacks.copyDescription), address("CFCopyDescription"));
    EXPECT_EQ(reinterpret_cast<void*>(arrayCallBacks.equal), address("CFEqual"));
    EXPECT_EQ(reinterpret_cast<void*>(dictionaryKeyCallBacks.equal), address("CFEqual"));
    EXPECT_EQ(reinterpret_cast<void*>(dictionaryKeyCallBacks.hash), address("CFHash"));
    EXPECT_EQ(reinterpret_cast<void*>(dictionaryValueCallBacks.copyDescription),
              address("CFCopyDescription"));
    closeSharedLib(full);

    // A failed load clears the records, and the callbacks no longer call anything.
    CoreFoundationLoader incomplete;
    incomplete.setLibraryPath(TESSIX_STANDIN_INCOMPLETE);
    ASSERT_FALSE(incomplete.loadSymbols());
    EXPECT_EQ(arrayCallBacks.retain, nullptr);
    EXPECT_EQ(dictionaryKeyCallBacks.hash, nullptr);
    EXPECT_EQ(dictionaryValueCallBacks.release, nullptr);
    standin::journal().clear();
    // Called directly: with CFRetain and CFRelease unloaded, the retain callback still returns its
    // argument, but nothing reaches the library.
    EXPECT_EQ(myRetainCallBack(nullptr, object), object);
    myReleaseCallBack(nullptr, object);
    EXPECT_TRUE(standin::journal().cfRetained.empty());
    EXPECT_TRUE(standin::journal().cfReleased.empty());
}

// Loading the Cocoa list also creates two NSString objects through the message sender and retains
// both.
TEST(CocoaLoader, MakesTheTwoRunLoopModeNames)
{
    CocoaLoader incomplete;
    incomplete.setLibraryPath(TESSIX_STANDIN_INCOMPLETE);
    ASSERT_FALSE(incomplete.loadSymbols());
    EXPECT_EQ(defaultRunLoopMode, nullptr);
    EXPECT_EQ(eventTrackingRunLoopMode, nullptr);

    // Cleared before the good load so the journal holds only the messages that this load sends.
    standin::journal().clear();
    CocoaLoader loader;
    loader.setLibraryPath(TESSIX_STANDIN_FULL);
    ASSERT_TRUE(loader.loadSymbols());
    const standin::Log& journal = standin::journal();
    ASSERT_EQ(journal.strings.size(), 2u);
    EXPECT_EQ(journal.strings[0].text, u"kCFRunLoopDefaultMode");
    EXPECT_EQ(journal.strings[1].text, u"NSEventTrackingRunLoopMode");
    for (const standin::StringMessage& message : journal.strings)
        EXPECT_EQ(message.receiver, standin::stringClass());
    EXPECT_EQ(static_cast<const void*>(defaultRunLoopMode), journal.strings[0].result);
    EXPECT_EQ(static_cast<const void*>(eventTrackingRunLoopMode), journal.strings[1].result);
    // The globals keep their own reference to the autoreleased strings.
    EXPECT_EQ(journal.retainMessages,
              (std::vector<const void*>{journal.strings[0].result, journal.strings[1].result}));
}

} // namespace
