# index.html from its template, with the help page's body and the version;
# the other files as they are, and the icon.
file(READ ${HELP} help)
string(REGEX REPLACE ".*<body>[\r\n]*" "" help "${help}")
string(REGEX REPLACE "</body>.*" "" help "${help}")
# The page has its own title: the help page's first heading goes.
string(REGEX REPLACE "<h1>[^<]*</h1>[\r\n]*" "" help "${help}")
set(HELP_BODY "${help}")
configure_file(${SRC}/index.html.in ${OUT}/index.html @ONLY)
foreach(f style.css page.js worker.js)
  configure_file(${SRC}/${f} ${OUT}/${f} COPYONLY)
endforeach()
configure_file(${ICON} ${OUT}/icon.png COPYONLY)
