// Smoke test in jalv, a real JACK host, run headless against a dummy JACK server that the test
// starts and stops itself: the plug-in loads, lists its presets, applies one and takes a control
// value from jalv's command prompt. Every wait is bounded, and waits for what it needs rather
// than for a time.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "deliverables/sarvello_expectations.h"
#include "deliverables/tool_runner.h"

namespace {

using sarvellotest::Expected;

/// The lines of jalv's output, without its "> " prompts.
std::vector<std::string> outputLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        while (line.rfind("> ", 0) == 0)
            line = line.substr(2);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

/// The value jalv last printed for `symbol` ("p8 = 0.500000"), or NaN.
double lastPrinted(const std::string& text, const std::string& symbol)
{
    double value = std::nan("");
    const std::string key = symbol + " = ";
    for (const std::string& line : outputLines(text))
        if (line.rfind(key, 0) == 0)
            value = std::stod(line.substr(key.size()));
    return value;
}

/// The preset lines "<prefix>presetN (label)" that jalv printed.
std::vector<std::string> presetLines(const std::string& text, const std::string& prefix)
{
    std::vector<std::string> found;
    for (const std::string& line : outputLines(text))
        if (line.rfind(prefix + "preset", 0) == 0 && line.back() == ')'
            && line.find(" (") != std::string::npos)
            found.push_back(line);
    return found;
}

} // namespace

TEST(Jalv, PresetsAndControlsFromTheCommandPrompt)
{
    const Expected& e = Expected::get();
    const std::string server = "sarvello-test-" + std::to_string(getpid());
    // JACK names a client's socket after the client alone, whatever its server: a fixed name
    // would meet the same client of another test run on this machine.
    const std::string client = "sarvello-jalv-" + std::to_string(getpid());
    std::vector<std::string> jackEnv = {"JACK_NO_AUDIO_RESERVATION=1", "JACK_NO_START_SERVER=1"};
    lv2tools::Process jackd({"jackd", "--no-realtime", "-n", server, "-d", "dummy", "-r", "48000",
                             "-p", "256"},
                            jackEnv);
    ASSERT_TRUE(jackd.started());

    ASSERT_TRUE(lv2tools::jackServerReady(server, jackEnv)) << "jackd did not come up: "
                                                             << jackd.err();

    std::vector<std::string> env = lv2tools::pluginEnvironment();
    env.push_back("JACK_DEFAULT_SERVER=" + server);
    env.push_back("JACK_NO_START_SERVER=1");
    const std::string plugin = e.uri("stereo");
    const std::string presetPrefix = e.uri("");
    {
        lv2tools::Process jalv({"jalv", "-n", client, plugin}, env);
        ASSERT_TRUE(jalv.started());

        // jalv passes the plug-in's latency on to the server from its audio thread, on the
        // channel its main thread uses too: were that to happen while the main thread ends the
        // client at the end of the input, the two would take each other's replies and jalv would
        // hang. On a busy machine the first run of the plug-in can come that late, so the
        // commands wait until the latency is through; the preset command then waits for the audio
        // thread's next cycle, so the report is done before the input ends.
        bool running = tessix::test::waitUntil(
            [&] { return !jalv.alive() || lv2tools::portsCarryLatency(server, client, jackEnv); },
            60000, 50);
        ASSERT_TRUE(running && jalv.alive())
            << "jalv did not run the plug-in\n" << jalv.out() << jalv.err() << jackd.err();

        // jalv's stdout is a pipe here, so it is only complete once jalv has ended: the
        // commands go in at once, and jalv ends at the end of its input.
        std::string cMajor = presetPrefix + "preset" + std::to_string(sarvellotest::kPresetCMajor);
        std::string commands = "controls\npresets\npreset " + cMajor
                               + "\ncontrols\nset p8 0.5\np14 = 0.25\ncontrols\n";
        jalv.write(commands);
        lv2tools::Result r = jalv.finish(60000);
        ASSERT_FALSE(r.timedOut) << r.out << r.err << jackd.err();
        EXPECT_EQ(r.exitCode, 0) << r.err << jackd.err();
        ASSERT_NE(r.out.find("p37 = "), std::string::npos) << r.out << r.err;

        std::vector<std::string> presets = presetLines(r.out, presetPrefix);
        EXPECT_EQ(presets.size(), e.presetNames.size()) << r.out;
        for (const std::string& name : e.presetNames)
            EXPECT_NE(r.out.find("(" + name + ")\n"), std::string::npos) << name;

        const std::vector<float>& values = e.presetValues[sarvellotest::kPresetCMajor];
        for (int k = 0; k < 12; ++k)
        {
            std::string symbol = "p" + std::to_string(22 + k);
            EXPECT_NEAR(lastPrinted(r.out, symbol), values[size_t(22 + k)], 1e-6) << symbol;
        }
        EXPECT_NEAR(lastPrinted(r.out, "p17"), 1.0, 1e-6);
        EXPECT_NEAR(lastPrinted(r.out, "p8"), 0.5, 1e-6);
        EXPECT_NEAR(lastPrinted(r.out, "p14"), 0.25, 1e-6);
        EXPECT_EQ(r.err.find("rror"), std::string::npos) << r.err;
    }

    int status = jackd.stop(SIGTERM, 10000);
    EXPECT_NE(status, -1);
}
