# Writes SOURCE's text into OUTPUT as a C++ function SYMBOL returning it (see vellumark_embed_text).
file(READ ${SOURCE} text)
set(delimiter "EMBEDDED_TEXT")
string(FIND "${text}" ")${delimiter}\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${SOURCE} holds the raw-string delimiter")
endif()
file(WRITE ${OUTPUT} "// Generated from ${SOURCE}; do not edit.\n#include <string_view>\nnamespace vellumark::embedded {\nstd::string_view ${SYMBOL}() {\n  static constexpr std::string_view text = R\"${delimiter}(${text})${delimiter}\";\n  return text;\n}\n}  // namespace vellumark::embedded\n")
