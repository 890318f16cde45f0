/*
 * Builds the plug-in window and ties its views to the processor through callbacks and one shared
 * context of pointers and copied state. Bypass and mix changes reach a parameter listener that
 * only posts an async update, and the copy into the context follows on the message thread; a 33 ms
 * timer polls the preset index and the host transport. Navigation switches the visibility of views
 * that live as long as the editor, and the caller records the return page before changing page.
 * Layout is in fixed design units with a scale transform on the children. An editor on a demo
 * processor skips the update check, the tour and the loop file.
 */
#include "editor/MorvelAudioProcessorEditor.h"

#include "editor/shell/EditorScale.h"
#include "editor/shell/ImageDecoder.h"
#include "editor/toolkit/ViewToolkit.h"
#include "platform/Platform.h"
#include "processor/MorvelAudioProcessor.h"
#include "resources/Resources.h"
#include "storage/UpdateChecker.h"
#include "tour/MorvelTourDemoRig.h"
#include "tour/TourState.h"

#include <cmath>
#include <utility>

namespace
{
namespace ids = morvel::ids;

// The parameter IDs that refreshFromProcessor reads for one engine. The row number in the table
// below is also the index into the context's engineEnabled and engineMix, so reordering rows would
// show one engine's state on another.
struct EngineIds
{
    const char* bypass;
    const char* mix;
};

// By engine slot: 0 grain, 1 echo, 2 space, 3 vinyl, 4 reverse, 5 drive.
constexpr EngineIds engineIds[6] = {
    { ids::grainBypass, ids::grainMix },     { ids::echoBypass, ids::echoMix },
    { ids::spaceBypass, ids::spaceMix },     { ids::vinylBypass, ids::vinylMix },
    { ids::reverseBypass, ids::reverseMix }, { ids::driveBypass, ids::driveMix },
};

// Indexed together with processorRef.lfoSlots: entry n must be the depth of slot n.
constexpr const char* lfoDepthIds[3] = { ids::lfo1Depth, ids::lfo2Depth, ids::lfo3Depth };

// The main panel's upper strip (artwork y 300, height 70), where the value read-out shows.
constexpr float upperStripY = 99.502487f, upperStripHeight = 23.217247f;
// The global mix read-out of the effect-chain and preset pages (artwork 2250, 1010, 410, 40).
const juce::Rectangle<float> mixReadout { 746.26868f, 334.9917f, 135.98674f, 13.266998f };
} // namespace

// Runs from the initialiser of artPredecoded. Members are built in declaration order, so moving
// that field below the views would let them be constructed before this has run. The return value
// carries no result.
bool MorvelAudioProcessorEditor::predecodeArt()
{
    namespace res = morvel::resources;
    morvel::predecodeImageResources ({ res::background, res::pressedReelSheet, res::releasedReelSheet, res::deepKnob,
                                       res::loopButtonReleased, res::loopButtonReleasedLoopAvailable, res::lfoKnobRing,
                                       res::knobCaps, res::knobPanel, res::signalFlowSelector,
                                       res::loopButtonPressed, res::loopButtonPressedLoopAvailable });
    return true;
}

