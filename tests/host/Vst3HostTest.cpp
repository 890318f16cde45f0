/*
 * Drives the built VST3 bundle from outside, through JUCE's hosting classes, and checks its
 * description, buses, parameters, latency, state, editor window and first bank install. The
 * fixture loads a new instance for each test, which then prepares it where audio is needed, feeds
 * it blocks of 512 samples at 48 kHz and moves parameters by host index. Test signals are
 * functions of the sample position, so the expected output can be computed; where an exact match
 * is too strict, loudness contour, pitch and level are compared. The plug-in shares this process,
 * so environment variables set here reach it.
 */
#include "tests/support/ParameterTable.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

// Loads the built QUIRN.vst3 through JUCE's own VST3 hosting, as a host would.
namespace
{
juce::File bundle()
{
    // QUIRN.vst3/Contents/x86_64-linux/QUIRN.so
    return juce::File (QUIRN_VST3_FILE).getParentDirectory().getParentDirectory().getParentDirectory();
}

class HostedQuirn : public ::testing::Test
{
protected:
    // Each step needs the one before: the scan fills types, and types[0] is used only once exactly
    // one description is known to be there.
    void SetUp() override
    {
        ASSERT_TRUE (bundle().isDirectory()) << bundle().getFullPathName();
        format.findAllTypesForFile (types, bundle().getFullPathName());
        ASSERT_EQ (types.size(), 1);
        juce::String error;
        instance = format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
        ASSERT_NE (instance, nullptr) << error;
    }

    void TearDown() override
    {
        // instance is null when SetUp failed, and a test may also have destroyed it itself.
        if (instance != nullptr)
            instance->releaseResources();
        instance.reset();
    }

