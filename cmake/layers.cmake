# One static library per folder of src/, each linked only to the layers directly below it.
#
# A layer's headers are reachable only through its own include folder, made at configure time in
# the build tree: <build>/layers/<name>/<name> is a link to src/<name>. A library sees the include
# folders of the layers it links (they are PUBLIC, so they pass up the chain) and no other, so
# `#include "pipeline/site.h"` in src/platform finds no file and the build stops there: a back
# edge, or an edge between two sibling layers, cannot be added without changing this file.
# The tests, benchmarks, fuzz targets and kwa-gen-docs link the aggregate `kwa`, which sees all.

set(KWA_LAYER_ROOT ${CMAKE_BINARY_DIR}/layers)

# kwa_layer(<name> [DEPENDS <layer>...]): builds src/<name>/*.cpp (not the tests) as kwa_<name>.
# The extra sources (generated ones) and the outside libraries are added by the caller.
function(kwa_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "DEPENDS")
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${name}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "_test\\.cpp$")
  file(MAKE_DIRECTORY ${KWA_LAYER_ROOT}/${name})
  file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${name} ${KWA_LAYER_ROOT}/${name}/${name} SYMBOLIC)
  add_library(kwa_${name} STATIC ${sources})
  target_include_directories(kwa_${name} PUBLIC ${KWA_LAYER_ROOT}/${name})
  foreach(dep ${arg_DEPENDS})
    target_link_libraries(kwa_${name} PUBLIC kwa_${dep})
  endforeach()
endfunction()

# The layers, bottom up. Each names only the layers it includes directly; what those see passes up.
kwa_layer(platform)
kwa_layer(config DEPENDS platform)
kwa_layer(discovery DEPENDS config)
kwa_layer(audit DEPENDS config)
kwa_layer(findings DEPENDS audit)
kwa_layer(journal DEPENDS discovery audit)
kwa_layer(compare DEPENDS discovery audit findings)
kwa_layer(budget DEPENDS compare)
kwa_layer(report DEPENDS budget)
kwa_layer(history DEPENDS report)
kwa_layer(pipeline DEPENDS journal history)
kwa_layer(cli DEPENDS pipeline)