// The order of steps matters here: callbacks and grip exist before setSize triggers the layout,
// and the update check starts before the tour offer that may wait for it.
MorvelAudioProcessorEditor::MorvelAudioProcessorEditor (MorvelAudioProcessor& p)
    : juce::AudioProcessorEditor (p), processorRef (p), artPredecoded (predecodeArt())
{
    background = morvel::loadImageResource (morvel::resources::background);

    // addChildComponent leaves visibility as it is, so it is set first. Children added later lie
    // on top, which puts the chassis above the pages.
    mainView.setVisible (true);
    addChildComponent (mainView);
    waveform.processor = &processorRef;
    waveform.pullShapeFromProcessor();
    addAndMakeVisible (waveform);
    addAndMakeVisible (scopes);
    addChildComponent (fxView);
    addChildComponent (deepView);
    addChildComponent (presetView);
    addChildComponent (lfoView);
    addAndMakeVisible (chassis);

    installChassisCallbacks();
    installContext();
    connectViews();

    // The destructor removes exactly these pairs; a listener added here needs its removal there.
    for (const auto& e : engineIds)
    {
        processorRef.parameters.addParameterListener (e.bypass, this);
        processorRef.parameters.addParameterListener (e.mix, this);
    }

    installMainViewCallbacks();
    waveform.setLoopAvailable (mainView.loopAvailable);
    installPageCallbacks();

    // The limits are the scale range applied to the design size: 0.75 x 1000 = 750 and 0.75 x 614
    // = 460.5, cut to 460; 1.5 gives 1500 x 921.
    setResizeLimits (750, 460, 1500, 921);
    getConstrainer()->setFixedAspectRatio ((double) morvel::kEditorWidth / (double) morvel::kEditorHeight);
    // setResizeLimits turns host resizing on when its minimum and maximum differ, so this call has
    // to follow it. Resizing is then left to the editor's own grip.
    setResizable (false, false);

    installResizeGrip();

    // jlimit lets a NaN through, because both of its comparisons are false for one; a stored value
    // that is not finite therefore becomes 1.0 before it can reach the size calculation.
    const float stored = processorRef.uiScale.load (std::memory_order_relaxed);
    const auto size = morvel::sizeForScale (
        std::isfinite (stored) ? juce::jlimit (morvel::kMinUiScale, morvel::kMaxUiScale, stored) : 1.0f);
    setSize (size.x, size.y);

    setPage (EditorPage::Main);

    // Seeded before the timer starts, so opening the editor during playback does not count as a
    // transport start and autoplay leaves the loop as it was.
    lastHostPlaying = processorRef.hostPlaying.load (std::memory_order_relaxed);
    startTimer (33);
    refreshFromProcessor();

    // Comes after installMainViewCallbacks, because silencing overwrites some of the callbacks set
    // there.
    if (processorRef.isDemoInstance)
    {
        resizeGrip->setVisible (false);
        silenceWritePathsOfDemo();
    }
    else
        updateChecker = morvel::update::startUpdateCheckIfDue();

    if (! processorRef.isDemoInstance)
        maybeOfferTour();
}

MorvelAudioProcessorEditor::~MorvelAudioProcessorEditor()
{
    // Listeners go first: a parameter change after cancelPendingUpdate could otherwise post a new
    // update to an editor being destroyed.
    for (const auto& e : engineIds)
    {
        processorRef.parameters.removeParameterListener (e.bypass, this);
        processorRef.parameters.removeParameterListener (e.mix, this);
    }
    cancelPendingUpdate();
    stopTimer();
    // The pending tour call reads updateChecker and could create an overlay, so its timer stops
    // before either is released.
    tourOfferDelay.stopTimer();
    tourOverlay.reset();
    updateChecker.reset();
}

void MorvelAudioProcessorEditor::installChassisCallbacks()
{
    chassis.onPresetButton = [this]
    {
        // When the preset page is already open, the button moves it to the current preset. Falling
        // through would store Presets as its own return page.
        if (page == EditorPage::Presets)
        {
            presetView.showCurrentPreset();
            return;
        }
        presetReturnPage = page;
        setPage (EditorPage::Presets);
    };
    chassis.onValuePopup = [this] (const juce::String& label, int value)
    {
        mainView.popupLabel = label;
        mainView.popupValue = juce::String (value);
        mainView.popupAlpha = 1.0f;
        mainView.popupAge = 0.0f;
        mainView.popupHeld = true;
        // Starting a running timer begins its interval anew, so values arriving faster than every
        // 16 ms would keep pushing the next tick back.
        if (! mainView.isTimerRunning())
            mainView.startTimer (16);
        // Repaints just the strip. It spans y 99.50 to 122.72, which the integer container widens
        // to rows 99 to 123 so no partly covered row is left out.
        mainView.repaint (juce::Rectangle<float> (0.0f, upperStripY, (float) mainView.getWidth(), upperStripHeight)
                              .getSmallestIntegerContainer());
    };
    chassis.onValuePopupEnd = [this]
    {
        mainView.popupHeld = false;
        mainView.popupAge = 0.0f;
    };
    chassis.onKnobChanged = [this] (int knob)
    {
        // Knob 2 is the one whose change redraws the mix read-out; the others return here.
        if (knob != 2)
            return;
        if (fxView.isVisible())
            fxView.repaint (mixReadout.expanded (2.0f).getSmallestIntegerContainer());
        if (presetView.isVisible())
            presetView.repaint (mixReadout.getSmallestIntegerContainer());
    };
    chassis.hasLoop = [this] { return processorRef.loopEngine.frozen.load(); };
    chassis.isCapturePending = [this] { return processorRef.loopEngine.capturePending.load(); };
    chassis.isLoopActive = [this] { return processorRef.loopEngine.loopActive.load(); };
    // A stopped host is reported as -1; otherwise the value is the host position in quarter notes.
    chassis.getHostPosition = [this]
    {
        return processorRef.hostPlaying.load (std::memory_order_relaxed)
                   ? processorRef.hostPpq.load (std::memory_order_relaxed)
                   : -1.0;
    };
}

