# The recordings of the tracks are decoded with libvorbisfile (platform/common/recording.cpp).
pkg_check_modules(VORBISFILE REQUIRED IMPORTED_TARGET GLOBAL vorbisfile vorbis ogg)
target_link_libraries(quorix_platform_common PUBLIC PkgConfig::VORBISFILE)
