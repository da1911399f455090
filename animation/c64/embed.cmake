# Writes a C++ header that holds an assembled player's bytes and the values of
# some of its labels and constants, so that the exporter and the 6502 source
# share one definition of each. Run by the build as
#   cmake -DBINARY=player.bin -DLABELS=player.labels -DNAME=kProgram
#         -DSYMBOLS="data_start;OP_END" -DOUTPUT=player.h -P embed.cmake
file(READ "${BINARY}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n    " bytes "${bytes}")

file(READ "${LABELS}" labels)
set(constants "")
foreach(symbol IN LISTS SYMBOLS)
  # 64tass lists a label as "name<tab>= $hex" or "name<tab>= decimal".
  if(NOT labels MATCHES "(^|\n)${symbol}[ \t]*= *(\\$?)([0-9a-fA-F]+)")
    message(FATAL_ERROR "${LABELS} has no label ${symbol}")
  endif()
  if(CMAKE_MATCH_2 STREQUAL "$")
    math(EXPR value "0x${CMAKE_MATCH_3}")
  else()
    set(value "${CMAKE_MATCH_3}")
  endif()
  # data_start -> DataStart, OP_END -> OpEnd
  string(TOLOWER "${symbol}" lower)
  string(REGEX MATCHALL "[a-z0-9]+" words "${lower}")
  set(camel "")
  foreach(word IN LISTS words)
    string(SUBSTRING "${word}" 0 1 head)
    string(TOUPPER "${head}" head)
    string(SUBSTRING "${word}" 1 -1 tail)
    string(APPEND camel "${head}${tail}")
  endforeach()
  string(APPEND constants "inline constexpr int ${NAME}${camel} = ${value};\n")
endforeach()

file(WRITE "${OUTPUT}.tmp"
"// Made by the build from ${BINARY}: do not edit.
#pragma once
#include <cstdint>

namespace animation::c64 {

inline constexpr std::uint8_t ${NAME}Player[] = {
    ${bytes}
};
${constants}
}  // namespace animation::c64
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