    // index counts in host order and has to be valid, as the parameter pointer is not checked.
    juce::AudioProcessorParameter& param (int index) { return *instance->getParameters()[index]; }

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

TEST_F (HostedQuirn, DescribesItselfAsAStereoEffect)
{
    const auto& d = *types[0];
    EXPECT_EQ (d.name, "QUIRN");
    EXPECT_EQ (d.manufacturerName, "Wexmoor");
    EXPECT_EQ (d.version, "1.2.0");
    EXPECT_TRUE (d.category.contains ("Fx")) << d.category;
    EXPECT_FALSE (d.isInstrument);
    EXPECT_EQ (d.numInputChannels, 2);
    EXPECT_EQ (d.numOutputChannels, 2);
    EXPECT_EQ (instance->getName(), "QUIRN");
    EXPECT_FALSE (instance->acceptsMidi());
}

TEST_F (HostedQuirn, OffersStereoOrMonoInWithStereoOut)
{
    EXPECT_EQ (instance->getBusCount (true), 1);
    EXPECT_EQ (instance->getBusCount (false), 1);
    EXPECT_EQ (instance->getMainBusNumInputChannels(), 2);
    EXPECT_EQ (instance->getMainBusNumOutputChannels(), 2);

    using Set = juce::AudioChannelSet;
    struct Case { Set in, out; bool accepted; };
    for (const auto& c : { Case { Set::mono(), Set::stereo(), true }, Case { Set::stereo(), Set::mono(), false },
                           Case { Set::stereo(), Set::stereo(), true } })
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        // This only asks about a layout and leaves the instance's own buses as they are.
        EXPECT_EQ (instance->checkBusesLayoutSupported (layout), c.accepted) << c.in.getDescription();
    }
}

TEST_F (HostedQuirn, ShowsThe99ParametersInHostOrder)
{
    const auto& table = morvel::test::parameterTable;
    const auto& params = instance->getParameters();
    // JUCE's VST3 wrapper adds the host's bypass switch after the processor's own parameters.
    ASSERT_EQ (params.size(), (int) table.size() + 1);
    // The bypass switch sits at the index table.size(), so the table's indices match the host's
    // without an offset.
    EXPECT_EQ (params.getLast()->getName (64), "Bypass");

    for (size_t i = 0; i < table.size(); ++i)
    {
        const auto& row = table[i];
        SCOPED_TRACE (juce::String ((int) i) + " " + row.id);
        auto& p = *params[(int) i];
        EXPECT_EQ (p.getName (256), juce::String (row.name));
        EXPECT_TRUE (p.isAutomatable());
        EXPECT_NEAR (p.getDefaultValue(), morvel::test::normalisedDefault (row), 1.0e-6f);
        EXPECT_NEAR (p.getValue(), morvel::test::normalisedDefault (row), 1.0e-6f);

        if (row.kind == morvel::test::Kind::Choice)
        {
            // Choice k of n lies at k / (n - 1): with ten choices, the second is at 1/9 and the
            // last at 1. A list needs at least two entries, or this would divide by zero.
            const auto& choices = morvel::test::choiceLists.at (row.list);
            for (size_t k = 0; k < choices.size(); ++k)
                EXPECT_EQ (p.getText ((float) k / (float) (choices.size() - 1), 64), juce::String (choices[k]));
        }
    }
}

TEST_F (HostedQuirn, PassesAudioDelayedByItsReportedLatency)
{
    constexpr int blockSize = 512;
    instance->setRateAndBufferSizeDetails (48000.0, blockSize);
    instance->prepareToPlay (48000.0, blockSize);
    // The plug-in announces its latency from its own message thread once it is active; the
    // host hears of it when its message loop runs.
    for (int wait = 0; wait < 200 && instance->getLatencySamples() == 0; ++wait)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    // The loop above gives up after 200 waits of 10 ms, about two seconds, so a latency that never
    // arrives shows here as 0.
    const int latency = instance->getLatencySamples();
    EXPECT_EQ (latency, 240); // 5 ms at 48 kHz

    // The value depends only on the absolute sample index, so the check below can work out any
    // earlier sample without storing it. The channels carry different tones, so swapped channels
    // would fail.
    auto input = [] (int64_t i, int ch) {
        return 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * (ch == 0 ? 441.0 : 873.0) * (double) i / 48000.0);
    };

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    double maxError = 0.0;
    double outputEnergy = 0.0;
    // The integer division gives 281 blocks, or 143872 samples, slightly under three seconds.
    const int blocks = 3 * 48000 / blockSize; // three seconds
    for (int b = 0; b < blocks; ++b)
    {
        const int64_t t = (int64_t) b * blockSize;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                block.setSample (ch, i, input (t + i, ch));
        instance->processBlock (block, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
            {
                const float out = block.getSample (ch, i);
                ASSERT_TRUE (std::isfinite (out));
                // The output at position p should be the input at p - latency. With 240 samples of
                // latency, the first 240 outputs have a negative source and should be silent.
                const int64_t source = t + i - latency;
                maxError = std::max (maxError, (double) std::abs (out - (source < 0 ? 0.0f : input (source, ch))));
                outputEnergy += (double) out * out;
            }
    }
    EXPECT_LT (maxError, 1.0e-6);
    // A sine of amplitude 0.5 has a mean square of 0.125, so two channels of 143632 samples give
    // about 35900; the floor of 1000 only rules out a nearly silent output.
    EXPECT_GT (outputEnergy, 1000.0);
}

TEST_F (HostedQuirn, RoundTripsItsState)
{
    // saved and later differ for each parameter, so a restored value can be told from one that was
    // left alone. Stepped parameters get values on a step, such as 1/9 or 17/24, so that rounding
    // to a step does not move them.
    struct Change { int index; float saved; float later; };
    // Grain Mix, Echo Time (a choice), Loop Autoplay (a bool), FX Pitch (whole semitones).
    const Change changes[] { { 4, 0.2f, 0.9f }, { 8, 1.0f / 9.0f, 1.0f }, { 91, 0.0f, 1.0f }, { 88, 17.0f / 24.0f, 0.5f } };

    for (const auto& c : changes)
        param (c.index).setValueNotifyingHost (c.saved);

    juce::MemoryBlock state;
    instance->getStateInformation (state);
    ASSERT_GT (state.getSize(), 100u);

    for (const auto& c : changes)
        param (c.index).setValueNotifyingHost (c.later);
    // This shows that the later values took hold; otherwise the final check could pass without the
    // state being restored.
    for (const auto& c : changes)
        EXPECT_NEAR (param (c.index).getValue(), c.later, 1.0e-6f) << c.index;

    instance->setStateInformation (state.getData(), (int) state.getSize());
    for (const auto& c : changes)
        EXPECT_NEAR (param (c.index).getValue(), c.saved, 1.0e-6f) << c.index;
}
} // namespace

