# System libraries from Debian's packages (scripts/install-deps).
find_package(PkgConfig REQUIRED)

# OpenCV: only core, imgproc and photo. Debian ships the CMake config only with
# the large libopencv-dev, so the three libraries are found by hand. highgui is
# never linked (it drags in Qt 5).
find_path(OpenCV_INCLUDE_DIR opencv2/core.hpp PATH_SUFFIXES opencv4 REQUIRED)
foreach(mod core imgproc photo)
  find_library(OpenCV_${mod}_LIBRARY NAMES opencv_${mod} REQUIRED)
endforeach()
add_library(velodoc_opencv INTERFACE)
target_include_directories(velodoc_opencv SYSTEM INTERFACE ${OpenCV_INCLUDE_DIR})
target_link_libraries(velodoc_opencv INTERFACE
  ${OpenCV_photo_LIBRARY} ${OpenCV_imgproc_LIBRARY} ${OpenCV_core_LIBRARY})

pkg_check_modules(XLSXWRITER REQUIRED IMPORTED_TARGET xlsxwriter)
pkg_check_modules(AGG REQUIRED IMPORTED_TARGET libagg)
# The archive seal's text: faces found by fontconfig, drawn from FreeType's outlines.
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)

find_package(TIFF REQUIRED)
find_package(JPEG REQUIRED)
find_package(PNG REQUIRED)
find_package(ZLIB REQUIRED)
find_path(PUGIXML_INCLUDE_DIR pugixml.hpp REQUIRED)
find_library(PUGIXML_LIBRARY pugixml REQUIRED)
add_library(velodoc_pugixml INTERFACE)
target_include_directories(velodoc_pugixml SYSTEM INTERFACE ${PUGIXML_INCLUDE_DIR})
target_link_libraries(velodoc_pugixml INTERFACE ${PUGIXML_LIBRARY})

find_package(Threads REQUIRED)
# bzip2: the pinyin table's generator reads the Unihan database compressed.
find_package(BZip2 REQUIRED)

if(VELODOC_BUILD_GUI)
  find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Test)
  set(CMAKE_AUTOMOC ON)
endif()
if(VELODOC_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()

# Helper: velodoc_add_test(name SOURCES... LIBS ...) registers a gtest binary.
function(velodoc_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    VELODOC_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data"
    VELODOC_CORPUS="${PROJECT_SOURCE_DIR}/../shared/corpus")
  # Each test carries its folder's name as its label (batch, app, engine ...).
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS ${folder})
endfunction()
