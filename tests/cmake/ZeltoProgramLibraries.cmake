# The libraries the program's executable needs at its start (its NEEDED
# entries) leave out those only its modules open at first use: printing's
# CUPS, libusb and Qt Print Support, the camera's Qt Multimedia and ZXing,
# Qt PDF with its view, and the connected side's Qt Network, Qt WebSockets,
# keyring library and QCoro's parts for them; nor OpenSSL's libcrypto,
# opened at the first hash or signature; nor QCoro's core library, whose
# timer wait the clock does itself.
# Run as: cmake -DPROGRAM=<executable> -DOBJDUMP=<objdump> -P ZeltoProgramLibraries.cmake
execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM} OUTPUT_VARIABLE headers RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "objdump could not read ${PROGRAM}")
endif()
string(REGEX MATCHALL "NEEDED +[^\n]+" needed "${headers}")
if(NOT needed)
  message(FATAL_ERROR "${PROGRAM} lists no library it needs: not the program's executable")
endif()
set(problems "")
foreach(entry IN LISTS needed)
  string(REGEX REPLACE "^NEEDED +" "" library "${entry}")
  foreach(kept libcups libusb libQt6PrintSupport libQt6Multimedia libZXing libQt6Pdf libcrypto libQt6Network
               libQt6WebSockets libqt6keychain libQCoro6Network libQCoro6WebSockets libQCoro6Core)
    if(library MATCHES "^${kept}[.]" OR library MATCHES "^${kept}[A-Za-z]+[.]")
      list(APPEND problems "${library}")
    endif()
  endforeach()
endforeach()
if(problems)
  list(JOIN problems ", " shown)
  message(FATAL_ERROR "${PROGRAM} needs at its start what only its modules should load: ${shown}")
endif()
