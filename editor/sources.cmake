target_sources(QUIRN PRIVATE
  editor/MorvelAudioProcessorEditor.cpp
  editor/shell/EditorContext.cpp
  editor/shell/EditorScale.cpp
  editor/shell/MorvelResizeGrip.cpp
  editor/toolkit/ViewToolkit.cpp
  editor/main/MorvelView.cpp
  editor/main/MorvelWaveform.cpp
  editor/main/MorvelChassisControls.cpp
  editor/pages/MorvelFxScopes.cpp
  editor/pages/MorvelFxView.cpp
  editor/pages/MorvelDeepView.cpp
  editor/pages/MorvelPresetView.cpp
  editor/pages/ArtworkText.cpp
  editor/pages/PageFooter.cpp
  editor/pages/MorvelLfoView.cpp)
