target_sources(QUIRN PRIVATE
  loop/FreezeProcessor.cpp
  loop/FreezeExport.cpp
  loop/FreezePlayback.cpp
  loop/FreezeSnapshot.cpp
  loop/FreezePitchCache.cpp
  loop/FreezePitchedPlayback.cpp)
