# Turns one HTML template into a C++ source that defines kwa::report::templates::<NAME>.
file(READ ${IN} content)
set(delim "KWA_TPL")
file(WRITE ${OUT} "#include <string_view>\nnamespace kwa::report::templates {\nextern const std::string_view ${NAME};\nconst std::string_view ${NAME} = R\"${delim}(${content})${delim}\";\n}\n")
