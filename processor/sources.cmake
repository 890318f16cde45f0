target_sources(QUIRN PRIVATE
  processor/MorvelAudioProcessor.cpp
  processor/ProcessingCore.cpp
  processor/EffectChain.cpp
  processor/SpiralRing.cpp
  processor/LfoRouting.cpp
  processor/PresetApply.cpp
  processor/Parameters.cpp
  processor/Transport.cpp
  processor/DryDelayLine.cpp
  processor/LfoBank.cpp
  processor/LfoSlots.cpp
  processor/PresetTree.cpp)