// The pointers lead to the processor's own members, so views see current values without a copy.
// They hold only while the processor outlives the editor. The engine states and
// currentPresetIndex, by contrast, are copies that refreshFromProcessor renews.
void MorvelAudioProcessorEditor::installContext()
{
    context.parameters = &processorRef.parameters;
    context.presetIndex = &processorRef.selectedPreset;
    context.favourites = &processorRef.favourites;
    context.favouritesLock = &processorRef.favouritesLock;
    context.engineOrder = &processorRef.fxOrder;
    context.hostBpm = &processorRef.hostBpm;
    context.outputPeak = &processorRef.outputPeak;

    context.setFavourite = [this] (int index, bool on) { processorRef.toggleFavourite (index, on); };
    // Refreshes before repainting so that the views draw the new copies.
    context.onStateChanged = [this]
    {
        refreshFromProcessor();
        for (auto* view : std::initializer_list<juce::Component*> { &mainView, &fxView, &deepView, &presetView,
                                                                    &lfoView, &chassis })
            view->repaint();
    };
    context.notifyHost = [this] { processorRef.notifyHostAllChanged(); };
    context.presetCount = [this] { return (int) processorRef.presets.size(); };
    // A negative index names the INIT state, and an index past the end gives an empty name, so a
    // list that has shrunk does not cause a read out of range.
    context.presetName = [this] (int i) -> juce::String
    {
        if (i < 0)
            return "INIT";
        if (i < (int) processorRef.presets.size())
            return processorRef.presets[(size_t) i].name;
        return {};
    };
    // Indices outside the list, INIT's negative ones included, do nothing.
    context.loadPreset = [this] (int i)
    {
        if (i >= 0 && i < (int) processorRef.presets.size())
            processorRef.setPendingPresetTree (processorRef.presets[(size_t) i].params);
    };
    context.presetListGeneration = [this] { return processorRef.presetListVersion.load(); };
}

// Hands out the address of context. It is declared ahead of the views, so it is destroyed after
// them and their pointers stay valid through their destructors.
void MorvelAudioProcessorEditor::connectViews()
{
    scopes.context = &context;
    mainView.context = &context;
    fxView.context = &context;
    deepView.context = &context;
    presetView.context = &context;
    presetView.processor = &processorRef;
    lfoView.context = &context;
    lfoView.processor = &processorRef;
    chassis.context = &context;

    for (size_t i = 0; i < 6; ++i)
        fxView.enabledTarget[i] = fxView.enabledAmount[i] = context.engineEnabled[i] ? 1.0f : 0.0f;
}

