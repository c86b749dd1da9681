# The noisy line: a proxy that drops, corrupts, duplicates and delays bytes,
# for the hardening tests.
add_library(noisy_line STATIC ${CMAKE_CURRENT_LIST_DIR}/noisy_line.cpp)
target_include_directories(noisy_line PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(noisy_line PUBLIC Threads::Threads)
