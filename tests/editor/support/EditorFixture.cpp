/*
 * Builds the surroundings an editor test runs in: temporary data folders, a processor with its
 * editor, a message loop run by hand, mouse events sent straight to handlers, and paints that can
 * be compared pixel by pixel. Environment variables are set once for the whole process before the
 * first test, then each test adds its own preset folder, processor and spy and takes them down
 * again. Repaint requests travel from a component through OffscreenHost's peer into a list, which
 * IncrementalRender uses up frame by frame and then checks against a whole paint.
 */
#include "tests/editor/support/EditorFixture.h"

#include "editor/toolkit/LayerCache.h"

#include "storage/UpdateChecker.h"
#include "tests/support/TempFolder.h"

namespace juce
{
// The platform's message dispatch step (juce_events): modal loops are off in the shared
// code, so the tests run the loop through this.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace morvel::test
{
namespace
{
// The process's own data root: set before the first use of getDataRoot, which keeps it
// for the life of the process. The update check is not due there, so no editor starts one
// unless a test removes the file.
class EditorTestEnvironment : public testing::Environment
{
public:
    // A failed assertion returns at once, so nothing below runs without the folder, and GoogleTest
    // then runs no test at all.
    void SetUp() override
    {
        if (! GTEST_FLAG_GET (internal_run_death_test).empty())
            return; // a death test's child runs one statement and leaves without tearing down
        root = uniqueTempFolder ("quirn-editor-");
        ASSERT_TRUE (root.createDirectory());
        env.push_back (std::make_unique<ScopedEnv> ("XDG_DATA_HOME", root.getChildFile ("xdg").getFullPathName().toRawUTF8()));
        env.push_back (std::make_unique<ScopedEnv> ("MORVEL_FACTORY_SHARED_DIR", root.getChildFile ("shared").getFullPathName().toRawUTF8()));
        env.push_back (std::make_unique<ScopedEnv> ("MORVEL_EXPORT_DIR", root.getChildFile ("exports").getFullPathName().toRawUTF8()));
        env.push_back (std::make_unique<ScopedEnv> ("MORVEL_TOUR", nullptr));

        // The path is checked before anything is written, so a data root outside the temporary
        // folder stops the run instead of overwriting a user's own file.
        const auto stateFile = update::updateStateFile();
        ASSERT_TRUE (stateFile.getFullPathName().startsWith (root.getFullPathName()));
        ASSERT_TRUE (stateFile.getParentDirectory().createDirectory());
        // The first line stays empty and the second holds the time in whole seconds; the integer
        // division drops the rest, so 5999 ms is written as 5.
        ASSERT_TRUE (stateFile.replaceWithText ("\n" + juce::String (juce::Time::currentTimeMillis() / 1000) + "\n"));
    }

    void TearDown() override
    {
        env.clear();
        // root is still a default File when SetUp returned early, and then there is nothing to
        // delete. The argument false keeps links from being followed, so their targets outside the
        // folder survive.
        if (root != juce::File())
            root.deleteRecursively (false);
    }

private:
    juce::File root;
    std::vector<std::unique_ptr<ScopedEnv>> env;
};

// GoogleTest takes ownership of the environment and deletes it. The registration runs during
// static initialisation, so linking this file in is enough.
[[maybe_unused]] testing::Environment* const environment = testing::AddGlobalTestEnvironment (new EditorTestEnvironment);
} // namespace

void pumpMessages (int ms)
{
    // The end is checked only between messages: a slow handler can run past it, and with ms at 0
    // nothing is dispatched. The sleep keeps an empty queue from spinning the processor.
    const double end = juce::Time::getMillisecondCounterHiRes() + ms;
    while (juce::Time::getMillisecondCounterHiRes() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

bool pumpUntil (const std::function<bool()>& done, int timeoutMs)
{
    // A condition that already holds returns without dispatching anything. done is asked once more
    // after the loop, so a change in the last 5 ms slice still counts; it runs at least twice and
    // should have no side effects.
    const double end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (! done() && juce::Time::getMillisecondCounterHiRes() < end)
        pumpMessages (5);
    return done();
}

juce::MouseEvent makeMouseEvent (juce::Component& c, juce::Point<float> pos, const MouseOptions& o)
{
    // The same time serves as event time and press time, so a handler that measures how long the
    // button was held reads zero.
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, o.modifiers,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &c, &c, now, o.downPosition.value_or (pos), now,
                             o.clicks, o.dragged);
}

void MouseDriver::press (juce::Point<float> p, juce::ModifierKeys mods)
{
    // drag and release reuse this point, so a press has to come first. The handler is called
    // directly: hit testing, child components and mouse listeners take no part.
    downAt = p;
    MouseOptions o;
    o.modifiers = mods;
    component.mouseDown (makeMouseEvent (component, p, o));
}

void MouseDriver::drag (juce::Point<float> p)
{
    MouseOptions o;
    o.downPosition = downAt;
    o.dragged = true;
    component.mouseDrag (makeMouseEvent (component, p, o));
}

void MouseDriver::release (juce::Point<float> p)
{
    MouseOptions o;
    o.modifiers = {};
    o.downPosition = downAt;
    // A press at (10, 10) released at (12, 10) counts as dragged; click releases at the very same
    // point and does not.
    o.dragged = p != downAt;
    component.mouseUp (makeMouseEvent (component, p, o));
}

void MouseDriver::click (juce::Point<float> p)
{
    press (p);
    release (p);
}

juce::Image renderComponent (juce::Component& c, float scale)
{
    // An image needs at least one pixel a side, so an empty component gives 1 x 1. A component of
    // 1000 x 614 at scale 1.5 gives 1500 x 921, transparent at the start.
    juce::Image image (juce::Image::ARGB, juce::jmax (1, juce::roundToInt ((float) c.getWidth() * scale)),
                       juce::jmax (1, juce::roundToInt ((float) c.getHeight() * scale)), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    // The argument true leaves out the component's own alpha, so a faded component is still
    // painted at full strength.
    c.paintEntireComponent (g, true);
    return image;
}

OffscreenHost::OffscreenHost (juce::Component& c) : content (&c)
{
    // The size is taken once; the host does not follow a later resize of the content. addToDesktop
    // comes last and calls this class's createNewPeer, which works from the constructor because
    // the object already is an OffscreenHost.
    setBounds (c.getBounds().withZeroOrigin());
    addAndMakeVisible (c);
    c.setTopLeftPosition (0, 0);
    setVisible (true);
    addToDesktop (0);
}

OffscreenHost::~OffscreenHost()
{
    // The peer's callback writes to areas, so the peer has to go while that member still exists.
    // The content may have been deleted before the host, which the safe pointer reports as null.
    removeFromDesktop();
    if (auto* c = content.getComponent())
        removeChildComponent (c);
}

juce::ComponentPeer* OffscreenHost::createNewPeer (int styleFlags, void*)
{
    // The host component owns the returned peer. Areas are appended in the order reported, with
    // overlaps and duplicates kept.
    return new RecordingPeer (*this, styleFlags, [this] (juce::Rectangle<int> area) { areas.add (area); });
}

juce::Array<juce::Rectangle<int>> OffscreenHost::repaints() const
{
    return areas;
}

juce::Rectangle<int> OffscreenHost::repaintedUnion() const
{
    // The union also covers the gaps: areas 0..10 and 90..100 in x give 0..100, though the middle
    // was not asked for.
    juce::Rectangle<int> all;
    for (const auto& a : repaints())
        all = all.isEmpty() ? a : all.getUnion (a);
    return all;
}

void OffscreenHost::clear()
{
    areas.clear();
}

IncrementalRender::IncrementalRender (juce::Component& content)
    : host (content), image (juce::Image::ARGB, juce::jmax (1, content.getWidth()), juce::jmax (1, content.getHeight()), true)
{
    // The requests are cleared after this paint, as the image already shows whatever hosting and
    // painting asked for.
    juce::Graphics g (image);
    host.paintEntireComponent (g, true);
    host.clear();
}

int IncrementalRender::frame()
{
    juce::RectangleList<int> areas;
    // Parts outside the image are cut off and empty areas dropped. The list keeps its rectangles
    // free of overlap, so the returned count can differ from the number of requests: two equal
    // ones count as 1.
    for (const auto& a : host.repaints())
        areas.add (a.getIntersection (image.getBounds()));
    // Clearing before the paint keeps any request made while painting for the next frame.
    host.clear();
    if (areas.isEmpty())
        return 0;
    // Without clearing, translucent pixels would blend with those of the frame before.
    for (const auto& a : areas)
        image.clear (a);
    juce::Graphics g (image);
    // The clip keeps the paint inside the requested areas, so a change elsewhere stays unpainted
    // and shows up in differenceFromFresh.
    g.reduceClipRegion (areas);
    host.paintEntireComponent (g, true);
    return areas.getNumRectangles();
}

juce::Image IncrementalRender::fresh()
{
    // A separate image leaves the one built up by frame untouched, so this can be called between
    // frames.
    juce::Image whole (juce::Image::ARGB, image.getWidth(), image.getHeight(), true);
    juce::Graphics g (whole);
    // Every kept layer drawn again, so one that missed a change differs too.
    const morvel::LayerCache::ScopedRedraw redraw;
    host.paintEntireComponent (g, true);
    return whole;
}

int IncrementalRender::differenceFromFresh (juce::Point<int>* where)
{
    // Both images have the same size here, so the 256 for unequal sizes cannot come back.
    return largestChannelDifference (image, fresh(), where);
}

namespace
{
// Calls visit (x, y, difference) for every pixel, difference being the largest of the four channels'.
template <typename Visit>
void visitDifferences (const juce::Image& a, const juce::Image& b, Visit&& visit)
{
    // Both images must have the same size, which the callers check first, since the loops run over
    // a's bounds for both.
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < a.getHeight(); ++y)
    {
        for (int x = 0; x < a.getWidth(); ++x)
        {
            // These channels are premultiplied by alpha, so the hidden colour of a fully
            // transparent pixel does not count, and reds of 200 and 100 at half alpha differ by
            // about 50.
            const auto pa = da.getPixelColour (x, y).getPixelARGB();
            const auto pb = db.getPixelColour (x, y).getPixelARGB();
            visit (x, y, juce::jmax (std::abs ((int) pa.getRed() - (int) pb.getRed()), std::abs ((int) pa.getGreen() - (int) pb.getGreen()),
                                     std::abs ((int) pa.getBlue() - (int) pb.getBlue()), std::abs ((int) pa.getAlpha() - (int) pb.getAlpha())));
        }
    }
}
} // namespace

int largestChannelDifference (const juce::Image& a, const juce::Image& b, juce::Point<int>* where)
{
    if (a.getBounds() != b.getBounds())
        return 256;
    int worst = 0;
    visitDifferences (a, b, [&] (int x, int y, int d) {
        // The strict comparison keeps the first of equally bad pixels in row order. Identical
        // images leave where unwritten.
        if (d > worst)
        {
            worst = d;
            if (where != nullptr)
                *where = { x, y };
        }
    });
    return worst;
}

int pixelsDifferingBy (const juce::Image& a, const juce::Image& b, int threshold)
{
    // The larger pixel count is returned: 10 x 10 against 12 x 10 gives 120.
    if (a.getBounds() != b.getBounds())
        return juce::jmax (a.getWidth() * a.getHeight(), b.getWidth() * b.getHeight());
    int count = 0;
    // A difference equal to threshold is not counted, so 0 counts every pixel that differs at all.
    visitDifferences (a, b, [&] (int, int, int d) { count += d > threshold ? 1 : 0; });
    return count;
}

void EditorFixture::SetUp()
{
    root = uniqueTempFolder ("quirn-editor-test-");
    ASSERT_TRUE (root.createDirectory());
    presetRoot = root.getChildFile ("presets");
    // The variable has to be in place before the processor is built, so that its constructor
    // already sees the temporary folder. The spy comes last and hears nothing of the construction.
    env.push_back (std::make_unique<ScopedEnv> ("MORVEL_PRESET_DIR", presetRoot.getFullPathName().toRawUTF8()));
    processor = std::make_unique<MorvelAudioProcessor>();
    spy = std::make_unique<HostSpy> (*processor);
}

void EditorFixture::TearDown()
{
    // The editor goes before the processor it belongs to, and before the checks, so a gesture it
    // leaves open on closing is reported. GoogleTest also calls this after a failed SetUp, when
    // spy can be null.
    closeEditor();
    if (spy != nullptr)
    {
        EXPECT_EQ (spy->writesOutsideGesture(), juce::StringArray()) << "parameter writes outside a gesture";
        EXPECT_EQ (spy->openGestures(), juce::StringArray()) << "gestures left open";
    }
    // The spy removes itself from the processor as it is destroyed, so it has to go first.
    spy.reset();
    processor.reset();
    env.clear();
    root.deleteRecursively (false);
}

float EditorFixture::plain (const char* id) const
{
    // id has to name an existing parameter, here and in the two functions below, as the pointer is
    // used unchecked.
    return processor->parameters.getRawParameterValue (id)->load();
}

float EditorFixture::normalised (const char* id) const
{
    return processor->parameters.getParameter (id)->getValue();
}

void EditorFixture::setPlain (const char* id, float plainValue)
{
    // Listeners are called inside setValueNotifyingHost, so the allowance has to live until that
    // call returns.
    const HostSpy::Allowance setUp (*spy);
    auto* p = processor->parameters.getParameter (id);
    p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
}

MorvelAudioProcessorEditor& EditorFixture::openEditor()
{
    closeEditor();
    editor.reset (dynamic_cast<MorvelAudioProcessorEditor*> (processor->createEditor()));
    // A fatal GoogleTest assertion cannot be used in a function that returns a value, so a missing
    // editor is thrown.
    if (editor == nullptr)
        throw std::runtime_error ("createEditor made no MorvelAudioProcessorEditor");
    return *editor;
}

void EditorFixture::showInWindow (juce::Point<int> topLeft)
{
    if (editor == nullptr)
        openEditor();
    // A window the window manager leaves alone: its place and size stay exactly as set.
    editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    editor->setTopLeftPosition (topLeft);
    editor->setVisible (true);
    ASSERT_TRUE (pumpUntil ([this] { return editor->isShowing(); })) << "the editor window did not appear";
}

void EditorFixture::closeEditor()
{
    editor.reset();
}
} // namespace morvel::test