namespace
{
// The table's row number is the host index, as the parameter test above checks. An unknown id
// gives -1, which callers have to rule out before using it as an index.
int hostIndexOf (const char* id)
{
    const auto& table = morvel::test::parameterTable;
    for (size_t i = 0; i < table.size(); ++i)
        if (juce::String (table[i].id) == id)
            return (int) i;
    return -1;
}

// A two-tone signal with a slow tremolo: any stretch of it is recognisable.
float loopMaterial (int64_t i, int ch)
{
    // The tremolo gain runs from 0.2 to 1, so the peak is 0.8 and the sign comes from the tone
    // alone. At 1.7 Hz a two-second loop holds 3.4 swells, so its loudness pattern does not simply
    // repeat within the loop.
    const double t = (double) i / 48000.0;
    const double tone = std::sin (2.0 * juce::MathConstants<double>::pi * (ch == 0 ? 331.0 : 523.0) * t);
    return (float) (0.8 * tone * (0.6 + 0.4 * std::sin (2.0 * juce::MathConstants<double>::pi * 1.7 * t)));
}

// Runs seconds of input through the instance; returns channel 0 of the output.
std::vector<float> play (juce::AudioPluginInstance& instance, double seconds, const std::function<float (int64_t, int)>& input,
                         int64_t& clock)
{
    constexpr int blockSize = 512;
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    std::vector<float> out;
    // Only whole blocks are run: 3 seconds give 281 blocks, and 0.1 seconds give 9, or 4608
    // samples. clock moves on with each block, so a following call continues the signal without a
    // jump.
    for (int b = 0; b < (int) (seconds * 48000.0) / blockSize; ++b)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                block.setSample (ch, i, input (clock + i, ch));
        instance.processBlock (block, midi);
        // processBlock works in place, so the block now holds the output instead of the input
        // written above.
        out.insert (out.end(), block.getReadPointer (0), block.getReadPointer (0) + blockSize);
        clock += blockSize;
    }
    return out;
}

// 10 ms RMS frames of a signal: its loudness contour, which the loop's slow position drift
// does not blur the way it shifts the waveform itself.
std::vector<double> contour (const std::vector<float>& x)
{
    std::vector<double> frames;
    // A frame is 480 samples, and an incomplete last one is dropped: 96000 samples give 200
    // frames.
    for (size_t start = 0; start + 480 <= x.size(); start += 480)
    {
        double sum = 0.0;
        for (size_t i = start; i < start + 480; ++i)
            sum += (double) x[i] * x[i];
        frames.push_back (std::sqrt (sum / 480.0));
    }
    return frames;
}

// The normalised correlation of b against a at the circular lag that matches them best.
double bestCircularCorrelation (const std::vector<double>& a, const std::vector<double>& b)
{
    // b needs at least as many frames as a, since its index wraps at a's size. The restored loop
    // can start at another point of its cycle, so each rotation is tried, 200 of them for a
    // two-second loop.
    const size_t n = a.size();
    double best = -2.0;
    for (size_t lag = 0; lag < n; ++lag)
    {
        double ab = 0.0, aa = 0.0, bb = 0.0;
        for (size_t i = 0; i < n; ++i)
        {
            const double x = a[i], y = b[(i + lag) % n];
            ab += x * y;
            aa += x * x;
            bb += y * y;
        }
        // A silent contour gives 0 instead of a division by zero. The means are not subtracted, so
        // two flat contours would give 1, and even unlike ones score well above 0; that is why the
        // test asks for more than 0.99.
        best = std::max (best, aa > 0.0 && bb > 0.0 ? ab / std::sqrt (aa * bb) : 0.0);
    }
    return best;
}

// Rising zero crossings per second of a signal at 48 kHz: its pitch for a near-pure tone.
double risingCrossingsPerSecond (const std::vector<float>& x)
{
    // Over 96000 samples one crossing is worth 0.5 per second, so a 331 Hz tone gives about 662
    // crossings. x must not be empty.
    int count = 0;
    for (size_t i = 1; i < x.size(); ++i)
        count += x[i - 1] < 0.0f && x[i] >= 0.0f ? 1 : 0;
    return count * 48000.0 / (double) x.size();
}

double rmsOf (const std::vector<float>& x)
{
    // x must not be empty, as the sum is divided by its size.
    double sum = 0.0;
    for (float v : x)
        sum += (double) v * v;
    return std::sqrt (sum / (double) x.size());
}
} // namespace

