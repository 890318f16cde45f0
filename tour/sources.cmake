target_sources(QUIRN PRIVATE
  tour/TourState.cpp)
