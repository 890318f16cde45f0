target_sources(QUIRN PRIVATE)
