# cmake -DINPUT=file -DOUTPUT=file.cpp -DSYMBOL=NAME -P embed_text.cmake
# Turns a text file (a page script) into a C++ source defining `extern const char NAME[]`.
file(READ ${INPUT} content HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${content}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){24})" "\\1\n  " bytes "${bytes}")
file(WRITE ${OUTPUT} "// Generated from ${SOURCE_NAME}; do not edit.\nextern const char ${SYMBOL}[];\nconst char ${SYMBOL}[] = {\n  ${bytes}0x00};\n")
