# The game's service keys, push ids, ad units and store id are settings kept out of the sources:
# RAVELMOOR_GAME_SETTINGS names a file of NAME=value lines. Without one the build writes a file of
# stand-in values into the build tree. The values reach one generated header and nothing logs them.
set(RAVELMOOR_GAME_SETTINGS "" CACHE FILEPATH "The game's service keys and store ids: a file of NAME=value lines")
set(GAME_SETTING_NAMES ANALYTICS_KEY ONESIGNAL_APP_ID GCM_PROJECT_NUMBER BANNER_AD_UNIT INTERSTITIAL_AD_UNIT APPLE_APP_ID
  APP_NAME_CN APP_NAME_TW)

set(game_settings_file "${RAVELMOOR_GAME_SETTINGS}")
if(NOT game_settings_file)
  set(game_settings_file ${CMAKE_CURRENT_BINARY_DIR}/game-settings.conf)
  if(NOT EXISTS ${game_settings_file})
    file(WRITE ${game_settings_file}
      "ANALYTICS_KEY=RAVELMOORGAMEKEY0000\n"
      "ONESIGNAL_APP_ID=5f0c2d1e-8a3b-4c6d-9e7f-a1b2c3d4e5f6\n"
      "GCM_PROJECT_NUMBER=104857600123\n"
      "BANNER_AD_UNIT=banner-unit\n"
      "INTERSTITIAL_AD_UNIT=interstitial-unit\n"
      "APPLE_APP_ID=1100000001\n"
      "APP_NAME_CN=Fernhollow 3?\n"
      "APP_NAME_TW=Fernhollow 3?\n")
  endif()
endif()
if(NOT EXISTS ${game_settings_file})
  message(FATAL_ERROR "RAVELMOOR_GAME_SETTINGS: no file ${game_settings_file}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${game_settings_file})

file(STRINGS ${game_settings_file} game_settings_lines ENCODING UTF-8)
foreach(line IN LISTS game_settings_lines)
  if(line MATCHES "^([A-Z_]+)=(.*)$")
    set(name ${CMAKE_MATCH_1})
    set(value "${CMAKE_MATCH_2}")
    if(NOT name IN_LIST GAME_SETTING_NAMES)
      message(FATAL_ERROR "${game_settings_file}: unknown setting ${name}")
    endif()
    # The value becomes a C string: quotes and backslashes have no place in it.
    if(value MATCHES "[\"\\\\]")
      message(FATAL_ERROR "${game_settings_file}: ${name} holds a quote or a backslash")
    endif()
    set(GAME_SETTING_${name} "${value}")
  elseif(NOT line MATCHES "^[ \t]*(#.*)?$")
    message(FATAL_ERROR "${game_settings_file}: not a NAME=value line: ${line}")
  endif()
endforeach()
foreach(name IN LISTS GAME_SETTING_NAMES)
  if(NOT DEFINED GAME_SETTING_${name})
    message(FATAL_ERROR "${game_settings_file}: ${name} is missing")
  endif()
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/GameSettings.h.in ${CMAKE_CURRENT_BINARY_DIR}/settings/game/GameSettings.h @ONLY)
