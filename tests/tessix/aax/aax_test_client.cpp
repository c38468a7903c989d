/*
 * Supplies the factory the binding calls to make each client and an Instance helper that drives
 * one effect-parameters object the way a host does. The helper creates the object and takes its
 * parameters and client faces, and it initializes the object against the fake host unless told not
 * to. On destruction it uninitializes the object, releases both faces and expects no reference
 * left on the object or the host. Rendering goes straight to the binding's static render callback.
 */
#include "tests/tessix/aax/aax_test_client.h"

#include <gtest/gtest.h>

#include "tessix/aax/aaxclient.h"
#include "tessix/aax/aaxentry.h"

tessix::Client* tessix::createPluginClient() noexcept
{
    // A test's own factory wins over the options; a test that sets it has to reset it to null
    // afterwards.
    if (aaxtest::gMakeClient != nullptr)
        return aaxtest::gMakeClient();
    return tessix::mallocNew<vst3test::TestClient>(aaxtest::gClientOptions);
}

namespace aaxtest
{

ClientOptions gClientOptions;
tessix::Client* (*gMakeClient)() = nullptr;

Instance::Instance(bool initialize)
{
    IACFUnknown* created = createEffectParameters();
    params = static_cast<IEffectParameters*>(queryFace(created, kIID_EffectParametersV3));
    aaxClient = static_cast<IACFAAXClient*>(queryFace(created, kIID_IACFAAXClient));
    if (initialize && params != nullptr)
    {
        EXPECT_EQ(params->table->initialize(params, host.unknown()), kSuccess);
    }
}

Instance::~Instance()
{
    if (params == nullptr)
        return;
    params->table->uninitialize(params);
    releaseFace(aaxClient);
    EXPECT_EQ(releaseFace(params), 0u);
    EXPECT_EQ(host.refs, 0);
}

TestClient& Instance::client()
{
    return *static_cast<TestClient*>(
        static_cast<tessix::Client*>(aaxClient->table->client(aaxClient)));
}

void Instance::fillInstanceField(RenderContext& context)
{
    EXPECT_EQ(params->table->resetFieldData(params, kFieldInstance, &context.privateBlock,
                                            sizeof context.privateBlock),
              kSuccess);
}

void Instance::render(RenderContext& context)
{
    // The render callback takes a range of context pointers; here the range holds a single built
    // context.
    void* list[1] = {const_cast<void**>(context.build())};
    tessix::aax::AAXClient::renderCallback(list, list + 1);
}

} // namespace aaxtest
