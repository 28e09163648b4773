# The Windows build's codecs: static libraries that scripts/build_windows_codecs.sh builds from
# Debian's source packages into one prefix, given as -DVEMO_WINDOWS_CODECS=PREFIX. Imported here
# under the names the Linux build's find modules give (TIFF::TIFF, PNG::PNG), so the rooms that
# use them link them alike.
set(VEMO_WINDOWS_CODECS "" CACHE PATH "The codecs' prefix made by scripts/build_windows_codecs.sh")
if(NOT EXISTS "${VEMO_WINDOWS_CODECS}/.complete")
  message(FATAL_ERROR "Build the codecs with scripts/build_windows_codecs.sh and pass -DVEMO_WINDOWS_CODECS=PREFIX")
endif()
set(codecs ${VEMO_WINDOWS_CODECS})
add_library(vemo_codec_zlib STATIC IMPORTED GLOBAL)
set_target_properties(vemo_codec_zlib PROPERTIES IMPORTED_LOCATION ${codecs}/lib/libz.a
  INTERFACE_INCLUDE_DIRECTORIES ${codecs}/include)
add_library(vemo_codec_jpeg STATIC IMPORTED GLOBAL)
set_target_properties(vemo_codec_jpeg PROPERTIES IMPORTED_LOCATION ${codecs}/lib/libjpeg.a
  INTERFACE_INCLUDE_DIRECTORIES ${codecs}/include)
add_library(TIFF::TIFF STATIC IMPORTED GLOBAL)
set_target_properties(TIFF::TIFF PROPERTIES IMPORTED_LOCATION ${codecs}/lib/libtiff.a
  INTERFACE_INCLUDE_DIRECTORIES ${codecs}/include INTERFACE_LINK_LIBRARIES "vemo_codec_jpeg;vemo_codec_zlib")
add_library(vemo_codec_openjp2 STATIC IMPORTED GLOBAL)
set_target_properties(vemo_codec_openjp2 PROPERTIES IMPORTED_LOCATION ${codecs}/lib/libopenjp2.a
  INTERFACE_INCLUDE_DIRECTORIES ${codecs}/include INTERFACE_COMPILE_DEFINITIONS OPJ_STATIC)
add_library(PNG::PNG STATIC IMPORTED GLOBAL)
set_target_properties(PNG::PNG PROPERTIES IMPORTED_LOCATION ${codecs}/lib/libpng.a
  INTERFACE_INCLUDE_DIRECTORIES ${codecs}/include INTERFACE_LINK_LIBRARIES vemo_codec_zlib)