void MorvelAudioProcessorEditor::installMainViewCallbacks()
{
    mainView.onOpenFx = [this] { setPage (EditorPage::Fx); };
    // The hover time restarts only when the engine changes; repeated reports of the same engine
    // let it go on growing towards the three seconds tested below.
    mainView.onEngineHover = [this] (int engine)
    {
        if (engine != scopes.hoveredEngine)
        {
            scopes.hoveredEngine = engine;
            scopes.hoverSeconds = 0.0f;
        }
    };
    // The test for a negative engine comes first because a negative hoveredEngine would otherwise
    // match it.
    mainView.isEngineScopeShown = [this] (int engine)
    { return engine >= 0 && engine == scopes.hoveredEngine && scopes.hoverSeconds >= 3.0f; };
    mainView.onOpenEngine = [this] (int engine)
    {
        deepReturnPage = EditorPage::Main;
        deepView.showEngine (engine);
        setPage (EditorPage::Deep);
    };
    mainView.onOpenPresets = [this]
    {
        presetReturnPage = EditorPage::Main;
        setPage (EditorPage::Presets);
    };
    mainView.onShapeStep = [this] (int direction)
    {
        waveform.stepShape (direction);
        mainView.repaint();
    };
    // Clamped to the eight shape indices 0 to 7, whatever loopShape holds.
    mainView.getShapeIndex = [this]
    {
        return waveform.processor != nullptr ? juce::jlimit (0, 7, waveform.processor->loopShape.load()) : 0;
    };
    mainView.onRegionStep = [this] (int direction)
    {
        stepRegion (direction);
        mainView.repaint();
    };
    mainView.getCurrentRegion = [this] { return processorRef.loopEngine.activeRegion.load(); };
    mainView.getRegionCount = [this] { return regionCount(); };
    mainView.getDragFilePath = [this] { return renderLoopForDrag(); };
    // The settings are read at this moment and once more in renderLoopForDrag, which lets
    // takeForDrag compare the two.
    mainView.prepareDragFile = [this] { loopDragRender.start (LoopDragRender::Settings::read (processorRef)); };
    mainView.isDragFilePending = [this] { return loopDragRender.isRendering(); };
    mainView.discardDragFile = [this] { loopDragRender.discard(); };
    mainView.hasLoop = [this] { return processorRef.loopEngine.frozen.load(); };
}

// Counts the whole loop lengths that fit in the captured span, from 1 to 64. A span of 480000
// samples with a loop of 96000 gives 5; a span shorter than the loop, or no frozen loop, gives 1.
int MorvelAudioProcessorEditor::regionCount() const
{
    const auto& loop = processorRef.loopEngine;
    if (! loop.frozen)
        return 1;
    // Read once, so the value tested against zero is the same one used as divisor.
    const int length = loop.loopLength;
    if (length > 0 && loop.capturedSamples > 0)
    {
        const int n = loop.captureSpanSamples() / length;
        if (n >= 1)
            return juce::jmin (n, 64);
    }
    return 1;
}

// Moves to a neighbouring region and wraps at both ends; with fewer than two regions nothing is
// stored and the host is not notified.
void MorvelAudioProcessorEditor::stepRegion (int direction)
{
    const auto& loop = processorRef.loopEngine;
    const int length = loop.loopLength;
    if (! loop.frozen || length <= 0 || loop.capturedSamples <= 0)
        return;

    const int n = juce::jlimit (1, 64, loop.captureSpanSamples() / length);
    if (n <= 1)
        return;

    // The stored region may lie beyond the present count, for example after the loop length has
    // grown, so it is pulled into 1..n first.
    const int current = juce::jlimit (1, n, processorRef.loopRegion.load());
    // Works on a zero-based index and adds n because % keeps the sign in C++. With n = 4, stepping
    // +1 from 4 gives 4 % 4 = 0, so region 1; stepping -1 from 1 gives -1, then 3, so region 4.
    const int next = ((current - 1 + direction) % n + n) % n + 1;
    processorRef.loopRegion.store (next);
    // The offset is stored together with its region number, and the new region starts from zero
    // offset.
    processorRef.regionFineOffset.store ({ 0.0f, next });
    processorRef.notifyHostAllChanged();
}

