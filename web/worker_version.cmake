# Writes the site's service worker from its template, with the site's files and a version
# drawn from their contents: a new build of any file gives a new worker, which the browser
# installs in place of the one that kept the old files.
#   cmake -DTEMPLATE=sw.js -DOUTPUT=site/sw.js -DSITE=site "-DFILES=a;b" -P worker_version.cmake
set(digests "")
set(names "'./'")
foreach(file ${FILES})
  file(SHA256 "${SITE}/${file}" digest)
  string(APPEND digests "${file} ${digest}\n")
  string(APPEND names ", '${file}'")
endforeach()
string(SHA256 version "${digests}")
string(SUBSTRING "${version}" 0 16 SITE_VERSION)
set(SITE_FILES "${names}")
configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
# configure_file leaves a file of the same text as it was, time and all: the worker is touched,
# so that the build finds it newer than what it was drawn from and does not write it again.
file(TOUCH "${OUTPUT}")
