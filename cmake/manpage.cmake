# cmake -DPROGRAM=path -DNAME=zq5082 -DSUMMARY="..." -DVERSION=0.1.0 -DOUT=man/zq5082.1 -P manpage.cmake
# A manual page of a program from its own --help: the one text of its
# options, so the page can never differ from what the program says. Written to OUT, then
# gzip -9n to OUT.gz (no time stamp), as Debian keeps manual pages.
execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE help RESULT_VARIABLE status ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR help STREQUAL "")
  message(FATAL_ERROR "${PROGRAM} --help: status ${status} ${err}")
endif()
# roff: a backslash is \e, a line starting with . or ' must not be a request.
string(REPLACE "\\" "\\e" help "${help}")
string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
string(TOUPPER "${NAME}" title)
file(WRITE ${OUT}
".TH ${title} 1 \"\" \"${NAME} ${VERSION}\" \"User Commands\"\n"
".SH NAME\n${NAME} \\- ${SUMMARY}\n"
".SH DESCRIPTION\n.nf\n${help}.fi\n"
".SH SEE ALSO\nThe documentation in /usr/share/doc/zq5082drive (README.md, cli.md, simulator.md).\n")
execute_process(COMMAND gzip -9nf ${OUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip ${OUT}: ${status}")
endif()
