# Source lists of the libraries, defined once: the main build
# (meshcore/CMakeLists.txt and the apps' library folders) and the fuzz build
# (fuzz/CMakeLists.txt, clang with its own flags) both compile from these.
#
# meshcore's layers, each a folder that may use only the layers below it:
#   support <- mesh <- solver, dual <- couple
# mc_seam_src: the link-time seams of the support layer (the pool watch);
# every build compiles them with the layer except a test build that links
# its own definitions instead.
get_filename_component(fc_root ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

foreach(layer support mesh solver dual couple)
  set(mc_${layer}_dir ${fc_root}/meshcore/${layer})
  file(GLOB mc_${layer}_src CONFIGURE_DEPENDS ${mc_${layer}_dir}/*.cpp)
endforeach()
set(mc_couple_private_dir ${mc_couple_dir}/private)
set(mc_seam_src ${mc_support_dir}/poolwatch.cpp)
list(REMOVE_ITEM mc_support_src ${mc_seam_src})

# The configuration module of flowrun and the exporters (apps/config), above
# the coupling layer; config_seam_src: its input-file seam.
set(config_dir ${fc_root}/apps/config)
file(GLOB config_src CONFIGURE_DEPENDS ${config_dir}/*.cpp)
set(config_seam_src ${config_dir}/inputfile.cpp)
list(REMOVE_ITEM config_src ${config_seam_src})
