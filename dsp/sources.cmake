target_sources(QUIRN PRIVATE
  dsp/SharedDsp.cpp
  dsp/GrainEngine.cpp
  dsp/EchoEngine.cpp
  dsp/SpaceEngine.cpp
  dsp/VinylEngine.cpp
  dsp/ReverseEngine.cpp
  dsp/DriveEngine.cpp
  dsp/HalftimeEngine.cpp
  dsp/MasterFilter.cpp)
