# Libraries from Debian (installed by scripts/setup) and the pinned SQLite amalgamation.

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(fmt REQUIRED)
find_package(ICU 72 REQUIRED COMPONENTS uc i18n)
find_package(GTest REQUIRED)
find_package(date REQUIRED)
pkg_check_modules(CMARK_GFM REQUIRED IMPORTED_TARGET libcmark-gfm)
if(CORVANE_BENCH)
  find_package(benchmark REQUIRED)
endif()
