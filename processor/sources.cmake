target_sources(QUIRN PRIVATE
  processor/MorvelAudioProcessor.cpp
  processor/Parameters.cpp)