void MorvelAudioProcessorEditor::installPageCallbacks()
{
    // A return page of Presets would make closing lead back to the same page, so Main takes its
    // place.
    presetView.onClose = [this]
    { setPage (presetReturnPage == EditorPage::Presets ? EditorPage::Main : presetReturnPage); };
    fxView.onBack = [this] { setPage (EditorPage::Main); };
    fxView.onEditEngine = [this] (int engine)
    {
        deepReturnPage = EditorPage::Fx;
        deepView.showEngine (engine);
        setPage (EditorPage::Deep);
    };
    deepView.onBack = [this] { setPage (deepReturnPage); };
    fxView.onOpenLfo = [this] { setPage (EditorPage::Lfo); };
    // True as soon as one slot has an engine, a non-empty label and a depth above zero; an
    // assigned LFO at zero depth does not count.
    fxView.isLfoActive = [this]
    {
        for (size_t n = 0; n < 3; ++n)
        {
            const auto& slot = processorRef.lfoSlots[n];
            const auto* depth = processorRef.parameters.getRawParameterValue (lfoDepthIds[n]);
            if (slot.engine >= 0 && slot.label.isNotEmpty() && depth != nullptr && depth->load() > 0.0f)
                return true;
        }
        return false;
    };
    lfoView.onBack = [this] { setPage (EditorPage::Fx); };
}

void MorvelAudioProcessorEditor::installResizeGrip()
{
    resizeGrip = std::make_unique<MorvelResizeGrip> (this, getConstrainer());
    resizeGrip->scale = 1.0f;
    resizeGrip->setAlwaysOnTop (true);
    resizeGrip->onResizeStart = [this] { onResizeStart(); };
    // Only the end of a drag stores the scale, not each size passed on the way.
    resizeGrip->onResizeEnd = [this] { processorRef.uiScale.store (currentScale()); };
    // Stores 1.0 before fitting to the display. setUiScale does not store, so a reduction forced
    // by a small display is not remembered as the chosen scale.
    resizeGrip->onDoubleClick = [this]
    {
        setUiScale (1.0f);
        processorRef.uiScale.store (1.0f);
        shrinkToFitDisplay();
    };
    addAndMakeVisible (*resizeGrip);
}

// The maximum is worked out anew at each drag, since the window may have moved to another display
// since the last one.
void MorvelAudioProcessorEditor::onResizeStart()
{
    const auto maximum = morvel::gripMaximumSize (fitScaleForDisplay(), currentScale());
    getConstrainer()->setSizeLimits (750, 460, maximum.x, maximum.y);
}

// Sets the visibility of all seven page views on every call, so exactly one page's views remain
// whatever was shown before. The chassis is left alone, and so are the return pages, which callers
// set themselves.
void MorvelAudioProcessorEditor::setPage (EditorPage p)
{
    page = p;
    mainView.setVisible (p == EditorPage::Main);
    waveform.setVisible (p == EditorPage::Main);
    scopes.setVisible (p == EditorPage::Main);
    fxView.setVisible (p == EditorPage::Fx);
    deepView.setVisible (p == EditorPage::Deep);
    presetView.setVisible (p == EditorPage::Presets);
    lfoView.setVisible (p == EditorPage::Lfo);
}

// Hiding leaves page untouched, and that is how showing again finds the page to restore.
void MorvelAudioProcessorEditor::showPages (bool shown)
{
    if (shown)
    {
        setPage (page);
        chassis.setVisible (true);
        return;
    }
    for (auto* view : std::initializer_list<juce::Component*> { &mainView, &waveform, &scopes, &fxView, &deepView,
                                                                &presetView, &lfoView, &chassis })
        view->setVisible (false);
}

void MorvelAudioProcessorEditor::refreshFromProcessor()
{
    const int old = context.currentPresetIndex;
    for (size_t i = 0; i < 6; ++i)
    {
        const auto* bypass = processorRef.parameters.getRawParameterValue (engineIds[i].bypass);
        const auto* mix = processorRef.parameters.getRawParameterValue (engineIds[i].mix);
        // Bypass counts as on above 0.5. If the parameter is not found, the engine is shown as
        // enabled, and a missing mix reads as 0.
        context.engineEnabled[i] = ! (bypass != nullptr && bypass->load() > 0.5f);
        context.engineMix[i] = mix != nullptr ? mix->load() : 0.0f;
        scopes.engineEnabledCopy[i] = context.engineEnabled[i];
    }
    context.currentPresetIndex = processorRef.selectedPreset.load();

    // While a point is dragged or a morph runs, the waveform holds a shape of its own, and pulling
    // now would overwrite it midway.
    if (waveform.dragPoint < 0 && waveform.morphStart < 0.0)
        waveform.pullShapeFromProcessor();

    if (context.currentPresetIndex != old)
        presetView.repaint();
}

