# moc run with this project's include folders only.
#
# AUTOMOC gives moc every include folder of a target, Qt's and the system's
# among them, and moc reads every header a header includes, recursively, to
# expand macros. For a page header that is over five hundred of Qt's headers
# and most of a second of processor time per header, far more than compiling
# its output (which the compiler cache keeps). moc knows Qt's own macros
# (Q_OBJECT, Q_PROPERTY, signals, ...) without their headers, so its output is
# the same without those folders, but for the headers some of Qt's own
# headers ask moc to include (Q_MOC_INCLUDE, for Qt's classes' properties),
# which code generated for our classes does not use; a class that did would
# fail to compile, not change. The project's headers are still read and
# still listed in the dependency file, so a change to one runs moc again.
#
# brannoc_moc_project_includes_only() points AUTOMOC_EXECUTABLE of every
# target below the top folder at a small script that drops include folders
# outside the source and build trees and runs Qt's moc with the rest. Called
# once, after every folder is read.
function(_brannoc_moc_targets_of dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _brannoc_moc_targets_of(${sub} sub_targets)
    list(APPEND targets ${sub_targets})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(brannoc_moc_project_includes_only)
  if(NOT TARGET Qt6::moc)
    return()
  endif()
  get_target_property(moc Qt6::moc IMPORTED_LOCATION)
  if(NOT moc)
    get_target_property(moc Qt6::moc LOCATION)
  endif()
  if(NOT moc OR NOT EXISTS "${moc}")
    return()
  endif()
  set(BRANNOC_QT_MOC "${moc}")
  set(BRANNOC_SOURCE_DIR "${CMAKE_SOURCE_DIR}")
  set(BRANNOC_BINARY_DIR "${CMAKE_BINARY_DIR}")
  set(wrapper "${CMAKE_BINARY_DIR}/brannoc_moc")
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/brannoc_moc.sh.in "${wrapper}" @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                  WORLD_READ WORLD_EXECUTE)
  _brannoc_moc_targets_of(${CMAKE_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(automoc ${target} AUTOMOC)
    if(automoc)
      set_target_properties(${target} PROPERTIES AUTOMOC_EXECUTABLE "${wrapper}")
    endif()
  endforeach()
endfunction()
