# Window classes of the demo properties: the properties dialog and the player description.
list(APPEND REELCASTER_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/TPlayerDescription.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TPropForm.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TEventsTab.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TCutClipForm.cpp
)
