target_sources(QUIRN PRIVATE
  tour/TourState.cpp
  tour/TourTarget.cpp
  tour/MorvelTourOverlay.cpp
  tour/MorvelTourOverlayAnimation.cpp
  tour/MorvelTourOverlayDrawing.cpp
  tour/TourSteps.cpp
  tour/MorvelTourDemoRig.cpp
  tour/MorvelTourDemoInput.cpp)
