# SPDX-License-Identifier: MIT
# The noisy line: a proxy that drops, corrupts, duplicates and delays bytes,
# for the hardening tests.
add_library(noisy_line STATIC ${CMAKE_CURRENT_LIST_DIR}/noisy_line.cpp)
target_include_directories(noisy_line PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(noisy_line PUBLIC Threads::Threads)

# Two copies of the library's game core playing through it (tests and bench).
if(TARGET dazido_core)
  add_library(noisy_game STATIC ${CMAKE_CURRENT_LIST_DIR}/noisy_game.cpp)
  target_link_libraries(noisy_game PUBLIC noisy_line dazido_core Threads::Threads)
endif()
