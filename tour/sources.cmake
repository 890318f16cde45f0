target_sources(QUIRN PRIVATE
  tour/TourState.cpp
  tour/TourTarget.cpp
  tour/MorvelTourOverlay.cpp
  tour/MorvelTourOverlayAnimation.cpp
  tour/MorvelTourOverlayDrawing.cpp
  tour/TourSteps.cpp)
