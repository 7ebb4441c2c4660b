# Turns one text file (an HTML template, a Node script) into a C++ source that defines
# <NAMESPACE>::<NAME> as a string constant holding the file's bytes as they are.
# NAMESPACE defaults to kwa::report::templates, the HTML templates' home.
file(READ ${IN} content)
if(NOT DEFINED NAMESPACE)
  set(NAMESPACE "kwa::report::templates")
endif()
set(delim "KWA_TPL")
string(FIND "${content}" ")${delim}\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${IN} holds the raw string's closing mark )${delim}\"")
endif()
file(WRITE ${OUT} "#include <string_view>\nnamespace ${NAMESPACE} {\nextern const std::string_view ${NAME};\nconst std::string_view ${NAME} = R\"${delim}(${content})${delim}\";\n}\n")
