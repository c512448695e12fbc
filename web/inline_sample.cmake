# cmake -DSAMPLE=users.qlm -DOUTPUT=sample.js -P inline_sample.cmake
# The sample userbase as a script the page loads like its others: a page opened from a folder
# may not fetch even its own files, so the bytes come inlined, as hexadecimal digits.
file(READ ${SAMPLE} hex HEX)
get_filename_component(name ${SAMPLE} NAME)
file(WRITE ${OUTPUT}
  "// The sample userbase (${name}), made from sample/${name} by the build.\n"
  "window.qlmtovelSample = { name: '${name}', hex: '${hex}' };\n")