// Can be called on the audio thread, so no view or context is touched here. Triggers that arrive
// before the message is handled merge, so a preset that changes many engines may cost a single
// refresh.
void MorvelAudioProcessorEditor::parameterChanged (const juce::String&, float)
{
    triggerAsyncUpdate();
}

void MorvelAudioProcessorEditor::handleAsyncUpdate()
{
    refreshFromProcessor();
}

float MorvelAudioProcessorEditor::currentScale() const
{
    return morvel::scaleForSize (getWidth(), getHeight());
}

void MorvelAudioProcessorEditor::setUiScale (float s)
{
    const auto size = morvel::sizeForScale (juce::jlimit (morvel::kMinUiScale, morvel::kMaxUiScale, s));
    setBounds (getX(), getY(), size.x, size.y);
}

// The window's top-left corner decides which display counts, so a window lying across two displays
// is fitted to the one holding that corner. Global coordinates are used because the user area is
// measured in them.
float MorvelAudioProcessorEditor::fitScaleForDisplay()
{
    if (! isShowing())
        return morvel::kMaxUiScale;

    const float cur = currentScale();
    const auto size = morvel::sizeForScale (cur);
    const auto onScreen = localAreaToGlobal (juce::Rectangle<int> (0, 0, size.x, size.y));
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForPoint (onScreen.getTopLeft());
    if (display == nullptr)
        return morvel::kMaxUiScale;
    return morvel::fitScaleInUserArea (onScreen, display->userArea, cur);
}

void MorvelAudioProcessorEditor::shrinkToFitDisplay()
{
    const float fit = fitScaleForDisplay();
    if (morvel::shouldShrinkToFit (currentScale(), fit))
        setUiScale (fit);
}

void MorvelAudioProcessorEditor::timerCallback()
{
    // Counts only ticks on which the editor is showing, and tests the fit at the 3rd and 20th,
    // roughly 0.1 s and 0.66 s in. At 20 the counter stops and the block is skipped from then on.
    if (startupTicks < 20 && ! processorRef.isDemoInstance && isShowing())
    {
        ++startupTicks;
        if (startupTicks == 3 || startupTicks == 20)
            shrinkToFitDisplay();
    }

    // Acts on the change of transport, not on its state, so a loop the user starts or stops by
    // hand in between is left alone.
    const bool playing = processorRef.hostPlaying.load (std::memory_order_relaxed);
    if (playing != lastHostPlaying)
    {
        const auto* autoplay = processorRef.parameters.getRawParameterValue (ids::loopAutoplay);
        if (autoplay != nullptr && autoplay->load() > 0.5f)
            if (auto* loopPlaying = processorRef.parameters.getParameter (ids::loopPlaying))
                loopPlaying->setValueNotifyingHost (playing ? 1.0f : 0.0f);
        // Updated even with autoplay off; switching autoplay on during playback therefore does not
        // act on a start that has already passed.
        lastHostPlaying = playing;
    }

    // The listener covers only bypass and mix, so a preset change that alters neither is noticed
    // here.
    if (processorRef.selectedPreset.load() != context.currentPresetIndex)
        refreshFromProcessor();

    // Every eighth tick, about 264 ms, repaints the whole editor.
    if (++repaintTicks >= 8)
    {
        repaintTicks = 0;
        repaint();
    }
}

