#pragma once

#include "tour/TourTarget.h"

#include <functional>
#include <vector>

namespace morvel::tour
{
// What one scripted action of the virtual cursor does on the demo editor.
enum TourActionKind : int
{
    Click = 0,          // fly to the target and click it
    Drag = 1,           // fly to the target and drag from there
    Type = 2,           // fly to the target and type the start of the alternative preset's name
    WaitUntil = 3,      // wait until the demo holds a loop, at most 4500 ms
    WaitForBeat = 4,    // wait until the bar phase lies strictly between 2.9 and 3.3, at most 2200 ms
    Pause = 5,          // wait durationMs
    ShowAltTarget = 6,  // spotlight the current step's alternative Target
    ShowMainTarget = 7, // spotlight its main Target again
    Move = 8            // fly to the target without clicking
};

struct TourAction
{
    int kind = Pause;
    int targetId = 0;                // a spot of the demo's targetPoint
    bool followSpotlight = false;    // Click: the spotlight follows to a highlight around the target
    int pageAfter = -1;              // Click: the demo page that must show after the release
    juce::Point<float> dragDelta;    // Drag: the movement
    float dragEndY = -1.0f;          // Drag: when >= 0, a vertical drag to this absolute y
    double durationMs = 0.0;         // Drag (760 when not above 0) or Pause
};

// The side of the Target outline on which a step card sits.
enum class CardPlacement : int
{
    Above = 0,
    Below = 1,
    Left = 2,
    Right = 3
};

// One step of the tour.
struct TourStep
{
    int page = 0;                        // EditorPage of the demo editor while the step shows
    std::function<Target()> target;      // the spotlight's Target, resolved when needed
    const char* title = "";
    const char* text = "";
    CardPlacement placement = CardPlacement::Right;
    float cardX = 0.0f;      // Below: left edge; Above: left edge when > 0, else right-aligned to the outline
    float cardY = 0.0f;      // Left and Right: top edge
    float cardWidth = 238.0f;
    float pointer = 0.0f;    // x of the vertical pointer (Above, Below), y of the horizontal one (Left,
                             // Right; for Right a value not above 0 means cardY + 38)
    std::vector<TourAction> entryActions; // played by NEXT on its way here; they bring up the page
    std::vector<TourAction> demoActions;  // the demonstration, once per tour
    bool waveformFlag = false;            // holds the region map lit
    std::function<Target()> altTarget;    // shown while the step's alternative flag is set; may be empty
};
} // namespace morvel::tour
