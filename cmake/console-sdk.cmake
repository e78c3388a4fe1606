# SDL 1.2 and SDL_image from a console SDK of static libraries: the SDL
# headers in include/SDL, the archives in lib, and SDL's bin/sdl-config.

set(sdk_only NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
find_path(SDL_INCLUDE_DIR SDL.h PATHS ${STICKSCOPE_SDK_DIR}/include/SDL ${sdk_only} REQUIRED)
find_library(SDL_STATIC libSDL.a PATHS ${STICKSCOPE_SDK_DIR}/lib ${sdk_only} REQUIRED)
find_program(SDL_CONFIG sdl-config PATHS ${STICKSCOPE_SDK_DIR}/bin ${sdk_only} REQUIRED)

# What static SDL needs besides itself (threads, maths and the like), as its
# sdl-config names it. The -L and -lSDL in there are left out: libSDL.a is
# linked by its path, whatever prefix the SDK was built for.
execute_process(COMMAND ${SDL_CONFIG} --static-libs OUTPUT_VARIABLE sdl_static_libs
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
separate_arguments(sdl_static_libs UNIX_COMMAND "${sdl_static_libs}")
list(FILTER sdl_static_libs INCLUDE REGEX "^-l|^-pthread$")
list(REMOVE_ITEM sdl_static_libs -lSDL)

# SDL_image, then the image libraries it can call into, in link order.
# libpng and zlib are needed for PNG; the others are linked when the SDK has
# them, since SDL_image may have been built with JPEG, TIFF or WebP support.
set(SDL_IMAGE_REQUIRED SDL_image png z)
set(SDL_IMAGE_LINK_ORDER SDL_image tiff webp jpeg Lerc deflate jbig zstd lzma png z)

set(sdl_image_archives)
foreach(lib ${SDL_IMAGE_LINK_ORDER})
    if(lib IN_LIST SDL_IMAGE_REQUIRED)
        set(required REQUIRED)
    else()
        set(required)
    endif()
    find_library(${lib}_STATIC lib${lib}.a PATHS ${STICKSCOPE_SDK_DIR}/lib ${sdk_only} ${required})
    if(${lib}_STATIC)
        list(APPEND sdl_image_archives ${${lib}_STATIC})
    endif()
endforeach()

add_library(sdl INTERFACE)
target_include_directories(sdl SYSTEM INTERFACE ${SDL_INCLUDE_DIR})
target_link_libraries(sdl INTERFACE ${SDL_STATIC} ${sdl_static_libs})
add_library(sdl_image INTERFACE)
target_link_libraries(sdl_image INTERFACE ${sdl_image_archives} sdl)
