# SDL 1.2 and the picture loader from the web SDK that scripts/build-web-sdk
# builds: the SDL headers in include/SDL, the archives in lib (libpng.a,
# with zlib, is what the loader decodes with).

set(STICKSCOPE_WEB_SDK "" CACHE PATH
    "The web SDK: include/SDL, libSDL.a, libSDL_image.a and libpng.a in lib")
set(sdk_only NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
find_path(SDL_INCLUDE_DIR SDL.h PATHS ${STICKSCOPE_WEB_SDK}/include/SDL ${sdk_only} REQUIRED)
find_library(SDL_STATIC libSDL.a PATHS ${STICKSCOPE_WEB_SDK}/lib ${sdk_only} REQUIRED)
find_library(SDL_IMAGE_STATIC libSDL_image.a PATHS ${STICKSCOPE_WEB_SDK}/lib ${sdk_only} REQUIRED)
find_library(PNG_STATIC libpng.a PATHS ${STICKSCOPE_WEB_SDK}/lib ${sdk_only} REQUIRED)

# Without this emcc puts its own SDL's headers on every include path.
add_compile_options(-sUSE_SDL=0)
add_link_options(-sUSE_SDL=0)
# The machine's node does not search where Debian keeps the modules that
# emcc's optimising link runs.
set_property(GLOBAL PROPERTY RULE_LAUNCH_LINK "env NODE_PATH=/usr/share/nodejs")

add_library(sdl INTERFACE)
target_include_directories(sdl SYSTEM INTERFACE ${SDL_INCLUDE_DIR})
target_link_libraries(sdl INTERFACE ${SDL_STATIC})
add_library(sdl_image INTERFACE)
target_link_libraries(sdl_image INTERFACE ${SDL_IMAGE_STATIC} ${PNG_STATIC} sdl)
# A fixed heap where a malloc that does not fit returns null: the picture
# loader then refuses a picture it has no room for instead of the page
# aborting. 16 MiB (emscripten's default, which the loader's limit counts on)
# holds both pictures at that limit, converted, as image_loader_test checks.
target_link_options(sdl_image INTERFACE -sINITIAL_MEMORY=16777216 -sABORTING_MALLOC=0)
