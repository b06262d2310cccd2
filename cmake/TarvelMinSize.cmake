# SPDX-FileCopyrightText: 2026 The libtarvel authors
# SPDX-License-Identifier: MIT
# Size tuning of MinSizeRel builds (TARVEL_SIZE_TUNING, on in the presets;
# a plain MinSizeRel build gets CMake's -Os and the caller's flags alone):
# the library for small devices, as small as it can be while it stays a
# correct shared library with the same exports and needs (scripts/size-table
# measures it).
#  - every function and object in a section of its own, unused ones dropped
#    at the link;
#  - no unwind tables (nothing unwinds through C++ without exceptions);
#  - no start files: the library has no constructors, destructors or
#    transactional-memory clones, so crti/crtbeginS only add code, _init,
#    _fini and imports (-z defs would fail the link if they were needed);
#  - no build-id note (36 bytes; the other build types keep theirs for
#    debug-symbol packages);
#  - on MIPS, MIPS16e code, about a third smaller than MIPS32.  It runs on
#    CPUs with the MIPS16e ASE (most embedded MIPS32 cores: 4KE, 24K, 34K,
#    74K, 1004K); turn TARVEL_MIPS16 off for the others.
option(TARVEL_SIZE_TUNING "MinSizeRel builds: the size tuning below (on in the presets)" OFF)
option(TARVEL_MIPS16 "Size-tuned MinSizeRel builds for MIPS: compile the library as MIPS16e code" ON)
if(NOT TARVEL_SIZE_TUNING)
  return()
endif()

target_compile_options(tarvel PRIVATE
  "$<$<CONFIG:MinSizeRel>:-ffunction-sections;-fdata-sections;-fno-unwind-tables>")
target_link_options(tarvel PRIVATE
  "$<$<CONFIG:MinSizeRel>:-nostartfiles;-Wl,--gc-sections;-Wl,--build-id=none>")
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^mips" AND TARVEL_MIPS16)
  target_compile_options(tarvel PRIVATE "$<$<CONFIG:MinSizeRel>:-mips16>")
endif()
