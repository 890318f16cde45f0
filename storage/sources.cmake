target_sources(QUIRN PRIVATE
  storage/DataFolder.cpp
  storage/FactoryBank.cpp
  storage/Favourites.cpp
  storage/HistoryEncoding.cpp
  storage/HistoryTextCache.cpp
  storage/PluginState.cpp
  storage/PresetEntry.cpp
  storage/PresetFile.cpp
  storage/PresetFolders.cpp
  storage/PresetLibrary.cpp
  storage/PresetNames.cpp
  storage/SafeFiles.cpp
  storage/UpdateChecker.cpp)