TEST_F (HostedQuirn, ACapturedLoopTravelsInTheStateToANewInstance)
{
    constexpr int loopSamples = 96000; // four beats at the 120 BPM of a host without tempo
    const int loopSwitch = hostIndexOf ("freeze_enabled");
    const int loopPlay = hostIndexOf ("loop_playing");
    ASSERT_GE (loopSwitch, 0);
    ASSERT_GE (loopPlay, 0);

    instance->setRateAndBufferSizeDetails (48000.0, 512);
    instance->prepareToPlay (48000.0, 512);
    int64_t clock = 0;
    // Three seconds go in before the loop switch is turned on, more than the two seconds that the
    // loop holds.
    play (*instance, 3.0, loopMaterial, clock);
    param (loopSwitch).setValueNotifyingHost (1.0f);
    play (*instance, 0.1, loopMaterial, clock);
    param (loopPlay).setValueNotifyingHost (1.0f);
    // With silence at the input, what is heard afterwards has to come from the loop.
    const auto silence = [] (int64_t, int) { return 0.0f; };
    const auto heard = play (*instance, 3.0, silence, clock);
    // The last 96000 of 143872 samples are kept, one full loop length, which leaves out the first
    // second with the start of playback.
    const std::vector<float> original (heard.end() - loopSamples, heard.end());
    ASSERT_GT (rmsOf (original), 0.01) << "the loop plays";

    juce::MemoryBlock state;
    instance->getStateInformation (state);
    // The first instance is gone before the second is made, so the second cannot lean on its
    // buffers.
    instance->releaseResources();
    instance.reset();

    // A host that restores the project sets the state first, then prepares.
    juce::String error;
    auto reopened = format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
    ASSERT_NE (reopened, nullptr) << error;
    reopened->setStateInformation (state.getData(), (int) state.getSize());
    reopened->setRateAndBufferSizeDetails (48000.0, 512);
    reopened->prepareToPlay (48000.0, 512);
    auto& params = reopened->getParameters();
    EXPECT_EQ (params[loopSwitch]->getValue(), 1.0f);
    EXPECT_EQ (params[loopPlay]->getValue(), 0.0f) << "a restored project does not start playing";
    params[loopPlay]->setValueNotifyingHost (1.0f);

    int64_t reopenedClock = 0;
    const auto heardAgain = play (*reopened, 3.0, silence, reopenedClock);
    const std::vector<float> restored (heardAgain.end() - loopSamples, heardAgain.end());
    // The two recordings can start at different points of the loop, so they are not compared
    // sample by sample; loudness pattern, pitch and level are checked in turn.
    EXPECT_GT (bestCircularCorrelation (contour (original), contour (restored)), 0.99);
    EXPECT_NEAR (risingCrossingsPerSecond (restored), risingCrossingsPerSecond (original), 2.0);
    EXPECT_NEAR (risingCrossingsPerSecond (restored), 331.0, 5.0) << "the captured tone";
    // A tolerance of 0.1 dB allows the level to differ by about 1.2 percent.
    EXPECT_NEAR (20.0 * std::log10 (rmsOf (restored) / rmsOf (original)), 0.0, 0.1);
    reopened->releaseResources();
}

namespace
{
// The host's side of the editor: a window of its own on the test display, as a host opens it.
class EditorWindow : public juce::DocumentWindow
{
public:
    explicit EditorWindow (juce::AudioProcessorEditor* editor)
        : juce::DocumentWindow ("QUIRN editor", juce::Colours::black, 0, true)
    {
        setUsingNativeTitleBar (true);
        // The window takes ownership of the editor and sizes itself to it, so destroying the
        // window also deletes the editor.
        setContentOwned (editor, true);
        setTopLeftPosition (40, 40);
        setVisible (true);
    }
};

bool pumpUntil (const std::function<bool()>& done, int timeoutMs)
{
    // Waits are counted, not measured: 15000 ms is 1500 rounds of 10 ms, and slow handlers make it
    // longer. done is asked again at the end, so the last round counts too.
    for (int waited = 0; ! done() && waited < timeoutMs; waited += 10)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    return done();
}
} // namespace

