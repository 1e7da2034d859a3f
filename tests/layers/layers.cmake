# Layering probes: each compiles one #include with exactly the include path
# a layer's own sources get. A header of the layer or of a layer below it
# must compile ("sees"); a header of a higher or a sibling layer must stop
# the compiler with its "No such file" error for that very header
# ("refuses"), so that the build would refuse such an include. The "sees"
# probes also show that the include path the probes use is the real one.
# The coupling layer's private records (its folder private/) are seen by
# its own sources and refused to everything above it.
set(layer_probes
  "mc_support sees console.h"       "mc_support refuses mesh.h"
  "mc_mesh sees mesh.h"             "mc_mesh refuses solver.h"
  "mc_mesh refuses dualmesh.h"      "mc_solver sees solver.h"
  "mc_solver refuses dualmesh.h"    "mc_solver refuses couple.h"
  "mc_dual_basic sees dualmesh.h"   "mc_dual_basic refuses solver.h"
  "mc_dual_basic refuses viscous.h" "mc_couple_basic sees couple.h"
  "mc_couple_basic sees viscous.h"  "mc_couple_basic refuses config.h"
  "mc_couple_basic sees soundtables.h" "mc_couple_basic sees viscstepops.h"
  "mc_config_basic sees viscstep.h" "mc_config_basic refuses soundtables.h"
  "mc_config_basic refuses viscstepops.h"
  "mc_config_basic sees assembly.h" "mc_config_basic refuses export_load.h")
foreach(probe IN LISTS layer_probes)
  separate_arguments(probe)
  list(GET probe 0 layer)
  list(GET probe 1 verdict)
  list(GET probe 2 header)
  set(file ${CMAKE_CURRENT_BINARY_DIR}/layer_probes/${layer}_${header}.cpp)
  file(CONFIGURE OUTPUT ${file}
       CONTENT "#define MESHCORE_DUAL_EXTENDED 0\n#include \"${header}\"\n")
  set(name Layers.${layer}_${verdict}_${header})
  add_test(NAME ${name}
           COMMAND ${CMAKE_CXX_COMPILER} -std=c++17 -fsyntax-only
                   "-I$<JOIN:$<TARGET_PROPERTY:${layer},INCLUDE_DIRECTORIES>,;-I>" ${file}
           COMMAND_EXPAND_LISTS)
  if(verdict STREQUAL refuses)
    set_tests_properties(${name} PROPERTIES PASS_REGULAR_EXPRESSION "${header}: No such file")
  endif()
endforeach()
