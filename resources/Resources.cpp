/*
 * Looks up embedded files by role index or by file name in one constant table. Both lookups scan
 * the rows from the start and return a copy of the first matching Resource, or a default one with
 * null pointers and size 0 when nothing matches. A failed lookup is therefore told by isEmpty(),
 * not by an error. The copy holds pointers to the QuirnBinaryData bytes, not the bytes themselves,
 * so callers must not free them.
 */
#include "resources/Resources.h"

#include "QuirnBinaryData.h"

#include <cstring>

namespace morvel::resources
{
namespace
{
// Pairs a role with its file, because the index values have gaps and a row's position is not its
// index: boldFont is the third row but has index 4.
struct Entry
{
    // The key that get() compares; it has to be unique, since a second row with the same index
    // would never be reached.
    Index index;
    Resource resource;
};

// One row per embedded file, in index order.
const Entry table[] = {
    { dustSample, { "dust.wav", QuirnBinaryData::dust_wav, (size_t) QuirnBinaryData::dust_wavSize } },
    { lfoKnobRing, { "lfo-knob-ring.png", QuirnBinaryData::lfoknobring_png, (size_t) QuirnBinaryData::lfoknobring_pngSize } },
    { boldFont, { "Inter-Bold.ttf", QuirnBinaryData::InterBold_ttf, (size_t) QuirnBinaryData::InterBold_ttfSize } },
    { pressedReelSheet, { "reel-pressed.png", QuirnBinaryData::reelpressed_png, (size_t) QuirnBinaryData::reelpressed_pngSize } },
    { faderCapFrames, { "fader-cap-frames.zip", QuirnBinaryData::fadercapframes_zip, (size_t) QuirnBinaryData::fadercapframes_zipSize } },
    { cablePlug, { "cable-plug.png", QuirnBinaryData::cableplug_png, (size_t) QuirnBinaryData::cableplug_pngSize } },
    { recDot, { "rec-dot.png", QuirnBinaryData::recdot_png, (size_t) QuirnBinaryData::recdot_pngSize } },
    { backArrow, { "back-arrow.png", QuirnBinaryData::backarrow_png, (size_t) QuirnBinaryData::backarrow_pngSize } },
    { displayFont, { "ScienceGothic-Regular.ttf", QuirnBinaryData::ScienceGothicRegular_ttf, (size_t) QuirnBinaryData::ScienceGothicRegular_ttfSize } },
    { starOutline, { "star-outline.png", QuirnBinaryData::staroutline_png, (size_t) QuirnBinaryData::staroutline_pngSize } },
    { knobPanel, { "knob-panel.png", QuirnBinaryData::knobpanel_png, (size_t) QuirnBinaryData::knobpanel_pngSize } },
    { starFilled, { "star-filled.png", QuirnBinaryData::starfilled_png, (size_t) QuirnBinaryData::starfilled_pngSize } },
    { footerLogo, { "footer-logo.svg", QuirnBinaryData::footerlogo_svg, (size_t) QuirnBinaryData::footerlogo_svgSize } },
    { lfoTargetDot, { "lfo-target-dot.png", QuirnBinaryData::lfotargetdot_png, (size_t) QuirnBinaryData::lfotargetdot_pngSize } },
    { knobCaps, { "knob-caps.png", QuirnBinaryData::knobcaps_png, (size_t) QuirnBinaryData::knobcaps_pngSize } },
    { faderSlot, { "fader-slot.png", QuirnBinaryData::faderslot_png, (size_t) QuirnBinaryData::faderslot_pngSize } },
    { dragHandle, { "drag-handle.png", QuirnBinaryData::draghandle_png, (size_t) QuirnBinaryData::draghandle_pngSize } },
    { modeMarkerEcho, { "mode-marker-echo.png", QuirnBinaryData::modemarkerecho_png, (size_t) QuirnBinaryData::modemarkerecho_pngSize } },
    { background, { "background.png", QuirnBinaryData::background_png, (size_t) QuirnBinaryData::background_pngSize } },
    { demoLoop, { "demo-loop.flac", QuirnBinaryData::demoloop_flac, (size_t) QuirnBinaryData::demoloop_flacSize } },
    { knob2PointerFrames, { "knob2-pointer-frames.zip", QuirnBinaryData::knob2pointerframes_zip, (size_t) QuirnBinaryData::knob2pointerframes_zipSize } },
    { loopButtonPressed, { "loop-button-pressed.png", QuirnBinaryData::loopbuttonpressed_png, (size_t) QuirnBinaryData::loopbuttonpressed_pngSize } },
    { releasedReelSheet, { "reel-released.png", QuirnBinaryData::reelreleased_png, (size_t) QuirnBinaryData::reelreleased_pngSize } },
    { loopButtonPressedLoopAvailable, { "loop-button-pressed-loop.png", QuirnBinaryData::loopbuttonpressedloop_png, (size_t) QuirnBinaryData::loopbuttonpressedloop_pngSize } },
    { loopButtonReleased, { "loop-button-released.png", QuirnBinaryData::loopbuttonreleased_png, (size_t) QuirnBinaryData::loopbuttonreleased_pngSize } },
    { knob0PointerFrames, { "knob0-pointer-frames.zip", QuirnBinaryData::knob0pointerframes_zip, (size_t) QuirnBinaryData::knob0pointerframes_zipSize } },
    { deepKnob, { "deep-knob.png", QuirnBinaryData::deepknob_png, (size_t) QuirnBinaryData::deepknob_pngSize } },
    { modeMarkerGrain, { "mode-marker-grain.png", QuirnBinaryData::modemarkergrain_png, (size_t) QuirnBinaryData::modemarkergrain_pngSize } },
    { backgroundHiRes, { "background-hires.png", QuirnBinaryData::backgroundhires_png, (size_t) QuirnBinaryData::backgroundhires_pngSize } },
    { modeMarkerReverse, { "mode-marker-reverse.png", QuirnBinaryData::modemarkerreverse_png, (size_t) QuirnBinaryData::modemarkerreverse_pngSize } },
    { monoFont, { "JetBrainsMono-Regular.ttf", QuirnBinaryData::JetBrainsMonoRegular_ttf, (size_t) QuirnBinaryData::JetBrainsMonoRegular_ttfSize } },
    { modeMarkerSpace, { "mode-marker-space.png", QuirnBinaryData::modemarkerspace_png, (size_t) QuirnBinaryData::modemarkerspace_pngSize } },
    { knob1PointerFrames, { "knob1-pointer-frames.zip", QuirnBinaryData::knob1pointerframes_zip, (size_t) QuirnBinaryData::knob1pointerframes_zipSize } },
    { loopButtonReleasedLoopAvailable, { "loop-button-released-loop.png", QuirnBinaryData::loopbuttonreleasedloop_png, (size_t) QuirnBinaryData::loopbuttonreleasedloop_pngSize } },
    { signalFlowSelector, { "signal-flow-selector.png", QuirnBinaryData::signalflowselector_png, (size_t) QuirnBinaryData::signalflowselector_pngSize } },
};

// Tied by hand to the enumerator with the largest value, now 56. A role added above it must
// replace it here, or count() falls short and loops up to count() miss the new role, although
// get() would still find it.
constexpr int highestIndex = signalFlowSelector;
} // namespace

// The upper bound for walking the indices, 57 at present, and not the number of embedded files.
// Such a walk meets the gaps too, so each result needs an isEmpty() check.
int count() noexcept
{
    return highestIndex + 1;
}

// Compares the stored index instead of subscripting the table, so no bounds check is needed: -1, 2
// and 1000 match no row and all give an empty resource.
Resource get (int index) noexcept
{
    for (const auto& entry : table)
        if (entry.index == index)
            return entry.resource;
    return {};
}

// The match is exact and case-sensitive and uses the embedded file name, extension included:
// "dust.wav" is found, while "Dust.wav" and the identifier form "dust_wav" are not.
Resource find (const char* name) noexcept
{
    // strcmp must not be given a null pointer, so a null name skips the search and ends as not
    // found. The table's own names are all literals and need no such check.
    if (name != nullptr)
        for (const auto& entry : table)
            if (std::strcmp (entry.resource.name, name) == 0)
                return entry.resource;
    return {};
}
} // namespace morvel::resources