void MorvelAudioProcessorEditor::paint (juce::Graphics& g)
{
    // While the tour's demo editor is fully shown it covers this one: nothing painted here shows.
    // (JUCE leaves out what an opaque child covers only when that child has no transform.)
    if (tourOverlay != nullptr && tourOverlay->demo != nullptr)
        if (auto* demoEditor = tourOverlay->demo->editor(); demoEditor != nullptr && demoEditor->isVisible() && demoEditor->isOpaque()
            && getLocalArea (demoEditor, demoEditor->getLocalBounds().toFloat()).contains (getLocalBounds().toFloat()))
            return;

    const float s = currentScale();
    const juce::Rectangle<float> target (0.0f, 0.0f, (float) morvel::kEditorWidth * s, (float) morvel::kEditorHeight * s);
    const int normalWidth = background.isValid() ? background.getWidth() : 0;

    const juce::Image* art = background.isValid() ? &background : nullptr;
    // Compares the width in physical pixels with the normal image and allows 2 % of enlargement.
    // If that image were 2000 wide, the limit would be 2040: scale 1.0 on a 2x display needs 2000
    // and keeps it, scale 1.5 needs 3000 and asks for the large one. With no valid normal image
    // the width is 0, so the large one is requested at any size.
    if (g.getInternalContext().getPhysicalPixelScaleFactor() * target.getWidth() > (float) normalWidth * 1.02f)
    {
        if (backgroundHiRes.isNull())
            requestHiResBackground();
        if (backgroundHiRes.isValid())
            art = &backgroundHiRes;
    }

    // Drawn once per scale into device pixels: every later paint copies it.
    backgroundLayer.draw (g, getLocalBounds(), [art, target] (juce::Graphics& layer)
    {
        // Black lies under the art because its rounded corners are transparent, and it is all that
        // shows when there is no art. The number passed after this function is 0 for no art, 1 for
        // normal and 2 for large, telling layers of equal scale apart.
        layer.fillAll (juce::Colours::black);
        if (art != nullptr)
            layer.drawImage (*art, target, juce::RectanglePlacement::stretchToFit);
    }, art == &backgroundHiRes ? 2u : (art != nullptr ? 1u : 0u));
}

// Decoding the 3015 x 1851 artwork takes several frames: the normal background shows until
// it is ready. A copy that does not decode is asked for again by the next paint that needs it.
void MorvelAudioProcessorEditor::requestHiResBackground()
{
    // Paints keep coming while the decode runs; without this test each would start another.
    if (hiResRequested)
        return;
    hiResRequested = true;
    // The editor may be closed before the image arrives, so the callback holds a SafePointer,
    // which turns null on deletion, instead of a bare this.
    morvel::decodeImageResourceAsync (morvel::resources::backgroundHiRes,
                                      [safe = juce::Component::SafePointer<MorvelAudioProcessorEditor> (this)] (juce::Image image)
    {
        if (safe == nullptr)
            return;
        safe->hiResRequested = false;
        safe->backgroundHiRes = image;
        // A failed decode asks for no repaint here, which would lead straight to another request.
        if (image.isValid())
            safe->repaint();
    });
}

// Children keep bounds in design units and are enlarged by the transform. The grip is the
// exception: it gets its bounds in final pixels, so a transform would scale it twice.
void MorvelAudioProcessorEditor::resized()
{
    const float s = currentScale();
    const auto transform = juce::AffineTransform::scale (s);
    for (auto* child : getChildren())
        if (child != resizeGrip.get())
            child->setTransform (transform);

    if (resizeGrip != nullptr)
    {
        resizeGrip->scale = s;
        // The grip is a 22-unit square in the lower right corner. At scale 1.5 it is 33 pixels
        // wide and sits at 1467, 888 in the 1500 x 921 window.
        const int d = juce::roundToInt (22.0f * s);
        const auto size = morvel::sizeForScale (s);
        resizeGrip->setBounds (size.x - d, size.y - d, d, d);
    }

    const juce::Rectangle<int> whole (0, 0, morvel::kEditorWidth, morvel::kEditorHeight);
    mainView.setBounds (whole);
    waveform.setBounds (49, 114, 628, 191);
    for (auto* view : std::initializer_list<juce::Component*> { &scopes, &fxView, &deepView, &presetView, &lfoView,
                                                                &chassis })
        view->setBounds (whole);
    if (tourOverlay != nullptr)
        tourOverlay->setBounds (whole);
}

void MorvelAudioProcessorEditor::maybeOfferTour()
{
    // A set MORVEL_PRESET_DIR holds the offer back unless MORVEL_TOUR is set to something as well.
    const bool gated = morvel::platform::getEnvironmentVariable ("MORVEL_PRESET_DIR").isNotEmpty();
    if (processorRef.isDemoInstance)
        return;
    if (gated && morvel::platform::getEnvironmentVariable ("MORVEL_TOUR").isEmpty())
        return;
    if (! morvel::tour::shouldOfferTour())
        return;

    tourOfferDelay.start (650, [this] { openTourWhenReady (25); });
}

