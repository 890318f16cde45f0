target_sources(QUIRN PRIVATE
  dsp/SharedDsp.cpp)
