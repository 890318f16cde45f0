target_sources(QUIRN PRIVATE
  pitch/PitchShifter.cpp
  pitch/RealFft.cpp
  pitch/RubberBandBackend.cpp
  pitch/SpectralBackend.cpp)
