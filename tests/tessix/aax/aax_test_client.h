#pragma once
// The plug-in the AAX unit tests run: the VST3 tests' small client, made by the binding through
// `createPluginClient` with the options a test sets, plus helpers that drive an instance the
// way a host does.

#include "tests/tessix/aax/aax_fakehost.h"
#include "tests/tessix/vst3/vst3_test_client.h"

namespace aaxtest
{

using vst3test::ClientOptions;
using vst3test::TestClient;

/// The options of the clients `createPluginClient` makes from now on.
extern ClientOptions gClientOptions;
/// When set, `createPluginClient` makes its clients with this instead.
extern tessix::Client* (*gMakeClient)();

/// An effect-parameters object made through create callback 0, with one reference taken
/// through its effect-parameters V3 face, initialized with an `InstanceHost`.
struct Instance
{
    InstanceHost host;
    IEffectParameters* params = nullptr;
    IACFAAXClient* aaxClient = nullptr;

    /// `initialize` false leaves the object uninitialized.
    explicit Instance(bool initialize = true);
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    TestClient& client();
    /// Field 7's block filled through reset-field-data.
    void fillInstanceField(RenderContext& context);
    /// Renders `context` through the registered render procedure.
    static void render(RenderContext& context);
};

} // namespace aaxtest
