#pragma once

#include <cstddef>

// The embedded resources (images, typefaces, frame archives, audio clips), reached by index
// or by name through one table. An index names a role; a role whose file is not embedded
// reads as an empty resource.
namespace morvel::resources
{
struct Resource
{
    const char* name = nullptr; // file name as embedded, e.g. "dust.wav"
    const void* data = nullptr;
    size_t size = 0;

    bool isEmpty() const noexcept { return data == nullptr || size == 0; }
};

// Indices into the table. Gaps are indices no role uses.
enum Index : int
{
    dustSample = 0,                      // WAV: the vinyl engine's crackle loop
    lfoKnobRing = 1,                     // PNG 681 x 681: the LFO page's open knob ring
    boldFont = 4,                        // TTF: Inter Bold
    pressedReelSheet = 5,                // PNG 1580 x 1700: reel cells of the pressed LOOP button, 10 x 20
    faderCapFrames = 7,                  // ZIP of 101 PNG frames: the fader cap
    cablePlug = 8,                       // PNG 291 x 204
    recDot = 10,                         // PNG 233 x 233
    backArrow = 11,                      // PNG 162 x 88: the pages' GO BACK arrow
    displayFont = 12,                    // TTF: Science Gothic Regular
    starOutline = 13,                    // PNG 179 x 171
    knobPanel = 14,                      // PNG 1042 x 378
    starFilled = 16,                     // PNG 179 x 171
    footerLogo = 21,                     // SVG, white fills: the WEXMOOR wordmark
    lfoTargetDot = 23,                   // PNG 108 x 108: the LFO page's target dot, re-hued per target
    knobCaps = 24,                       // PNG 1091 x 422
    faderSlot = 25,                      // PNG 242 x 27
    dragHandle = 27,                     // PNG 139 x 80
    modeMarkerEcho = 28,                 // PNG 108 x 108
    background = 29,                     // PNG 2000 x 1228
    demoLoop = 31,                       // FLAC: the tour's demo loop
    knob2PointerFrames = 32,             // ZIP of 101 PNG frames: MIX knob pointer
    loopButtonPressed = 33,              // PNG
    releasedReelSheet = 34,              // PNG 1740 x 1880: reel cells of the released LOOP button, 10 x 20
    loopButtonPressedLoopAvailable = 35, // PNG
    loopButtonReleased = 38,             // PNG
    knob0PointerFrames = 39,             // ZIP of 101 PNG frames: LOOP VOL knob pointer
    deepKnob = 41,                       // PNG 1134 x 1134
    modeMarkerGrain = 42,                // PNG 108 x 108
    backgroundHiRes = 43,                // PNG 3015 x 1851
    modeMarkerReverse = 44,              // PNG 108 x 108
    monoFont = 50,                       // TTF: JetBrains Mono Regular
    modeMarkerSpace = 51,                // PNG 108 x 108
    knob1PointerFrames = 52,             // ZIP of 101 PNG frames: FILTER knob pointer
    loopButtonReleasedLoopAvailable = 55, // PNG
    signalFlowSelector = 56,             // PNG 1812 x 133: the effect-chain page's CHAIN/PARALLEL/SPIRAL strip
};

// One past the highest index.
int count() noexcept;
// The resource at index, or an empty one when out of range or not embedded.
Resource get (int index) noexcept;
// The resource with this file name, or an empty one.
Resource find (const char* name) noexcept;
} // namespace morvel::resources
