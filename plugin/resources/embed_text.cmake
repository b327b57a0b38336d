# Writes the bytes of INPUT as a comma-separated list of character literals into OUTPUT, for a source
# file to #include inside an array initializer: text files become part of the program unchanged.
file(READ "${INPUT}" content HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," content "${content}")
file(WRITE "${OUTPUT}" "${content}\n")