void MorvelAudioProcessorEditor::openTourWhenReady (int retries)
{
    // Checked again because time has passed since the call was scheduled: the tour may have been
    // opened or may no longer be due.
    if (tourOverlay != nullptr || processorRef.isDemoInstance || ! morvel::tour::shouldOfferTour())
        return;

    // Each wait uses up one retry. The 25 given by maybeOfferTour make at most 25 x 400 ms = 10 s,
    // after which the tour opens even if the check is still running.
    if (retries > 0 && updateChecker != nullptr && updateChecker->isThreadRunning())
    {
        tourOfferDelay.start (400, [this, retries] { openTourWhenReady (retries - 1); });
        return;
    }
    openTour();
}

// One call can be pending at a time; a new start replaces the earlier function and restarts the
// wait.
void MorvelAudioProcessorEditor::DelayedCall::start (int milliseconds, std::function<void()> f)
{
    call = std::move (f);
    startTimer (milliseconds);
}

void MorvelAudioProcessorEditor::DelayedCall::timerCallback()
{
    // The timer stops and the function is moved out before it runs, because it may call start on
    // this same object, as openTourWhenReady does. Stopping afterwards would cancel that new wait,
    // and calling the member in place would replace the function while it runs.
    stopTimer();
    if (auto f = std::exchange (call, nullptr))
        f();
}

void MorvelAudioProcessorEditor::openTour()
{
    if (tourOverlay != nullptr || processorRef.isDemoInstance)
        return;

    // The rig adds its demo editor above the eight views; the overlay goes above it.
    tourOverlay = std::make_unique<MorvelTourOverlay>();
    tourOverlay->demo = std::make_unique<MorvelTourDemoRig> (*this, tourDemoRealtime);
    tourOverlay->onEditorHidden = [this] (bool hidden) { showPages (! hidden); };
    tourOverlay->onFinished = [this] { closeTourAsync(); };
    addAndMakeVisible (*tourOverlay);
    // resized() runs only when the editor's size changes, so a new overlay needs its bounds and
    // scale set here.
    tourOverlay->setBounds (0, 0, morvel::kEditorWidth, morvel::kEditorHeight);
    tourOverlay->setTransform (juce::AffineTransform::scale (currentScale()));
    if (resizeGrip != nullptr)
        resizeGrip->toFront (false);
    // Started last, when the demo, the callbacks and the stacking are in place.
    tourOverlay->start();
}

// The tour's demo editor drives a live copy of the effect: nothing it does may reach the
// user's files or desktop. Its processor refuses saves, deletes and favourites itself.
void MorvelAudioProcessorEditor::silenceWritePathsOfDemo()
{
    mainView.prepareDragFile = [] {};
    mainView.getDragFilePath = [] { return juce::String(); };
    mainView.startFileDrag = [] (const juce::String&) { return false; };
    presetView.launcher = [] (const juce::String&) { return false; };
}

// The overlay calls this through its own onFinished. Deleting it there would destroy the function
// still running, so the deletion waits for the message loop. If the editor is gone by then, the
// pointer is null and nothing happens.
void MorvelAudioProcessorEditor::closeTourAsync()
{
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<juce::Component> (this)]
    {
        if (auto* editor = dynamic_cast<MorvelAudioProcessorEditor*> (safe.getComponent()))
            editor->closeTour();
    });
}

// The tour can end while the pages are hidden, so they are shown again whatever their state.
void MorvelAudioProcessorEditor::closeTour()
{
    tourOverlay.reset();
    showPages (true);
}

juce::String MorvelAudioProcessorEditor::renderLoopForDrag()
{
    if (processorRef.isDemoInstance)
        return {};

    // Having no file to hand over turns into an empty string.
    return loopDragRender.takeForDrag (LoopDragRender::Settings::read (processorRef)).value_or (juce::String());
}
