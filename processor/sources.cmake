target_sources(QUIRN PRIVATE
  processor/MorvelAudioProcessor.cpp
  processor/ProcessingCore.cpp
  processor/EffectChain.cpp
  processor/SpiralRing.cpp
  processor/LfoRouting.cpp
  processor/Parameters.cpp
  processor/Transport.cpp
  processor/DryDelayLine.cpp
  processor/LfoBank.cpp
  processor/FreezeProcessor.cpp
  processor/FreezePlayback.cpp
  processor/FreezeSnapshot.cpp
  processor/FreezePitchCache.cpp
  processor/FreezePitchedPlayback.cpp
  processor/PitchShifter.cpp
  processor/RubberBandBackend.cpp
  processor/PresetTree.cpp)
