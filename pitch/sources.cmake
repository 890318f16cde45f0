target_sources(QUIRN PRIVATE
  pitch/PitchShifter.cpp
  pitch/RubberBandBackend.cpp)
