target_sources(QUIRN PRIVATE
  platform/Platform.cpp)
