target_sources(QUIRN PRIVATE
  editor/MorvelAudioProcessorEditor.cpp)