TEST_F (HostedQuirn, OpensItsEditorInAWindowClosesItAndOpensItAgain)
{
    // The editor's tour offer and update check stay off: a check made a moment ago is not
    // repeated, and a preset folder of its own closes the tour's gate.
    const auto dataHome = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    // Without the variable the file below would land relative to no test folder, so the test is
    // skipped before it writes anything.
    if (dataHome.isEmpty())
        GTEST_SKIP() << "XDG_DATA_HOME must point at the test's data folder (ctest sets it)";
    const auto updateFile = juce::File (dataHome).getChildFile ("Wexmoor/QUIRN/update.txt");
    ASSERT_TRUE (updateFile.getParentDirectory().createDirectory());
    // Only the second line, the time in seconds, is replaced. For a missing or empty file lines[0]
    // is an empty string, so the time still lands on the second line.
    const auto lines = juce::StringArray::fromLines (updateFile.loadFileAsString());
    ASSERT_TRUE (updateFile.replaceWithText (lines[0] + "\n" + juce::String (juce::Time::currentTimeMillis() / 1000) + "\n"));
    const auto root = morvel::test::uniqueTempFolder ("quirn-host-editor-");
    const morvel::test::ScopedEnv presets ("MORVEL_PRESET_DIR", root.getChildFile ("presets").getFullPathName().toRawUTF8());
    const morvel::test::ScopedEnv tour ("MORVEL_TOUR", nullptr);

    instance->setRateAndBufferSizeDetails (48000.0, 512);
    instance->prepareToPlay (48000.0, 512);
    ASSERT_TRUE (instance->hasEditor());
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        // An editor that is still active would be returned again, so the second round gets a new
        // one only if closing the window removed the first.
        auto* editor = instance->createEditorIfNeeded();
        ASSERT_NE (editor, nullptr);
        auto window = std::make_unique<EditorWindow> (editor);
        ASSERT_TRUE (pumpUntil ([&] { return editor->isShowing() && editor->getWidth() == 1000; }, 15000))
            << editor->getWidth() << " x " << editor->getHeight();
        EXPECT_EQ (editor->getHeight(), 614);

        // The plug-in keeps processing while its editor is open.
        juce::AudioBuffer<float> block (2, 512);
        juce::MidiBuffer midi;
        for (int b = 0; b < 20; ++b)
        {
            // The block holds the last output after each call, so without clearing it the plug-in
            // would be fed its own sound.
            block.clear();
            instance->processBlock (block, midi);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        }
        window.reset();
        EXPECT_EQ (instance->getActiveEditor(), nullptr);
        // Messages posted while closing get to run before the next round opens an editor or the
        // instance is destroyed.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }
    root.deleteRecursively (false);
}

TEST (HostedQuirnBank, AFirstLoadInstallsTheBankShippedInTheBundle)
{
    // A user with a fresh preset root and no shared bank installed anywhere: the plug-in finds
    // the bank in its own bundle, from the path of its .so.
    const auto root = morvel::test::uniqueTempFolder ("quirn-host-bank-");
    // The variables have to be set before the plug-in is created, which is why this test loads its
    // own instance instead of using the fixture, whose SetUp would have created one already.
    ASSERT_TRUE (root.createDirectory());
    const morvel::test::ScopedEnv presets ("MORVEL_PRESET_DIR", root.getChildFile ("presets").getFullPathName().toRawUTF8());
    const morvel::test::ScopedEnv noShared ("MORVEL_FACTORY_SHARED_DIR", nullptr);
    const morvel::test::ScopedEnv noShipped ("MORVEL_FACTORY_SHIPPED_DIR", nullptr);
    const morvel::test::ScopedEnv dataDirs ("XDG_DATA_DIRS", root.getChildFile ("none").getFullPathName().toRawUTF8());

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle().getFullPathName());
    ASSERT_EQ (types.size(), 1);
    juce::String error;
    auto instance = format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
    ASSERT_NE (instance, nullptr) << error;
    // Creating and destroying the instance has to be enough for the install: it is not prepared,
    // and no message loop is run.
    instance.reset();

    const auto shipped = bundle().getChildFile ("Contents/Resources/Factory Presets");
    const auto installed = root.getChildFile ("presets/Factory");
    // The order in which a folder lists its files is not fixed, so the names are sorted before
    // they are compared. Subfolders are not searched.
    const auto presetsIn = [] (const juce::File& folder) {
        juce::StringArray names;
        for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*.quirnpreset"))
            names.add (file.getFileName());
        names.sort (false);
        return names;
    };
    // At least one shipped preset is required, since two empty lists would also be equal.
    EXPECT_GE (presetsIn (shipped).size(), 1);
    EXPECT_EQ (presetsIn (installed), presetsIn (shipped));
    // The stamp has a different name in each folder, and trim keeps a line end from counting as a
    // difference.
    EXPECT_EQ (installed.getChildFile ("factory.stamp").loadFileAsString().trim(),
               shipped.getChildFile ("bank.stamp").loadFileAsString().trim());
    root.deleteRecursively();
}
