#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "editor/main/LoopDragRender.h"
#include "editor/main/MorvelChassisControls.h"
#include "editor/main/MorvelView.h"
#include "editor/main/MorvelWaveform.h"
#include "editor/pages/MorvelDeepView.h"
#include "editor/pages/MorvelFxScopes.h"
#include "editor/pages/MorvelFxView.h"
#include "editor/pages/MorvelLfoView.h"
#include "editor/pages/MorvelPresetView.h"
#include "editor/shell/EditorContext.h"
#include "editor/shell/EditorPage.h"
#include "editor/shell/MorvelResizeGrip.h"
#include "editor/toolkit/LayerCache.h"
#include "tour/MorvelTourOverlay.h"

#include <functional>
#include <memory>

class MorvelAudioProcessor;

namespace morvel::update
{
class Checker;
}

// The plug-in editor. It owns the views and their shared context, shows one page at a
// time with the hardware strip above it, scales everything from a 1000 x 614 design area,
// follows the host transport for autoplay and offers the guided tour. Message thread.
class MorvelAudioProcessorEditor : public juce::AudioProcessorEditor,
                                   public juce::AudioProcessorValueTreeState::Listener,
                                   public juce::AsyncUpdater,
                                   public juce::Timer
{
public:
    explicit MorvelAudioProcessorEditor (MorvelAudioProcessor&);
    ~MorvelAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void parameterChanged (const juce::String& id, float value) override;
    void handleAsyncUpdate() override;
    void timerCallback() override;

    // Shows page p: the main page's three views, or one of the four pages.
    void setPage (EditorPage p);
    // Shows the current page and the strip again, or hides all eight views.
    void showPages (bool shown);
    // Copies engine state and the selected preset from the processor into the context.
    void refreshFromProcessor();

    // Resizes to scale s (clamped to 0.75..1.5), keeping the position; uiScale is not stored.
    void setUiScale (float s);
    // The largest scale at which the editor still fits its display's user area; 1.5 when unknown.
    float fitScaleForDisplay();
    // Shrinks to the display fit when the editor is too large for its display.
    void shrinkToFitDisplay();

    // Schedules the tour 650 ms from now when it may be offered.
    void maybeOfferTour();
    // Opens the tour, waiting in 400 ms steps (at most retries) while the update check runs.
    void openTourWhenReady (int retries);
    void openTour();
    // Deletes the tour overlay and shows the pages again, from the message loop.
    void closeTourAsync();

    // The drag-out's WAV file of the current loop, rendered in the background since the
    // press on the drag handle; empty when there is no loop or writing failed, and also
    // while the file is still being written (the drag waits while isDragFilePending holds).
    // A file made with other settings than the current ones is rendered again, never here.
    juce::String renderLoopForDrag();

    // The scale the editor's size stands for: max(min(h / 614, w / 1000), 0.1).
    float currentScale() const;
    static bool predecodeArt();

    MorvelAudioProcessor& processorRef;
    // Decodes the large artwork side by side before the views below load it; always true.
    const bool artPredecoded;
    EditorContext context;
    bool lastHostPlaying = false;
    int repaintTicks = 0;
    juce::Image background;
    juce::Image backgroundHiRes; // null until a display needs it; decoded off the message thread
    std::unique_ptr<MorvelResizeGrip> resizeGrip;
    int startupTicks = 0; // showing ticks counted up to 20

    MorvelView mainView;
    MorvelWaveform waveform;
    MorvelFxScopes scopes;
    MorvelFxView fxView;
    MorvelDeepView deepView;
    MorvelPresetView presetView;
    MorvelLfoView lfoView;
    MorvelChassisControls chassis;

    std::unique_ptr<morvel::update::Checker> updateChecker; // null when no check was due
    // The tour overlay while the tour runs, else null.
    std::unique_ptr<MorvelTourOverlay> tourOverlay;
    // Whether openTour's demo rig renders from its own clock (tests drive one that does not).
    bool tourDemoRealtime = true;
    // The drag-out's file, rendered in the background from the press on the drag handle.
    LoopDragRender loopDragRender { processorRef };

    EditorPage page = EditorPage::Main;
    EditorPage deepReturnPage = EditorPage::Fx;      // where the deep page's back button goes
    EditorPage presetReturnPage = EditorPage::Main;  // where the preset page's close goes

private:
    // A one-shot delay that dies with the editor, so a closed editor leaves no call pending.
    class DelayedCall : public juce::Timer
    {
    public:
        void start (int milliseconds, std::function<void()> f);
        void timerCallback() override;

    private:
        std::function<void()> call;
    };

    void installChassisCallbacks();
    void installContext();
    void connectViews();
    void installMainViewCallbacks();
    void installPageCallbacks();
    void installResizeGrip();
    void closeTour();
    void silenceWritePathsOfDemo();
    void stepRegion (int direction);
    int regionCount() const;
    void onResizeStart();
    void requestHiResBackground();

    bool hiResRequested = false; // a decode of backgroundHiRes is under way
    morvel::LayerCache backgroundLayer { true }; // the background at the device scale it was last painted at
    DelayedCall tourOfferDelay;   // the offer's 650 ms wait and the 400 ms waits for the update check

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvelAudioProcessorEditor)
};
