# Zips a folder so that the same files give the same zip, whoever makes it and wherever:
#   cmake -DFOLDER=NAME -DZIP=FILE -P reproducible_zip.cmake   (run in the folder's parent)
# The files go in in name order, without folder entries, owners or extra time fields (zip -X),
# each with its permission bits as they are and, when SOURCE_DATE_EPOCH is set, that time (in
# UTC, as a zip's time is the local one).
find_program(QLM_ZIP zip)
if(NOT QLM_ZIP)
  message(FATAL_ERROR "zip is missing (Debian zip): it makes ${ZIP}")
endif()
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${FOLDER}/*)
list(SORT files)
if(NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  execute_process(COMMAND touch -h -d "@$ENV{SOURCE_DATE_EPOCH}" ${files} COMMAND_ERROR_IS_FATAL ANY)
endif()
file(REMOVE ${ZIP})
execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC ${QLM_ZIP} -X -D -q -9 ${ZIP} ${files}
                COMMAND_ERROR_IS_FATAL ANY)
