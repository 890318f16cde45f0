#pragma once

// Where the preset browser draws and takes clicks. Rectangles are {x, y, width, height};
// names ending in Art are artwork pixels of the 3015 x 1851 canvas, the others design units
// of the 1000 x 614 editor. The star images are drawn by the asset program from the same
// numbers the page stretches them with.
namespace morvel::geometry::presets
{
struct Box
{
    float x, y, w, h;
};

// The display's screen window everything is clipped to.
inline constexpr Box kScreenWindow { 57.38f, 99.83f, 880.60f, 258.71f };

// GO BACK and the separators of the left column.
inline constexpr Box kBack { 64.68f, 103.48f, 76.29f, 14.93f };
inline constexpr Box kBackText { 86.90f, 104.81f, 86.24f, 11.61f };
inline constexpr Box kColumnSeparator { 284.91f, 113.43f, 1.33f, 163.85f };
inline constexpr Box kChipsSeparator { 57.38f, 210.58f, 196.35f, 1.33f };

// Category chips: the wheel area, the clip and hit area, the scrollbar; artwork layout.
inline constexpr Box kChipsWheelArea { 57.38f, 128.69f, 215.59f, 71.31f };
inline constexpr Box kChipsClip { 62.35f, 128.69f, 195.69f, 70.32f };
inline constexpr Box kChipsScrollbar { 265.34f, 129.68f, 8.62f, 67.33f };
inline constexpr Box kChipsTrack { 267.33f, 129.68f, 3.98f, 67.33f };
inline constexpr float kChipsThumbX = 267.66f, kChipsThumbWidth = 3.3167f;
inline constexpr float kChipStartXArt = 196.0f, kChipStartYArt = 394.0f;
inline constexpr float kChipRowPitchArt = 67.0f, kChipGapArt = 16.0f, kChipRowWidthArt = 574.0f;
inline constexpr float kChipHeight = 16.2521f, kFavChipWidthArt = 78.0f, kChipPaddingArt = 50.0f;
inline constexpr float kChipsViewHeightArt = 212.0f;

// The search header strip, the result list and its scrollbar.
inline constexpr Box kHeaderStrip { 311.77f, 98.18f, 451.08f, 39.80f };
inline constexpr Box kSaveButton { 762.85f, 105.47f, 159.20f, 16.58f };
inline constexpr Box kNameHeader { 318.41f, 146.27f, 49.75f, 18.57f };
inline constexpr Box kListWheelArea { 317.41f, 165.84f, 620.57f, 132.67f };
inline constexpr Box kList { 317.41f, 168.82f, 602.32f, 129.02f };
inline constexpr float kListBottom = 297.84f;
inline constexpr Box kListScrollbar { 932.01f, 148.59f, 7.96f, 138.64f };
inline constexpr float kRowPitchArt = 55.43f, kFirstRowTopArt = 524.0f;
inline constexpr int kVisibleRows = 7;
inline constexpr float kStarX = 524.62f, kStarWidth = 9.887f, kStarHeight = 9.446f;
inline constexpr float kStarHitX = 516.75f, kStarHitWidth = 26.534f;

// The blocks the page keeps as layers: the left column's separators and banks title, the chips
// with their scrollbar, the banks with theirs, the column headers with the rows and the list's
// scrollbar, the list section the save dialog takes over, and the footer.
inline constexpr Box kSideArea { 57.38f, 113.43f, 228.86f, 163.85f };
inline constexpr Box kBanksTitle { 65.34f, 222.55f, 152.57f, 15.59f };
inline constexpr Box kChipsArea { 62.35f, 128.69f, 211.61f, 70.32f };
inline constexpr Box kListLayerArea { 317.41f, 146.27f, 622.56f, 151.57f };
inline constexpr Box kListSection { 311.77f, 98.18f, 626.21f, 260.36f };
inline constexpr Box kFooterArea { 317.41f, 308.30f, 620.59f, 50.25f };

// The expansion banks panel.
inline constexpr Box kBanksArea { 58.37f, 243.12f, 215.59f, 50.75f };
inline constexpr Box kBanksScrollbar { 265.34f, 244.44f, 8.62f, 48.09f };
inline constexpr float kBankRowPitchArt = 51.0f;

// The footer: the mix bar's hit rectangle and its repaint strip.
inline constexpr Box kMixBar { 751.24f, 333.67f, 125.04f, 15.92f };
inline constexpr Box kMixReadout { 746.27f, 334.99f, 135.99f, 13.27f };
inline constexpr float kFooterLogoAnchorArt = 2182.0f;

// Save dialog fields and buttons.
inline constexpr Box kNameField { 324.0f, 167.0f, 232.0f, 25.0f };
inline constexpr Box kAuthorField { 570.0f, 167.0f, 212.0f, 25.0f };
inline constexpr Box kDialogCancel { 842.45f, 105.47f, 79.60f, 16.58f };
inline constexpr Box kDialogSave { 796.02f, 167.50f, 119.40f, 24.54f };

// Star artwork: the image size in pixels and the five-pointed star inside it, in image pixels. The
// page stretches the images into the star rectangles above.
inline constexpr int kStarImageWidth = 179, kStarImageHeight = 171;
inline constexpr float kStarOuterRadius = 84.0f;
inline constexpr float kStarInnerRadius = 35.3f;
inline constexpr float kStarCentreX = 89.5f;
inline constexpr float kStarCentreY = 85.5f + 0.0955f * kStarOuterRadius; // equal margins above and below
inline constexpr float kStarCornerRounding = 8.0f;
inline constexpr float kStarOutlineWidth = 13.0f;
} // namespace morvel::geometry::presets
